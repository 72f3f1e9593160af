#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End to end through a real browser: starts the highscore page on PHP's built-in server (or, with
# DEPLOYMENT, as a host runs it: nginx + PHP-FPM on PostgreSQL), builds the game against it (a
# second build folder, the morvelt target only, this build's salt) and runs the browser test on
# an Xvfb server of its own. Screenshots go to MORVELT_SHOTS if set.
# Usage: highscore-browser.sh SOURCE_DIR BUILD_DIR TEST_PROGRAM [nginx-pgsql]
set -euo pipefail
src=$1
build=$2
test=$3
deployment=${4:-}
umask 077
work=$(mktemp -d)
server=
# shellcheck disable=SC2317 # called by the EXIT trap
cleanup() {
    if [ -n "$deployment" ]; then
        exec 3>&- # the end of its input stops the deployment, which removes its own folder
    elif [ -n "$server" ]; then
        kill "$server" 2>/dev/null || true
    fi
    if [ -n "$server" ]; then wait "$server" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "highscore-browser: $*" >&2; exit 1; }

if [ -n "$deployment" ]; then
    [ "$deployment" = nginx-pgsql ] || fail "unknown deployment $deployment"
    salt=$(sed -n 's/^score_salt_hex = //p' "$build/highscore/settings.ini")
    [ -n "$salt" ] || fail "no page settings in $build"
    mkfifo "$work/hold"
    php "$src/highscore/tests/Support/serve-deployment.php" nginx pgsql "$salt" <"$work/hold" >"$work/address" 2>"$work/server.log" &
    server=$!
    exec 3>"$work/hold"
    for _ in $(seq 600); do
        [ "$(wc -l <"$work/address")" -ge 2 ] && break
        kill -0 "$server" 2>/dev/null || { cat "$work/server.log"; fail "the deployment did not start"; }
        sleep 0.1
    done
    url=$(sed -n 1p "$work/address")
    settings=$(sed -n 2p "$work/address")
    port=${url#http://127.0.0.1:}
    port=${port%%/*}
else
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    url=http://127.0.0.1:$port/morvelt/index.php
    settings=$work/settings.ini

    # The page: this build's salt (copied as it is, never shown), its time zone and a fresh SQLite
    # file. The test reads the time zone from this file for the dates it expects.
    grep -E '^(score_salt_hex|timezone) ' "$build/highscore/settings.ini" >"$settings" || fail "no page settings in $build"
    echo "database_path = $work/highscore.sqlite" >>"$settings"
    MORVELT_HIGHSCORE_SETTINGS=$settings php -S "127.0.0.1:$port" -t "$src/highscore/public" \
        >"$work/server.log" 2>&1 </dev/null &
    server=$!
fi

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
    MORVELT_PAGE_SETTINGS="$settings" \
    MORVELT_BROWSER="$src/highscore/tests/browser.py" PATH="$work/bin:$PATH" QT_QPA_PLATFORM=xcb \
    "$src/tests/with-xvfb" "$test" || status=$?
[ "$status" -eq 0 ] || { echo "--- page log"; tail -n 40 "$work/server.log"; }
exit "$status"
