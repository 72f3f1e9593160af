# Installation of the program and its desktop files, and the Debian package.

# The AppStream id; its metadata file is data/<id>.metainfo.xml.
set(MORVELT_APPSTREAM_ID "org.morvelt.morvelt")
set(MORVELT_ICON_SIZES 16 32 48 64 128)
set(_morvelt_data "${PROJECT_SOURCE_DIR}/data")

install(FILES "${_morvelt_data}/morvelt.desktop" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${_morvelt_data}/${MORVELT_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
foreach(size IN LISTS MORVELT_ICON_SIZES)
  install(FILES "${_morvelt_data}/icons/morvelt-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME morvelt.png)
endforeach()
install(FILES "${_morvelt_data}/icons/morvelt.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps")

# The manual goes in compressed, as Debian keeps manuals; -n leaves name and time out, so
# the same page always gives the same bytes.
find_program(MORVELT_GZIP gzip)
if(MORVELT_GZIP)
  set(_morvelt_man "${PROJECT_BINARY_DIR}/data/morvelt.6.gz")
  add_custom_command(OUTPUT "${_morvelt_man}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${PROJECT_BINARY_DIR}/data"
    COMMAND "${MORVELT_GZIP}" -9 -n -c "${_morvelt_data}/morvelt.6" > "${_morvelt_man}"
    DEPENDS "${_morvelt_data}/morvelt.6"
    COMMENT "Compressing the manual page"
    VERBATIM)
  add_custom_target(morvelt_manual ALL DEPENDS "${_morvelt_man}")
else()
  set(_morvelt_man "${_morvelt_data}/morvelt.6")
endif()
install(FILES "${_morvelt_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# The Debian package: cpack -G DEB in the build folder (make package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvelt)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Morvelt developers")
set(CPACK_PACKAGE_CONTACT "The Morvelt developers <morvelt@morvelt.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "snake game: steer the snake to its food")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "A white snake runs across a black field of 27 x 20 cells. Steer it with the"
  "arrow keys to the lime food cell: each food scores as many points as the"
  "difficulty level (1 to 9) and makes the snake one cell longer."
  "A game with points can be entered in an online highscore through the web"
  "browser; the game itself sends nothing and stores nothing.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps (dpkg-dev) finds the libraries' packages, Qt 6 among them; the font that
# the windows fall back to is named here, since no library links it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
