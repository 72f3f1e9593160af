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

# A salt with the characters that need escaping in C and CMake reaches the header as its bytes.
salt='a"b;c\ $x'
configure good "-DMORVELT_SCORE_SALT=$salt" "-DMORVELT_HIGHSCORE_PAGE_URL=http://scores.test.example:8080/morvelt/index.php" \
    || { cat "$work/good.log"; fail "a valid salt was refused"; }
header=$work/good/generated/buildsettings.h
grep -q 'HighscorePageUrl\[\] = "http://scores.test.example:8080/morvelt/index.php"' "$header" || fail "address not in the header"
bytes=$(grep -o 'ScoreSaltBytes\[\] = {[^}]*}' "$header" | sed 's/.*{//; s/}//')
decoded=$(printf '%s' "$bytes" | tr ',' '\n' | while read -r b; do [ -n "$b" ] && printf "\\x${b#0x}"; done)
[ "$decoded" = "$salt" ] || fail "the header holds other bytes than the salt"
grep -qF -- "$salt" "$header" && fail "the salt stands in clear in the header"
echo "build_settings: 1 passed, 0 failed"
