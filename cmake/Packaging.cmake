# The Debian package, built by `make package` (cpack -G DEB). Its library dependencies are read from the
# binaries by dpkg-shlibdeps; the two added by hand are loaded at run time and no linker sees them: the
# fonts the pages are lettered in, and Qt's platform plugins (xcb for the window, offscreen for the tool).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vignel)
set(CPACK_PACKAGE_VENDOR "The Vignel Sheet Authors")
set(CPACK_PACKAGE_CONTACT "The Vignel Sheet Authors <authors@vignel.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "print a sheet of framed copies of one picture")
# One line per control-file line, kept under 80 columns as dpkg shows them.
set(CPACK_PACKAGE_DESCRIPTION "\
Vignel Sheet prints a sheet of identical framed copies of one BMP or JPEG\n\
picture, 2 to 9 across the page, sized exactly in inches on whatever printer\n\
is chosen, with no border, a box or a perforated postage-stamp edge in any\n\
colour. It previews the page and prints a printer alignment test page.\n\
The vignelsheet command prints the same sheet from the command line, or\n\
writes it to a PDF, PNG or BMP file.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation, qt6-qpa-plugins, qt6-image-formats-plugins")
include(CPack)
