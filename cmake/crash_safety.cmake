# Kill-during-write harness for the program's file writers. ctest runs a short version;
# the full run is `build/crash_safety` (1000 kills).
if(VELDRANE_TESTS)
  add_executable(crash_safety ${CMAKE_SOURCE_DIR}/tests/crash_safety/crash_safety.cpp)
  target_link_libraries(crash_safety PRIVATE veldrane_core)
  add_test(NAME crash_safety COMMAND crash_safety --kills 100 WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endif()
