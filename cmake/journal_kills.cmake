# SIGKILL during search runs of the real window against the loopback fake engine: every
# address shown must be in the run journal. ctest runs 20 kills (about two minutes, under the
# test command's Xvfb); the full run is `build/journal_kills` (200 kills).
if(VELDRANE_TESTS AND TARGET veldrane_ui AND TARGET fake_engine_lib)
  add_executable(journal_kills ${CMAKE_SOURCE_DIR}/tests/crash_safety/journal_kills.cpp)
  target_include_directories(journal_kills PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(journal_kills PRIVATE veldrane_ui fake_engine_lib)
  add_test(NAME journal_kills COMMAND journal_kills --kills 20)
  set_tests_properties(journal_kills PROPERTIES SKIP_RETURN_CODE 77 RUN_SERIAL TRUE TIMEOUT 900)
endif()
