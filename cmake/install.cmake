# `cmake --install` and the .deb. The program looks for its pictures beside its own file:
# it is installed in lib/veldranescan/ with a link to them in share/veldranescan/, and
# reached through a link in bin/.
set(VELDRANE_LINKS ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${VELDRANE_LINKS})

install(TARGETS veldranescan-cli RUNTIME DESTINATION bin)
install(FILES ${VELDRANE_CLI_COMPLETION} DESTINATION share/bash-completion/completions)

if(VELDRANE_GUI)
  set(VELDRANE_PRIVATE_DIR lib/veldranescan)
  install(TARGETS veldranescan RUNTIME DESTINATION ${VELDRANE_PRIVATE_DIR})
  install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/veldranescan/resources
    PATTERN "*.svg" EXCLUDE)
  file(CREATE_LINK ../../share/veldranescan/resources ${VELDRANE_LINKS}/resources SYMBOLIC)
  file(CREATE_LINK ../${VELDRANE_PRIVATE_DIR}/veldranescan ${VELDRANE_LINKS}/veldranescan SYMBOLIC)
  install(FILES ${VELDRANE_LINKS}/resources DESTINATION ${VELDRANE_PRIVATE_DIR})
  install(FILES ${VELDRANE_LINKS}/veldranescan DESTINATION bin)

  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldranescan.desktop DESTINATION share/applications)
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veldranescan.metainfo.xml DESTINATION share/metainfo)

  # The icon: the two small pictures drawn pixel by pixel, the larger sizes rendered from
  # the drawing, which also goes in as the scalable one.
  foreach(size 16 32)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/veldranescan-${size}.png
      DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME veldranescan.png)
  endforeach()
  find_program(RSVG_CONVERT rsvg-convert REQUIRED)
  set(VELDRANE_RENDERED_ICONS)
  foreach(size 48 64 128 256)
    set(png ${CMAKE_BINARY_DIR}/icons/veldranescan-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/resources/veldranescan.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/resources/veldranescan.svg VERBATIM)
    list(APPEND VELDRANE_RENDERED_ICONS ${png})
    install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME veldranescan.png)
  endforeach()
  add_custom_target(icons ALL DEPENDS ${VELDRANE_RENDERED_ICONS})
  install(FILES ${CMAKE_SOURCE_DIR}/resources/veldranescan.svg DESTINATION share/icons/hicolor/scalable/apps)
endif()

# Manual pages, made from each program's --help, so they say what the programs do.
find_program(HELP2MAN help2man REQUIRED)
find_program(GZIP gzip REQUIRED)
set(VELDRANE_MAN_PAGES)
function(veldrane_man_page program)
  set(page ${CMAKE_BINARY_DIR}/man/${program}.1)
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${HELP2MAN} --locale=C.UTF-8 --no-info --no-discard-stderr --section=1 --version-string=${PROJECT_VERSION}
      --include=${CMAKE_SOURCE_DIR}/packaging/${program}.h2m --output=${page} $<TARGET_FILE:${program}>
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${CMAKE_SOURCE_DIR}/packaging/${program}.h2m VERBATIM)
  install(FILES ${page}.gz DESTINATION share/man/man1)
  set(VELDRANE_MAN_PAGES ${VELDRANE_MAN_PAGES} ${page}.gz PARENT_SCOPE)
endfunction()
veldrane_man_page(veldranescan-cli)
if(VELDRANE_GUI)
  veldrane_man_page(veldranescan)
endif()
add_custom_target(man_pages ALL DEPENDS ${VELDRANE_MAN_PAGES})

# What Debian asks of every package: the licence and the history, compressed as it wants.
set(VELDRANE_DOC_DIR share/doc/veldranescan)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/packaging/changelog ${CMAKE_BINARY_DIR}/changelog
  COMMAND ${GZIP} -9nf ${CMAKE_BINARY_DIR}/changelog
  DEPENDS ${CMAKE_SOURCE_DIR}/packaging/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/changelog.gz DESTINATION ${VELDRANE_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veldranescan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "青梧软件 <support@qingwu.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "collects e-mail addresses from search-engine result pages")
set(CPACK_PACKAGE_DESCRIPTION_FILE ${CMAKE_SOURCE_DIR}/packaging/description)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.qingwu.example/")
# Debian 12's runtime libraries of what the program links.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libc6, libstdc++6, libgtk-3-0, libwxbase3.2-1 (>= 3.2.2), libwxgtk3.2-1 (>= 3.2.2), libwxgtk-webview3.2-1 (>= 3.2.2), libwebkit2gtk-4.0-37, libicu72, zlib1g, libpsl5, libc-ares2, libsqlite3-0, libxlsxwriter4")
# The window's texts need a Chinese font. The address flags read the system's Public Suffix
# List when it is newer than libpsl's built-in copy, and do without it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, publicsuffix")
include(CPack)

# The installed program, and the .deb: built once (Install.Package) for the tests that
# read it. Each a few seconds.
option(VELDRANE_SYSTEM_INSTALL_TEST
  "Test installing the .deb into this machine with apt-get, as root (CI's throw-away machine only)" OFF)
if(VELDRANE_TESTS AND VELDRANE_GUI)
  set(VELDRANE_TEST_PACKAGE_DIR ${CMAKE_BINARY_DIR}/test-package)
  add_test(NAME Install.Package COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/make_package.sh
    ${CMAKE_BINARY_DIR} ${VELDRANE_TEST_PACKAGE_DIR})
  set_tests_properties(Install.Package PROPERTIES FIXTURES_SETUP deb_package TIMEOUT 300)

  add_test(NAME Install.InstalledProgramKeepsItsFilesInTheConfigurationFolder
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/installed_program_test.sh ${CMAKE_BINARY_DIR})
  add_test(NAME Install.DebPackageHoldsTheProgramAndDeclaresItsLibraries
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/deb_package_test.sh ${VELDRANE_TEST_PACKAGE_DIR})
  add_test(NAME Install.DebPackagePassesLintianAndTheDesktopValidators
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/deb_lint_test.sh ${VELDRANE_TEST_PACKAGE_DIR})
  set(package_tests Install.DebPackageHoldsTheProgramAndDeclaresItsLibraries
    Install.DebPackagePassesLintianAndTheDesktopValidators)
  if(VELDRANE_SYSTEM_INSTALL_TEST)
    add_test(NAME Install.AptInstallRunAsUserAndPurge
      COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/apt_install_test.sh ${VELDRANE_TEST_PACKAGE_DIR})
    list(APPEND package_tests Install.AptInstallRunAsUserAndPurge)
  endif()
  set_tests_properties(${package_tests} PROPERTIES FIXTURES_REQUIRED deb_package)
  set_tests_properties(Install.InstalledProgramKeepsItsFilesInTheConfigurationFolder ${package_tests}
    PROPERTIES TIMEOUT 300)
endif()
