# Debian's hardening flags, as dpkg-buildflags gives them with every hardening feature on:
# stack protector, fortified libc calls, format checks, read-only relocations bound at
# start (executables are position-independent by the compiler's default). The build type
# keeps its optimisation and debug levels, and the file prefix map is left out so that a
# debugger finds the sources. The sanitizer and fuzz builds go without: fortified calls
# would slip past what the sanitizers check.
option(VELDRANE_HARDENING "Build with Debian's hardening flags" ON)

if(VELDRANE_HARDENING AND NOT VELDRANE_SANITIZE AND NOT VELDRANE_FUZZ)
  find_program(DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(O.*|g.*|f(file|debug|macro)-prefix-map=.*)$")
    set(deb_${kind} ${flags})
  endforeach()
  # glibc's fortified calls need optimisation, which a Debug build lacks.
  list(TRANSFORM deb_CPPFLAGS REPLACE "^(.+)$" "$<$<NOT:$<CONFIG:Debug>>:\\1>")
  add_compile_options(${deb_CPPFLAGS} ${deb_CXXFLAGS})
  add_link_options(${deb_LDFLAGS})
endif()
