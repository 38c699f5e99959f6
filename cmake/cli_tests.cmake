# The command-line companion, run as a program on files the tests write.
if(VELDRANE_TESTS)
  file(GLOB VELDRANE_CLI_TESTS CONFIGURE_DEPENDS tests/cli/*.cpp)
  add_executable(cli_tests ${VELDRANE_CLI_TESTS})
  target_include_directories(cli_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(cli_tests PRIVATE veldrane_core GTest::gtest GTest::gtest_main)
  target_compile_definitions(cli_tests PRIVATE VELDRANE_CLI="$<TARGET_FILE:veldranescan-cli>")
  add_dependencies(cli_tests veldranescan-cli)
  gtest_discover_tests(cli_tests DISCOVERY_MODE PRE_TEST)
endif()
# The scale-out recipe on a real distributed engine: a Dask cluster on loopback (about 10 s).
# Debian's Python, which python3-distributed installs into, whatever python3 is first on PATH.
if(VELDRANE_TESTS AND TARGET veldranescan-cli)
  add_test(NAME Cli.DaskClusterOverWetPartsGivesTheAddressesOfOneRun
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/cli/dask_cluster_test.py $<TARGET_FILE:veldranescan-cli>)
  set_tests_properties(Cli.DaskClusterOverWetPartsGivesTheAddressesOfOneRun PROPERTIES TIMEOUT 60)
endif()
