# SPDX-License-Identifier: MIT
# Installation of the program and its desktop files, and the Debian package.

# The sources of the desktop entry and the AppStream metadata are data/<id>.desktop and
# data/<id>.metainfo.xml.in, the id being MORVELT_APPSTREAM_ID (cmake/Version.cmake).
set(MORVELT_ICON_SIZES 16 32 48 64 128)
set(_morvelt_data "${PROJECT_SOURCE_DIR}/data")
# The manual page and the metainfo get the version, the desktop entry and the metainfo the id,
# at configure time.
set(MORVELT_GENERATED_DATA "${PROJECT_BINARY_DIR}/data")
set(MORVELT_CONTACT "The Morvelt developers <morvelt@morvelt.example>")
configure_file("${_morvelt_data}/morvelt.6.in" "${MORVELT_GENERATED_DATA}/morvelt.6" @ONLY)
configure_file("${_morvelt_data}/${MORVELT_APPSTREAM_ID}.metainfo.xml.in"
               "${MORVELT_GENERATED_DATA}/${MORVELT_APPSTREAM_ID}.metainfo.xml" @ONLY)
configure_file("${_morvelt_data}/${MORVELT_APPSTREAM_ID}.desktop"
               "${MORVELT_GENERATED_DATA}/${MORVELT_APPSTREAM_ID}.desktop" @ONLY)

install(FILES "${MORVELT_GENERATED_DATA}/${MORVELT_APPSTREAM_ID}.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${MORVELT_GENERATED_DATA}/${MORVELT_APPSTREAM_ID}.metainfo.xml"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
# The icon is named by the id in the icon theme, as the desktop entry's Icon= says.
foreach(size IN LISTS MORVELT_ICON_SIZES)
  install(FILES "${_morvelt_data}/icons/morvelt-${size}.png"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps" RENAME "${MORVELT_APPSTREAM_ID}.png")
endforeach()
install(FILES "${_morvelt_data}/icons/morvelt.svg" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME "${MORVELT_APPSTREAM_ID}.svg")

# Manuals and changelogs go in compressed, as Debian keeps them; -9n leaves name and time out,
# so the same text always gives the same bytes. Sets <out_var> to the file to install: the
# compressed one, or the plain one where there is no gzip.
find_program(MORVELT_GZIP gzip)
function(morvelt_gzip name what out_var)
  set(plain "${MORVELT_GENERATED_DATA}/${name}")
  if(NOT MORVELT_GZIP)
    set(${out_var} "${plain}" PARENT_SCOPE)
    return()
  endif()
  add_custom_command(OUTPUT "${plain}.gz"
    COMMAND "${MORVELT_GZIP}" -9 -n -c "${plain}" > "${plain}.gz"
    DEPENDS "${plain}"
    COMMENT "Compressing the ${what}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "morvelt_${name}_gz" target)
  add_custom_target(${target} ALL DEPENDS "${plain}.gz")
  set(${out_var} "${plain}.gz" PARENT_SCOPE)
endfunction()

morvelt_gzip(morvelt.6 "manual page" _morvelt_man)
install(FILES "${_morvelt_man}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")

# The copyright file in Debian's machine-readable format, made from LICENSE: the copyright
# line, then the licence text indented by one space, a blank line written as " .".
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" _morvelt_license)
if(NOT _morvelt_license MATCHES "^MIT License\n\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE does not start with the MIT title and one copyright line")
endif()
set(MORVELT_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" _morvelt_license_text)
string(REPLACE "\n\n" "\n.\n" _morvelt_license_text "${_morvelt_license_text}")
string(REPLACE "\n" "\n " MORVELT_LICENSE_TEXT "${_morvelt_license_text}")
file(CONFIGURE OUTPUT "${MORVELT_GENERATED_DATA}/copyright" @ONLY CONTENT [[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Morvelt
Upstream-Contact: @MORVELT_CONTACT@

Files: *
Copyright: @MORVELT_COPYRIGHT@
License: Expat
 @MORVELT_LICENSE_TEXT@
]])

# The changelog; Morvelt is its own upstream, so the package is native and its changelog is
# changelog.gz.
execute_process(COMMAND date -u -R -d "${MORVELT_RELEASE_DATE} 12:00 UTC"
  OUTPUT_VARIABLE MORVELT_RELEASE_DATE_RFC2822 OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
configure_file("${_morvelt_data}/changelog.in" "${MORVELT_GENERATED_DATA}/changelog" @ONLY)
morvelt_gzip(changelog "changelog" _morvelt_changelog)
set(_morvelt_doc "${MORVELT_GENERATED_DATA}/copyright" "${_morvelt_changelog}")
install(FILES ${_morvelt_doc} DESTINATION "${CMAKE_INSTALL_DOCDIR}")

# The Debian package: cpack -G DEB in the build folder (make package).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME morvelt)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Morvelt developers")
set(CPACK_PACKAGE_CONTACT "${MORVELT_CONTACT}")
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
# dpkg-shlibdeps (dpkg-dev) finds the libraries' packages, Qt 6 among them; what no library
# links is named here: the font the windows fall back to, and Qt's X11 platform plugin, without
# which no window opens (libqt6gui6 only recommends it). The Wayland plugin serves a session
# without XWayland only.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
