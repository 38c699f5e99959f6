# The real program in real processes under a display of their own: signals while boxes are
# open, a second copy on the same data folder, and the names a screen reader reads over the
# accessibility bus. A few seconds per start.
if(VELDRANE_TESTS AND TARGET veldranescan)
  add_test(NAME Program.ASignalClosesTheOpenBoxAndEndsTheProgramKeepingTheList
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/program/signal_during_box_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Program.ASecondCopyBringsTheFirstToTheFrontAndAKilledCopyLeavesNoLock
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/program/second_copy_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Program.AScreenReaderReadsEachControlsNameAndRoleOverTheAccessibilityBus
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/program/screen_reader_names_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Program.ASignalClosesTheOpenBoxAndEndsTheProgramKeepingTheList PROPERTIES TIMEOUT 600)
  set_tests_properties(Program.ASecondCopyBringsTheFirstToTheFrontAndAKilledCopyLeavesNoLock PROPERTIES TIMEOUT 300)
  set_tests_properties(Program.AScreenReaderReadsEachControlsNameAndRoleOverTheAccessibilityBus PROPERTIES TIMEOUT 120)
endif()
