# The Debian package: scripts/package.sh (or, in a set-up build folder,
# `cmake --build build --target package`) gives
# build/vellumnote_<version>-<revision>_<architecture>.deb, holding what
# `cmake --install` puts in place (cmake/Install.cmake), below /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${VELLUMNOTE_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Vellumnote developers")
set(CPACK_PACKAGE_CONTACT ${VELLUMNOTE_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VELLUMNOTE_PACKAGE_REVISION})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VELLUMNOTE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# The dependencies are those of the libraries the two programs link,
# whichever those are, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tabbed plain-text editor")
# The package's long description, in lines that fit the package tools'
# eighty columns.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Vellumnote is a plain-text editor for the desktop. Every open file lives"
  "on its own tab. Around a fast editing core it offers text tools, find and"
  "replace, go to line, printing in a chosen colour and a list of recent"
  "files. Only one copy runs at a time: a file opened while it runs is"
  "handed to the running copy and opens in a new tab. Files are saved byte"
  "for byte in the encoding and line-break style they were read in, and"
  "never in place.")

include(CPack)
