# The Debian package zelvan_VERSION_ARCH.deb: everything the install rules lay
# out under /usr (both programs, the man page, the desktop entry, the icons).
# dpkg-shlibdeps reads the programs to name the libraries they need, so Depends
# follows whatever Qt and C++ run time the build linked against.
set(ZELVAN_PACKAGE_MAINTAINER "Zelvan maintainers <maintainers@zelvan.invalid>"
  CACHE STRING "Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zelvan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR nollwick)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "per-country deny lists from the registries' delegation files")
# CPack puts the summary first, as the synopsis line, and this below it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Zelvan turns the five regional internet registries' extended delegation
statistics files into deny lists for a web server, one file per country
code. The package holds the Zelvan window and zelvan-deny, its command-line
front end for scripts and cron jobs.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ZELVAN_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# Without a release number this gives zelvan_VERSION_ARCH.deb.
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The release build carries debug information; the package need not.
set(CPACK_STRIP_FILES ON)
include(CPack)
