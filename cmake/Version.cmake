# SPDX-License-Identifier: MIT
# The program's id and version stand once: the version as the project version in
# CMakeLists.txt, the id and the release date here. They reach the program (generated/version.h:
# the main window's caption and the desktop file name it announces), the desktop entry and its
# icon, the manual page, the AppStream metainfo and the Debian package.

# The program's reverse-DNS id: the name of its desktop entry, its AppStream metadata and its
# icon in the icon theme, and the desktop file name the running program announces.
set(MORVELT_APPSTREAM_ID "org.morvelt.morvelt")
set(MORVELT_RELEASE_DATE "2026-12-16")

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
