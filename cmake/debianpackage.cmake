# The two Debian packages, one per install component:
#
# - zelvan-tools (component tools): zelvan-deny, zelvan-refresh-lists, their
#   manual pages, the example delegation files and, with ZELVAN_DEBIAN_PACKAGE,
#   the systemd units and /etc/default/zelvan-refresh; it makes the user
#   zelvan and /var/lib/zelvan, and needs no Qt;
# - zelvan (component window): the window, its manual page, desktop entry and
#   icons, on top of zelvan-tools of the same version.
#
# packaging/build-deb makes both from a build of its own, with Debian's build
# flags and SOURCE_DATE_EPOCH set, which CPack takes as the time of every file
# and of the archive members, so two builds give the same bytes.
set(ZELVAN_PACKAGE_MAINTAINER "Zelvan developers <zelvan@nollwick.net>"
  CACHE STRING "Maintainer field of the Debian packages")

# The packages' version is the latest entry's of packaging/changelog, the one
# place that names it: the program's version, then "+N" once the packaging
# changed without the program (1.0.0.1 shipped as one package, 1.0.0.1+1 as
# two, which apt takes as an upgrade).
set(changelog ${PROJECT_SOURCE_DIR}/packaging/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} latest_entry LIMIT_COUNT 1)
if(NOT latest_entry MATCHES "^zelvan \\(([0-9][A-Za-z0-9.+~]*)\\) ")
  message(FATAL_ERROR "packaging/changelog does not begin with an entry 'zelvan (VERSION) ...'")
endif()
set(ZELVAN_PACKAGE_VERSION ${CMAKE_MATCH_1})
string(REGEX REPLACE "[+].*" "" program_version ${ZELVAN_PACKAGE_VERSION})
if(NOT program_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's latest entry is ${ZELVAN_PACKAGE_VERSION}, "
    "not the program's version ${PROJECT_VERSION} (or ${PROJECT_VERSION}+N)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvan)
set(CPACK_PACKAGE_VERSION ${ZELVAN_PACKAGE_VERSION})
set(CPACK_PACKAGE_VENDOR nollwick)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL tools)
if(ZELVAN_BUILD_WINDOW)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

# Each description's first line is its synopsis (no package-wide summary is
# set, so CPack puts none in front of it).
set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME zelvan-tools)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION
  "per-country deny lists from the registries' delegation files (tools)
Zelvan turns the five regional internet registries' extended delegation
statistics files into deny lists for a web server or a firewall, one file per
country code. This package holds zelvan-deny, the command-line program that
writes them, and zelvan-refresh-lists, which fetches and checks the files and
replaces the lists, with a systemd timer to run it every night as the system
user zelvan (disabled until enabled), and example delegation files.
The window is in the package zelvan.")
set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME zelvan)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION
  "per-country deny lists from the registries' delegation files (window)
Zelvan turns the five regional internet registries' extended delegation
statistics files into deny lists for a web server or a firewall, one file per
country code. This package holds the Zelvan window: pick the five files and
press the Write button beside a country code. The command-line programs and
the nightly job are in the package zelvan-tools.")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SOURCE zelvan)
# The libraries the programs link come from dpkg-shlibdeps; these are what
# the other parts need: adduser for the postinst's user, and curl and gpgv
# (the signatures of --keyring) for zelvan-refresh-lists (awk is taken as
# given, as lintian wants; flock, md5sum, find and setpriv are essential).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "adduser, curl, gpgv")
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "zelvan-tools (= ${ZELVAN_PACKAGE_VERSION})")
# zelvan up to 1.0.0.1 held every file that zelvan-tools holds now.
set(CPACK_DEBIAN_TOOLS_PACKAGE_BREAKS "zelvan (<< ${ZELVAN_PACKAGE_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_REPLACES "zelvan (<< ${ZELVAN_PACKAGE_VERSION})")
# The window has no maintainer scripts: the user, the state folder and the
# units are zelvan-tools' own.
set(CPACK_DEBIAN_TOOLS_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a release number this gives NAME_VERSION_ARCH.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release build carries debug information; the packages need not.
set(CPACK_STRIP_FILES ON)
include(CPack)
