# SPDX-License-Identifier: MIT
# The hardening flags a Debian package is built with, from dpkg-buildflags with all hardening
# features on: stack protector, _FORTIFY_SOURCE, format checks, RELRO and BIND_NOW. Stack-clash
# and control-flow protection are added where the compiler has them (newer dpkg gives them too).
find_program(MORVELT_DPKG_BUILDFLAGS dpkg-buildflags)
set(_harden_compile "")
set(_harden_link "")
if(MORVELT_DPKG_BUILDFLAGS)
  foreach(_kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${MORVELT_DPKG_BUILDFLAGS} --get ${_kind}
      OUTPUT_VARIABLE _flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _result)
    if(NOT _result EQUAL 0)
      message(FATAL_ERROR "dpkg-buildflags --get ${_kind} failed")
    endif()
    separate_arguments(_flags UNIX_COMMAND "${_flags}")
    foreach(_flag IN LISTS _flags)
      # Only the hardening flags: optimisation, debug info and file prefixes stay the build type's.
      if(_flag MATCHES "^-fstack-protector|^-D_FORTIFY_SOURCE=|^-fstack-clash-protection$|^-fcf-protection|^-Wformat|^-Werror=format-security$")
        list(APPEND _harden_compile "${_flag}")
      elseif(_flag MATCHES "^-Wl,-z,")
        list(APPEND _harden_link "${_flag}")
      endif()
    endforeach()
  endforeach()
else()
  message(STATUS "dpkg-buildflags not found: using the hardening flags of Debian 12")
  set(_harden_compile -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat -Werror=format-security)
  set(_harden_link -Wl,-z,relro -Wl,-z,now)
endif()

include(CheckCXXCompilerFlag)
foreach(_flag -fstack-clash-protection -fcf-protection)
  if(NOT _flag IN_LIST _harden_compile)
    string(MAKE_C_IDENTIFIER "MORVELT_HAS${_flag}" _var)
    check_cxx_compiler_flag(${_flag} ${_var})
    if(${_var})
      list(APPEND _harden_compile ${_flag})
    endif()
  endif()
endforeach()

foreach(_flag IN LISTS _harden_compile)
  if(_flag MATCHES "^-D_FORTIFY_SOURCE=")
    # glibc checks nothing without optimisation and warns instead; a Debug build has none.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${_flag}>)
  else()
    add_compile_options(${_flag})
  endif()
endforeach()
add_link_options(${_harden_link})
message(STATUS "Hardening: ${_harden_compile} ${_harden_link}")
unset(_harden_compile)
unset(_harden_link)
