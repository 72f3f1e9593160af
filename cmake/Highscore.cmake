# The highscore page and the salt of its tokens are settings of the build.
set(MORVELT_HIGHSCORE_PAGE_URL "http://highscore.morvelt.example/morvelt/index.php"
    CACHE STRING "Address of the online highscore page (http, path /morvelt/index.php)")
set(MORVELT_SCORE_SALT "Mv9#kT2q!"
    CACHE STRING "Salt placed before the score and percent texts when the tokens are made: 9 printable ASCII characters")

include(${CMAKE_CURRENT_LIST_DIR}/PageAddress.cmake)
string(LENGTH "${MORVELT_SCORE_SALT}" _salt_length)
if(NOT _salt_length EQUAL 9 OR NOT "${MORVELT_SCORE_SALT}" MATCHES "^[ -~]+$")
  # The value itself is never printed.
  message(FATAL_ERROR "MORVELT_SCORE_SALT must be exactly 9 printable ASCII characters")
endif()

# The salt goes into the generated header as byte values, so no character needs escaping.
string(HEX "${MORVELT_SCORE_SALT}" _salt_hex)
string(REGEX REPLACE "(..)" "0x\\1," MORVELT_SCORE_SALT_BYTES "${_salt_hex}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/buildsettings.h.in
               ${PROJECT_BINARY_DIR}/generated/buildsettings.h @ONLY)
unset(_salt_hex)
