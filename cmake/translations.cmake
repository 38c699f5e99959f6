# The windows' catalogues: po/<language>.po compiled beside the program (the build copy and the
# window tests read them there) and installed under share/locale.
if(VELDRANE_GUI)
  find_program(MSGFMT msgfmt REQUIRED)
  file(GLOB VELDRANE_PO_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/po/*.po)
  set(VELDRANE_MO_FILES)
  foreach(po ${VELDRANE_PO_FILES})
    get_filename_component(language ${po} NAME_WE)
    set(mo ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES/veldranescan.mo)
    add_custom_command(OUTPUT ${mo}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/locale/${language}/LC_MESSAGES
      COMMAND ${MSGFMT} --check-format -o ${mo} ${po}
      DEPENDS ${po} VERBATIM)
    list(APPEND VELDRANE_MO_FILES ${mo})
    install(FILES ${mo} DESTINATION share/locale/${language}/LC_MESSAGES)
  endforeach()
  add_custom_target(translations ALL DEPENDS ${VELDRANE_MO_FILES})
  add_dependencies(veldranescan translations)
  if(TARGET ui_tests)
    add_dependencies(ui_tests translations)
  endif()
endif()
