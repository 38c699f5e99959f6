# The result list window's benchmark: it needs the window library and a display
# (run it under xvfb-run; bench/run does).
if(VELDRANE_BENCH AND VELDRANE_GUI)
  add_executable(result_view_bench ${CMAKE_SOURCE_DIR}/bench/ui/result_view_bench.cpp)
  target_link_libraries(result_view_bench PRIVATE veldrane_ui)
endif()
