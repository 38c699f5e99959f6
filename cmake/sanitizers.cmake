# AddressSanitizer and UBSan over everything built; any finding ends the process, so a
# test that meets one fails. The test command builds the core and companion this way in
# build-asan/ (no windows: the toolkit's own leaks would bury ours).
option(VELDRANE_SANITIZE "Build with AddressSanitizer and UBSan" OFF)

if(VELDRANE_SANITIZE)
  set(VELDRANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VELDRANE_SANITIZE_FLAGS})
  # The instrumentation hides from GCC that a disengaged std::optional is never read, and
  # it warns where the ordinary build, which keeps the warning, sees nothing.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
  add_link_options(${VELDRANE_SANITIZE_FLAGS})
endif()
