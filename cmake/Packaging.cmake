# The Debian package, built by `make package` (cpack -G DEB). Its library dependencies are read from the
# binaries by dpkg-shlibdeps; those added by hand are loaded at run time and no linker sees them: the
# fonts (the pages are lettered in Liberation; DejaVu is what fontconfig gives for the generic sans-serif
# face that Qt's own dialogs and the status bar ask for, which would otherwise fall to Liberation Mono)
# Qt's platform plugins (xcb for the window, offscreen for the tool), and libheif and libcups, which
# the programs open when the first HEIC or AVIF picture is read and when the print system is first
# asked anything. Printing needs a CUPS server,
# here or on the network, so CUPS is recommended rather than required.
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
set(VIGNEL_FONT_PACKAGES fonts-liberation fonts-dejavu-core)
list(JOIN VIGNEL_FONT_PACKAGES ", " font_depends)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${font_depends}, qt6-qpa-plugins, qt6-image-formats-plugins, libheif1, libcups2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, cups-client")
include(CPack)

# dh_strip's last step, which CMake's strip leaves out: the compilers' version strings in .comment.
install(CODE "set(vignel_objcopy \"${CMAKE_OBJCOPY}\")")
install(CODE [[
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program vignel vignelsheet)
      execute_process(
        COMMAND "${vignel_objcopy}" --remove-section=.comment "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/bin/${program}"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()
]])

if(BUILD_TESTING)
  add_test(NAME window_font_test
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/font-test.sh $<TARGET_FILE:window_font_test> ${VIGNEL_FONT_PACKAGES})
  # The same at twice the scale, where the fonts are hinted at other pixel sizes.
  add_test(NAME window_font_hidpi_test
    COMMAND ${PROJECT_SOURCE_DIR}/tests/package/font-test.sh $<TARGET_FILE:window_font_test> ${VIGNEL_FONT_PACKAGES})
  set_tests_properties(window_font_hidpi_test PROPERTIES ENVIRONMENT "QT_SCALE_FACTOR=2")
endif()
