# The Debian package zelvan_VERSION_ARCH.deb: everything the install rules lay
# out (the programs, refresh-lists as zelvan-refresh-lists, the manual pages,
# the desktop entry and icons, the copyright and changelog, and with
# ZELVAN_DEBIAN_PACKAGE the systemd units and /etc/default/zelvan-refresh).
# packaging/build-deb makes it from a build of its own, with Debian's build
# flags and SOURCE_DATE_EPOCH set, which CPack takes as the time of every file
# and of the archive members, so two builds give the same bytes.
set(ZELVAN_PACKAGE_MAINTAINER "Zelvan developers <zelvan@nollwick.net>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR nollwick)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-country deny lists from the registries' delegation files")
# CPack puts the summary first, as the synopsis line, and this below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zelvan turns the five regional internet registries' extended delegation
statistics files into deny lists for a web server or a firewall, one file per
country code. The package holds the Zelvan window, zelvan-deny, its
command-line front end, and zelvan-refresh-lists, which fetches and checks
the files and replaces the lists, with a systemd timer to run it every night
(disabled until enabled).")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the programs link come from dpkg-shlibdeps; these are what
# the other parts need: adduser for the postinst's user, and curl
# for zelvan-refresh-lists (awk is taken as given, as lintian wants; flock,
# md5sum and find are essential).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "adduser, curl")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/conffiles
  ${PROJECT_SOURCE_DIR}/packaging/postinst
  ${PROJECT_SOURCE_DIR}/packaging/prerm
  ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a release number this gives zelvan_VERSION_ARCH.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release build carries debug information; the package need not.
set(CPACK_STRIP_FILES ON)
include(CPack)
