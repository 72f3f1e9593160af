# SPDX-License-Identifier: MIT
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

# The game's numbers the page relies on have their one home in the page's folder, which is
# deployed on its own: a data file that the page reads too, so the game and the page cannot count
# differently.
set(_rules_file ${PROJECT_SOURCE_DIR}/highscore/game-rules.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_rules_file})
file(READ ${_rules_file} _rules)
foreach(_name FIELD_CELLS START_LENGTH LEVELS)
  string(TOLOWER ${_name} _key)
  string(JSON _value ERROR_VARIABLE _error GET "${_rules}" ${_key})
  if(_error OR NOT _value MATCHES "^[1-9][0-9]*$")
    message(FATAL_ERROR "${_rules_file} gives no whole number ${_key}")
  endif()
  set(MORVELT_GAME_${_name} ${_value})
endforeach()
unset(_rules_file)
unset(_rules)
unset(_key)
unset(_value)
unset(_error)

# The salt goes into the generated header as byte values, so no character needs escaping.
string(HEX "${MORVELT_SCORE_SALT}" _salt_hex)
string(REGEX REPLACE "(..)" "0x\\1," MORVELT_SCORE_SALT_BYTES "${_salt_hex}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/buildsettings.h.in
               ${PROJECT_BINARY_DIR}/generated/buildsettings.h @ONLY)
unset(_salt_hex)

# The highscore page of this build (make highscore, the page's tests) reads the same salt from a
# settings file in the build folder, readable by its owner only. A second build of the game for
# another page address takes the salt from the cache script beside it (cmake -C), so the salt is
# never typed on a command line.
string(HEX "${MORVELT_SCORE_SALT}" MORVELT_SCORE_SALT_HEX)
set(MORVELT_SCORE_SALT_CODES "")
string(LENGTH "${MORVELT_SCORE_SALT_HEX}" _hex_length)
math(EXPR _last "${_hex_length} - 2")
foreach(_i RANGE 0 ${_last} 2)
  string(SUBSTRING "${MORVELT_SCORE_SALT_HEX}" ${_i} 2 _byte)
  math(EXPR _code "0x${_byte}")
  string(APPEND MORVELT_SCORE_SALT_CODES " ${_code}")
endforeach()
set(MORVELT_HIGHSCORE_DIR ${PROJECT_BINARY_DIR}/highscore)
configure_file(${PROJECT_SOURCE_DIR}/highscore/settings.ini.in ${MORVELT_HIGHSCORE_DIR}/settings.ini
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
configure_file(${PROJECT_SOURCE_DIR}/highscore/game-salt.cmake.in ${MORVELT_HIGHSCORE_DIR}/game-salt.cmake
               @ONLY FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
unset(MORVELT_SCORE_SALT_HEX)
unset(MORVELT_SCORE_SALT_CODES)
