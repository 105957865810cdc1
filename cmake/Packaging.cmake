# A Debian package of the install tree: `make package` (cpack -G DEB in build/) makes
# build/package/corvane_VERSION-1_ARCH.deb, which `apt install ./corvane_*.deb` installs
# with what it needs. scripts/check-package.sh looks inside it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME corvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Corvane Desktop developers")
set(CPACK_PACKAGE_CONTACT "The Corvane Desktop developers <developers@corvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "client for a Corvane personal cloud-disk space")
set(CPACK_PACKAGE_DESCRIPTION
  "Corvane is a desktop client for the Corvane personal cloud-disk service: browse a
space's directories and files, upload and download them in a transfer manager, manage
directories and access passwords, and watch the space's status. The package also holds
corvane-cli, a command-line client on the same core with bash and zsh completions, and
corvane-service, a local stand-in of the service for the demo mode and for tests.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# The build is RelWithDebInfo: the package gets the stripped programs.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries the programs link (Qt, libcurl, PCRE2, SQLite, Unicorn, readline,
# libsodium, ...) come from dpkg-shlibdeps; what is loaded by name or only read is
# declared here: a font with the Chinese characters every window shows (without one
# they are drawn as boxes; the small one first, so that apt picks it when neither is
# installed).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei | fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
