# A Debian package of what cmake --install puts (CPack's DEB generator); its dependencies
# come from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME cadentix)
set(CPACK_PACKAGE_VENDOR Vorna)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Vorna <cadentix@vorna.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "metronome with bar accents, eighth clicks and swing")
set(CPACK_PACKAGE_DESCRIPTION "Cadentix clicks on every beat at 1 to 280 BPM, on time to the sample. It marks
the first beat of a bar of 2, 3, 4 or 8 beats with a sound of its own, adds an
in-between click on the eighth note, or plays a swung long-short subdivision.
Any four sound files can be chosen; settings are kept between runs.
cadentix-reg shows and edits the settings and imports those exported on Windows.
License: MIT.")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://vorna.example/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's X11 and Wayland window-system plugins are a package of their own, which no library
# dependency brings; without them the window cannot open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
# The captions need a Japanese font; a sound that cannot be played gives the desktop's bell.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic | fonts-noto-cjk, sound-theme-freedesktop")
include(CPack)
