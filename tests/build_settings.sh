#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures the project with good and bad highscore settings and checks what CMake says.
# Usage: build_settings.sh SOURCE_DIR
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

configure() { # name, extra cmake arguments...
    local dir=$work/$1
    shift
    cmake -S "$src" -B "$dir" -DBUILD_TESTING=OFF "$@" >"$dir.log" 2>&1
}

# Salts that must be refused, with a message that does not repeat the value.
i=0
for salt in "short" "ten chars!" "ninechar" $'tab\there' "äbcdefg" ""; do
    i=$((i + 1))
    if configure "bad$i" "-DMORVELT_SCORE_SALT=$salt"; then
        fail "salt '$salt' was accepted"
    fi
    grep -q "MORVELT_SCORE_SALT must be exactly 9 printable ASCII characters" "$work/bad$i.log" \
        || fail "no clear message for salt '$salt'"
    if [ -n "$salt" ] && grep -v -e "-DMORVELT_SCORE_SALT" "$work/bad$i.log" | grep -qF -- "$salt"; then
        fail "the salt '$salt' appears in CMake's output"
    fi
done

configure badurl "-DMORVELT_HIGHSCORE_PAGE_URL=https://x.example/other.php" && fail "a wrong address was accepted"
grep -q "MORVELT_HIGHSCORE_PAGE_URL must be an http address" "$work/badurl.log" || fail "no clear message for the address"
configure badhost "-DMORVELT_HIGHSCORE_PAGE_URL=http://../morvelt/index.php" && fail "the host '..' was accepted"
grep -q 'its host ".." is no valid host name' "$work/badhost.log" || fail "no clear message for the host '..'"

# Hosts and ports, checked by the same file the configure step includes: the address, then
# "ok" or the part of the message that names what is wrong.
page=/morvelt/index.php
while IFS='|' read -r address want; do
    [ -z "$address" ] && continue
    if cmake "-DMORVELT_HIGHSCORE_PAGE_URL=$address" -P "$src/cmake/PageAddress.cmake" >"$work/address.log" 2>&1; then
        got=ok
    else
        got=$(tr -s ' \n' ' ' <"$work/address.log")
    fi
    if [ "$want" = ok ]; then
        [ "$got" = ok ] || fail "the address $address was refused: $got"
    else
        [ "$got" != ok ] || fail "the address $address was accepted"
        if ! grep -qF -- "MORVELT_HIGHSCORE_PAGE_URL must be an http address whose path is $page; its " <<<"$got" \
            || ! grep -qF -- "$want" <<<"$got"; then
            fail "the address $address: no clear message ($got)"
        fi
    fi
done <<EOF2
http://highscore.morvelt.example$page|ok
http://Scores-1.test.example:8080$page|ok
http://localhost:1$page|ok
http://127.0.0.1:65535$page|ok
http://[::1]:8080$page|ok
http://[2001:db8::ff00:42:8329]$page|ok
http://[1:2:3:4:5:6:7:8]$page|ok
http://[::ffff:192.0.2.1]$page|ok
http://[1:2:3:4:5:6:7::]$page|ok
http://255.249.199.0:80$page|ok
http://$(printf 'a%.0s' {1..63}).$(printf 'b%.0s' {1..63}).$(printf 'c%.0s' {1..63}).$(printf 'd%.0s' {1..61})$page|ok
http://..$page|its host ".." is no valid host name
http://-$page|its host "-" is no valid host name
http://a-.example$page|its host "a-.example" is no valid host name
http://a_b.example$page|its host "a_b.example" is no valid host name
http://$(printf 'a%.0s' {1..64}).example$page|is no valid host name
http://x.123$page|its host "x.123" is no valid host name
http://1.2.3.256$page|its host "1.2.3.256" is no valid host name
http://01.2.3.4$page|its host "01.2.3.4" is no valid host name
http://[1:2:3:4:5:6:7:8:9]$page|is no valid host name
http://[1::2::3]$page|its host "[1::2::3]" is no valid host name
http://[1:2:3:4:5:6:7:8::]$page|its host "[1:2:3:4:5:6:7:8::]" is no valid host name
http://[:1]$page|its host "[:1]" is no valid host name
http://$(printf 'a%.0s' {1..63}).$(printf 'b%.0s' {1..63}).$(printf 'c%.0s' {1..63}).$(printf 'd%.0s' {1..62})$page|is no valid host name
http://[12345::]$page|its host "[12345::]" is no valid host name
http://[::ffff:1.2.3.999]$page|is no valid host name
http://::1$page|is no valid host name
http://[fe80::1%25eth0]$page|is no valid host name
http://x.example:99999999999$page|its port "99999999999" is not a number from 1 to 65535
http://x.example:65536$page|its port "65536" is not a number from 1 to 65535
http://x.example:0$page|its port "0" is not a number from 1 to 65535
http://x.example:$page|its port "" is not a number from 1 to 65535
http://x.example:8o$page|its port "8o" is not a number from 1 to 65535
EOF2

# A salt with the characters that need escaping in C and CMake reaches the header as its bytes.
# shellcheck disable=SC2016 # the dollar is one of the salt's characters, not an expansion
salt='a"b;c\ $x'
configure good "-DMORVELT_SCORE_SALT=$salt" "-DMORVELT_HIGHSCORE_PAGE_URL=http://scores.test.example:8080/morvelt/index.php" \
    || { cat "$work/good.log"; fail "a valid salt was refused"; }
header=$work/good/generated/buildsettings.h
grep -q 'HighscorePageUrl\[\] = "http://scores.test.example:8080/morvelt/index.php"' "$header" || fail "address not in the header"
bytes=$(grep -o 'ScoreSaltBytes\[\] = {[^}]*}' "$header" | sed 's/.*{//; s/}//')
decoded=$(printf '%s' "$bytes" | tr ',' '\n' | while read -r b; do [ -n "$b" ] && printf '%b' "\\x${b#0x}"; done)
[ "$decoded" = "$salt" ] || fail "the header holds other bytes than the salt"
grep -qF -- "$salt" "$header" && fail "the salt stands in clear in the header"

# The highscore page of the build gets the same salt as hex, in a file only its owner reads, and
# a second build of the game takes it from the cache script without the salt on a command line.
page=$work/good/highscore/settings.ini
[ "$(stat -c %a "$page")" = 600 ] || fail "the page's settings file is readable by others"
[ "$(stat -c %a "$work/good/highscore/game-salt.cmake")" = 600 ] || fail "the salt script is readable by others"
[ "$(sed -n 's/^score_salt_hex = //p' "$page")" = "$(printf '%s' "$salt" | od -An -tx1 | tr -d ' \n')" ] \
    || fail "the page's settings hold another salt"
grep -qF -- "$salt" "$page" && fail "the salt stands in clear in the page's settings"
configure second -C "$work/good/highscore/game-salt.cmake" "-DMORVELT_HIGHSCORE_PAGE_URL=http://127.0.0.1:8080/morvelt/index.php" \
    || { cat "$work/second.log"; fail "the salt script was refused"; }
[ "$(grep -o 'ScoreSaltBytes.*' "$work/second/generated/buildsettings.h")" = "$(grep -o 'ScoreSaltBytes.*' "$header")" ] \
    || fail "the second build has another salt"
grep -v -e "-DMORVELT_SCORE_SALT" "$work/second.log" | grep -qF -- "$salt" && fail "the salt appears in CMake's output"
echo "build_settings: 2 passed, 0 failed"
