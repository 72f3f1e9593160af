#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end through a real browser: starts the highscore page on PHP's built-in server, builds
# the game against it (a second build folder, the morvelt target only, this build's salt) and
# runs the browser test on an Xvfb server of its own. Screenshots go to MORVELT_SHOTS if set.
# Usage: highscore-browser.sh SOURCE_DIR BUILD_DIR TEST_PROGRAM
set -euo pipefail
src=$1
build=$2
test=$3
umask 077
work=$(mktemp -d)
server=
cleanup() {
    if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "highscore-browser: $*" >&2; exit 1; }

port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url=http://127.0.0.1:$port/morvelt/index.php

# The page: this build's salt (copied as it is, never shown), its time zone and a fresh SQLite
# file. The test reads the time zone from this file for the dates it expects.
grep -E '^(score_salt_hex|timezone) ' "$build/highscore/settings.ini" >"$work/settings.ini" || fail "no page settings in $build"
echo "database_path = $work/highscore.sqlite" >>"$work/settings.ini"
MORVELT_HIGHSCORE_SETTINGS=$work/settings.ini php -S "127.0.0.1:$port" -t "$src/highscore/public" \
    >"$work/server.log" 2>&1 </dev/null &
server=$!

# The game, pointed at the page; the folder is kept between runs, so only the address is rebuilt.
game=$build/highscore-browser-game
cmake -S "$src" -B "$game" -C "$build/highscore/game-salt.cmake" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DMORVELT_HIGHSCORE_PAGE_URL=$url" >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log"; fail "configure failed"; }
cmake --build "$game" --target morvelt -j 2 >"$work/build.log" 2>&1 || { tail -n 60 "$work/build.log"; fail "build failed"; }

# The desktop's URL handler: records the address instead of starting a browser.
mkdir "$work/bin"
cat >"$work/bin/xdg-open" <<'EOS'
#!/bin/sh
printf '%s\n' "$*" >>"$MORVELT_OPENED"
EOS
chmod 755 "$work/bin/xdg-open"

for _ in $(seq 300); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$server" 2>/dev/null || { cat "$work/server.log"; fail "the page did not start"; }
    sleep 0.1
done

status=0
env MORVELT_BINARY="$game/app/morvelt" MORVELT_OPENED="$work/opened" MORVELT_PAGE_URL="$url" \
    MORVELT_PAGE_SETTINGS="$work/settings.ini" \
    MORVELT_BROWSER="$src/highscore/tests/browser.py" PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb \
    "$src/tests/with-xvfb" "$test" || status=$?
[ "$status" -eq 0 ] || { echo "--- page log"; tail -n 40 "$work/server.log"; }
exit "$status"
