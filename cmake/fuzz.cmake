# libFuzzer targets, one per fuzz/*_fuzz.cpp, with AddressSanitizer and UBSan.
# Only with clang and -DVELDRANE_FUZZ=ON; fuzz/run.sh configures build-fuzz/ that way.
option(VELDRANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)

if(VELDRANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELDRANE_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  set(VELDRANE_SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)

  # The core again, instrumented for coverage and the sanitizers.
  add_library(veldrane_core_fuzz STATIC ${VELDRANE_CORE_SOURCES})
  target_include_directories(veldrane_core_fuzz PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_compile_options(veldrane_core_fuzz PRIVATE ${VELDRANE_SANITIZERS} -fsanitize=fuzzer-no-link)
  target_link_libraries(veldrane_core_fuzz PUBLIC ${VELDRANE_CORE_LIBRARIES})

  file(GLOB VELDRANE_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzz.cpp)
  foreach(src ${VELDRANE_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_compile_options(${name} PRIVATE ${VELDRANE_SANITIZERS} -fsanitize=fuzzer)
    target_link_options(${name} PRIVATE ${VELDRANE_SANITIZERS} -fsanitize=fuzzer)
    target_link_libraries(${name} PRIVATE veldrane_core_fuzz)
  endforeach()
endif()
