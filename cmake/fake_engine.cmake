# The loopback fake search engine: a library the tests start in-process and a program
# for scripts. Built with the tests only.
if(VELDRANE_TESTS)
  find_package(Threads REQUIRED)
  add_library(fake_engine_lib STATIC
    ${CMAKE_SOURCE_DIR}/tests/fake_engine/result_pages.cpp
    ${CMAKE_SOURCE_DIR}/tests/fake_engine/fake_engine.cpp
    ${CMAKE_SOURCE_DIR}/tests/fake_engine/hostile_pages.cpp
    ${CMAKE_SOURCE_DIR}/tests/fake_engine/front_proxies.cpp
    ${CMAKE_SOURCE_DIR}/tests/fake_engine/loopback_listener.cpp)
  target_include_directories(fake_engine_lib PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  find_package(ZLIB REQUIRED)
  target_link_libraries(fake_engine_lib PUBLIC veldrane_core Threads::Threads ZLIB::ZLIB)

  add_executable(fake_engine ${CMAKE_SOURCE_DIR}/tests/fake_engine/fake_engine_main.cpp)
  target_link_libraries(fake_engine PRIVATE fake_engine_lib)

  foreach(tests core_tests ui_tests)
    if(TARGET ${tests})
      target_link_libraries(${tests} PRIVATE fake_engine_lib)
    endif()
  endforeach()
endif()
