# AddressSanitizer and UBSan over everything built; any finding ends the process, so a
# test that meets one fails. The test command builds the core and companion this way in
# build-asan/ (no windows: the toolkit's own leaks would bury ours).
option(VELDRANE_SANITIZE "Build with AddressSanitizer and UBSan" OFF)

if(VELDRANE_SANITIZE)
  set(VELDRANE_SANITIZE_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${VELDRANE_SANITIZE_FLAGS})
  add_link_options(${VELDRANE_SANITIZE_FLAGS})
endif()
