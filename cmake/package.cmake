# Installation and the Debian package: binary, man page, readme and sample
# configuration, the package's metadata, and the tests of both.
include(GNUInstallDirs)

# Debian keeps man pages compressed; -n leaves the name and time out, so the
# package bytes do not change with the build time.
set(PV_MANPAGE ${PROJECT_SOURCE_DIR}/docs/pellmorvane.1)
set(PV_MANPAGE_GZ ${PROJECT_BINARY_DIR}/pellmorvane.1.gz)
add_custom_command(OUTPUT ${PV_MANPAGE_GZ}
  COMMAND ${CMAKE_COMMAND} -E copy ${PV_MANPAGE} ${PROJECT_BINARY_DIR}/pellmorvane.1
  COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/pellmorvane.1
  DEPENDS ${PV_MANPAGE}
  VERBATIM
  COMMENT "Compressing the man page")
add_custom_target(pellmorvane_manpage ALL DEPENDS ${PV_MANPAGE_GZ})

install(TARGETS pellmorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PV_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/readme.txt ${PROJECT_SOURCE_DIR}/examples/server/pvconfig.txt
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(PV_PACKAGE_MAINTAINER "Pellmorvane maintainers <pellmorvane@example.org>"
  CACHE STRING "maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pellmorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Torvelin")
set(CPACK_PACKAGE_CONTACT ${PV_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "cheater list and ban file from game-server day logs")
set(CPACK_PACKAGE_DESCRIPTION
  "Pellmorvane is run from inside a game server's log directory. It sweeps the
day logs for the anti-cheat system's violation reports and the players'
connections, writes a ban file that the server executes, optionally an HTML
page of the cheaters with a copy for the web server, and prints statistics.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${PV_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PV_HOMEPAGE_URL})
# Depends is worked out from the libraries the binary links (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

if(PV_TESTS)
  add_test(NAME package_man_lint
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_man_test.sh ${PV_MANPAGE})
  add_test(NAME package_deb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_deb_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  # 77: a tool the test needs is not installed.
  set_tests_properties(package_man_lint package_deb PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(package_deb PROPERTIES TIMEOUT 300)
endif()
