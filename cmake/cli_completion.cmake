# The companion's bash completion, written by the companion itself from its option table
# after every build, so that it always offers the options the program has.
set(VELDRANE_CLI_COMPLETION ${CMAKE_BINARY_DIR}/completion/veldranescan-cli)
add_custom_command(TARGET veldranescan-cli POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completion
  COMMAND $<TARGET_FILE:veldranescan-cli> --bash-completion > ${VELDRANE_CLI_COMPLETION}
  VERBATIM)
