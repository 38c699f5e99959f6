# `cmake --install` and the .deb. The program looks for its resources beside its own file,
# so it is installed with them in lib/veldranescan/ and reached through a link in bin/.
if(TARGET veldranescan)
  set(VELDRANE_PRIVATE_DIR lib/veldranescan)
  install(TARGETS veldranescan RUNTIME DESTINATION ${VELDRANE_PRIVATE_DIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION ${VELDRANE_PRIVATE_DIR}/resources)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/install-links)
  file(CREATE_LINK ../${VELDRANE_PRIVATE_DIR}/veldranescan ${CMAKE_BINARY_DIR}/install-links/veldranescan SYMBOLIC)
  install(FILES ${CMAKE_BINARY_DIR}/install-links/veldranescan DESTINATION bin)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldranescan.desktop DESTINATION share/applications)
  foreach(size 16 32)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/veldranescan-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME veldranescan.png)
  endforeach()
endif()
if(TARGET veldranescan-cli)
  install(TARGETS veldranescan-cli RUNTIME DESTINATION bin)
  install(FILES ${VELDRANE_CLI_COMPLETION} DESTINATION share/bash-completion/completions)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldranescan)
set(CPACK_PACKAGE_VERSION 2.2.0)
set(CPACK_PACKAGE_CONTACT "veldranescan maintainers <veldranescan@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects e-mail addresses from search-engine result pages")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
# Debian 12's runtime libraries of what the program links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgtk-3-0, libwxbase3.2-1 (>= 3.2.2), libwxgtk3.2-1 (>= 3.2.2), libwxgtk-webview3.2-1 (>= 3.2.2), libwebkit2gtk-4.0-37, libicu72, zlib1g")
# The window's texts need a Chinese font.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk")
include(CPack)

# The installed program in a read-only prefix, and the .deb unpacked: each a few seconds.
if(VELDRANE_TESTS AND TARGET veldranescan AND TARGET veldranescan-cli)
  add_test(NAME Install.ProgramInReadOnlyPrefixKeepsItsFilesInTheConfigurationFolder
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/installed_program_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Install.DebPackageHoldsTheProgramAndDeclaresItsLibraries
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/deb_package_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(Install.ProgramInReadOnlyPrefixKeepsItsFilesInTheConfigurationFolder
    Install.DebPackageHoldsTheProgramAndDeclaresItsLibraries PROPERTIES TIMEOUT 180)
endif()
