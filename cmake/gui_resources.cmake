# The window tests load the program's pictures from beside their executable, as the program does.
if(TARGET ui_tests)
  add_custom_command(TARGET ui_tests POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/resources $<TARGET_FILE_DIR:ui_tests>/resources)
endif()
