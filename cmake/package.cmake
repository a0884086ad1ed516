# Installation and the Debian package: binary, man page, readme and sample
# configuration, copyright and changelog, the package's metadata, and its tests.
include(GNUInstallDirs)

# Debian keeps man pages and changelogs compressed; -n leaves the name and time
# out, so the package bytes do not change with the build time.
set(PV_MANPAGE ${PROJECT_SOURCE_DIR}/docs/pellmorvane.1)
set(PV_CHANGELOG ${PROJECT_SOURCE_DIR}/docs/changelog)
set(PV_GZIPPED_DOCS)
foreach(doc ${PV_MANPAGE} ${PV_CHANGELOG})
  get_filename_component(name ${doc} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${doc} ${PROJECT_BINARY_DIR}/${name}
    COMMAND gzip -9 -n -f ${PROJECT_BINARY_DIR}/${name}
    DEPENDS ${doc}
    VERBATIM
    COMMENT "Compressing ${name}")
  list(APPEND PV_GZIPPED_DOCS ${PROJECT_BINARY_DIR}/${name}.gz)
endforeach()
add_custom_target(pellmorvane_docs ALL DEPENDS ${PV_GZIPPED_DOCS})

set(PV_PACKAGE_MAINTAINER "Pellmorvane maintainers <pellmorvane@example.org>"
  CACHE STRING "maintainer named in the Debian package")

# The machine-readable copyright file that Debian wants, made from LICENSE so
# that the licence is written down once: its copyright line, and its text from
# "Permission" on as the body of the Expat licence (the name Debian gives this
# licence), each line indented by one space and an empty line written " .".
set(PV_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PV_LICENSE_FILE})
file(READ ${PV_LICENSE_FILE} license)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" copyright_line "${license}")
set(PV_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(FIND "${license}" "Permission is hereby granted" license_at)
if(NOT copyright_line OR license_at LESS 0)
  message(FATAL_ERROR "LICENSE: no \"Copyright (c) ...\" line or no permission text")
endif()
string(SUBSTRING "${license}" ${license_at} -1 PV_LICENSE_TEXT)
string(STRIP "${PV_LICENSE_TEXT}" PV_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" PV_LICENSE_TEXT "${PV_LICENSE_TEXT}")
string(REPLACE "\n" "\n " PV_LICENSE_TEXT " ${PV_LICENSE_TEXT}")
set(PV_COPYRIGHT ${PROJECT_BINARY_DIR}/copyright)
file(CONFIGURE OUTPUT ${PV_COPYRIGHT} @ONLY CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: pellmorvane
Upstream-Contact: @PV_PACKAGE_MAINTAINER@
Source: @PV_HOMEPAGE_URL@

Files: *
Copyright: @PV_COPYRIGHT_HOLDER@
License: Expat

License: Expat
@PV_LICENSE_TEXT@
")

install(TARGETS pellmorvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripping install (cpack, cmake --install --strip) also drops the
# compiler's .comment and .note sections, which the binary never reads.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/pellmorvane\"
      COMMAND_ERROR_IS_FATAL ANY)
  endif()")
install(FILES ${PROJECT_BINARY_DIR}/pellmorvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/readme.txt ${PROJECT_SOURCE_DIR}/examples/server/pvconfig.txt
  ${PROJECT_BINARY_DIR}/changelog.gz ${PV_COPYRIGHT}
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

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
# A tool for the server's operator, not a game: Debian's games section is for
# games, and wants their binaries in /usr/games.
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PV_HOMEPAGE_URL})
# Depends is worked out from the libraries the binary links (dpkg-shlibdeps),
# and names libpq5 besides: the binary loads it when a PostgreSQL store is
# opened, so it is not among them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libpq5")
include(CPack)

if(PV_TESTS)
  add_test(NAME package_man_lint
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_man_test.sh ${PV_MANPAGE})
  add_test(NAME package_deb
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_deb_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  add_test(NAME package_lintian
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/package_lintian_test.sh ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  # 77: a tool the test needs is not installed.
  set_tests_properties(package_man_lint package_deb package_lintian PROPERTIES SKIP_RETURN_CODE 77)
  set_tests_properties(package_deb package_lintian PROPERTIES TIMEOUT 300)
endif()
