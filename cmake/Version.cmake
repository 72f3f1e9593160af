# SPDX-License-Identifier: MIT
# The version stands once, as the project version in CMakeLists.txt; the release date stands
# here. Both reach the main window's caption (generated/version.h), the manual page, the
# AppStream metainfo and the Debian changelog of the package.
set(MORVELT_RELEASE_DATE "2026-12-16")

configure_file(${CMAKE_CURRENT_LIST_DIR}/version.h.in ${PROJECT_BINARY_DIR}/generated/version.h @ONLY)
