# The real program in real processes under a display of their own. A few seconds per start.
if(VELDRANE_TESTS AND TARGET veldranescan)
  add_test(NAME Program.ASignalClosesTheOpenBoxAndEndsTheProgramKeepingTheList
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/program/signal_during_box_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Program.ASignalClosesTheOpenBoxAndEndsTheProgramKeepingTheList PROPERTIES TIMEOUT 600)
endif()
