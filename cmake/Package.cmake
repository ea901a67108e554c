# The Debian package: `cpack -G DEB` in the build folder makes
# pixhaven_<version>-<release>_<architecture>.deb of what `cmake --install` puts under
# /usr. `lintian` passes it (tests/install/check.sh).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pixhaven)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The package's own revision: the first packaging of this version. The top entry of
# dist/changelog.Debian names the same version.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_VENDOR Pixhaven)
set(CPACK_PACKAGE_CONTACT "Pixhaven <support@pixhaven.maker.test>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copies the photo albums of an account to your disk")
set(CPACK_PACKAGE_DESCRIPTION
  "Pixhaven copies the photo albums of one account on a photo-album web site to
folders on your disk, a folder per account and album, naming every photo after
its caption. A history of saved photos keeps a photo from being fetched twice.
The window's interface is Traditional Chinese; pixhaven-cli does the same from
a terminal or a script.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The programs are stripped already, before their build identity was stamped onto their
# last bytes (cmake/FinishProgram.cmake): stripping them again would cut it off.
set(CPACK_STRIP_FILES OFF)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://pixhaven.maker.test/")
# The libraries the programs link come from dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt loads these at run time, out of shlibdeps' sight: the SQLite driver of the history
# and the platform plugins that show the window; and the windows' font, whose lines fit
# their boxes and whose bitmaps keep the Chinese texts sharp.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-qpa-plugins, fonts-arphic-uming")

include(CPack)
