# SPDX-License-Identifier: MIT
# Refuses a highscore page address that cannot work: it must be http with the path
# /morvelt/index.php, a host that is a host name, an IPv4 address or a bracketed IPv6 address,
# and a port, if any, from 1 to 65535. Also runs alone: cmake -DMORVELT_HIGHSCORE_PAGE_URL=... -P
if(CMAKE_SCRIPT_MODE_FILE)
  cmake_minimum_required(VERSION 3.25)
endif()

block(SCOPE_FOR VARIABLES)
  # One expression per form. CMake's expressions count no repetitions, so the counted parts
  # (octets 0-255 without leading zeros, groups of 1-4 hex digits) are spelt out.
  set(octet "(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])")
  set(ipv4 "${octet}\\.${octet}\\.${octet}\\.${octet}")
  set(label "[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?")
  string(REPEAT "[^.]" 64 label_too_long)
  set(h16 "[0-9A-Fa-f][0-9A-Fa-f]?[0-9A-Fa-f]?[0-9A-Fa-f]?")
  set(groups "(${h16}(:${h16})*)?")

  set(message "MORVELT_HIGHSCORE_PAGE_URL must be an http address whose path is /morvelt/index.php")
  if(NOT MORVELT_HIGHSCORE_PAGE_URL MATCHES "^http://(\\[[^]]*\\]|[^:/]*)(:([^/]*))?/morvelt/index\\.php$")
    message(FATAL_ERROR "${message}")
  endif()
  set(host "${CMAKE_MATCH_1}")
  set(has_port "${CMAKE_MATCH_2}")
  set(port "${CMAKE_MATCH_3}")

  set(host_ok FALSE)
  if(host MATCHES "^\\[(.*)\\]$")
    # IPv6: eight groups, or fewer around one "::"; an IPv4 address may stand for the last two.
    set(ipv6 "${CMAKE_MATCH_1}")
    if(ipv6 MATCHES "^(.*:)${ipv4}$")
      set(ipv6 "${CMAKE_MATCH_1}0:0")
    endif()
    string(REGEX MATCHALL "[0-9A-Fa-f]+" found "${ipv6}")
    list(LENGTH found count)
    if((ipv6 MATCHES "^${groups}::${groups}$" AND count LESS 8)
       OR (ipv6 MATCHES "^${h16}(:${h16})*$" AND count EQUAL 8))
      set(host_ok TRUE)
    endif()
  elseif(host MATCHES "^${ipv4}$")
    set(host_ok TRUE)
  else()
    # A host name: labels of 1-63 letters, digits and inner hyphens, 253 characters at most,
    # the last label not all digits (that would be a broken IPv4 address).
    string(LENGTH "${host}" length)
    if(host MATCHES "^${label}(\\.${label})*$" AND NOT host MATCHES "(^|\\.)[0-9]+$"
       AND NOT host MATCHES "${label_too_long}" AND length LESS_EQUAL 253)
      set(host_ok TRUE)
    endif()
  endif()
  if(NOT host_ok)
    message(FATAL_ERROR "${message}; its host \"${host}\" is no valid host name, IPv4 address or bracketed IPv6 address")
  endif()
  if(has_port AND NOT (port MATCHES "^[0-9][0-9]?[0-9]?[0-9]?[0-9]?$" AND port GREATER 0 AND port LESS 65536))
    message(FATAL_ERROR "${message}; its port \"${port}\" is not a number from 1 to 65535")
  endif()
endblock()
