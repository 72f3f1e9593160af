#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the highscore page on PHP's built-in server: requests per second for a submission
# lookup and for the table with 100 and with 10,000 entries in the database (the page shows the
# best 100), each as a ratio against a static file of the same size served by the same server in
# the same run. PHP runs with OPcache on, as under PHP-FPM. Uses wrk; DURATION (seconds per measurement) and WORKERS may be set.
set -euo pipefail
src=$(cd "$(dirname "$0")/.." && pwd)
duration=${DURATION:-5}
workers=${WORKERS:-2}
umask 077
work=$(mktemp -d)
server=
stop() { # the server and its workers
    if [ -n "$server" ]; then
        pkill -P "$server" 2>/dev/null || true
        kill "$server" 2>/dev/null || true
        wait "$server" 2>/dev/null || true
        server=
    fi
}
cleanup() {
    stop
    rm -rf "$work"
}
trap cleanup EXIT

salt='Bench#42x'
port=$(php -r '$s = stream_socket_server("tcp://127.0.0.1:0"); echo substr(strrchr(stream_socket_get_name($s, false), ":"), 1);')
base=http://127.0.0.1:$port/morvelt

# A web root of the run's own: the page's index.php and style sheet, plus the static files.
mkdir -p "$work/root/morvelt"
printf '<?php\nrequire %s;\n' "'$src/highscore/src/main.php'" >"$work/root/morvelt/index.php"
cp "$src/highscore/public/morvelt/style.css" "$work/root/morvelt/"

start() { # database file
    stop
    printf 'score_salt_hex = %s\ndatabase_path = %s\n' "$(printf '%s' "$salt" | od -An -tx1 | tr -d ' \n')" "$1" >"$work/settings.ini"
    MORVELT_HIGHSCORE_SETTINGS=$work/settings.ini PHP_CLI_SERVER_WORKERS=$workers \
        php -d opcache.enable_cli=1 -S "127.0.0.1:$port" -t "$work/root" >"$work/server.log" 2>&1 </dev/null &
    server=$!
    for _ in $(seq 300); do curl -s -o /dev/null "$base/style.css" && return; sleep 0.1; done
    echo "the server did not start" >&2; exit 1
}

rps() { # url
    wrk -t 2 -c 8 -d "${duration}s" "$1" | awk '/^Requests\/sec:/ { print $2 }'
}

measure() { # label, page address
    local name=static-$RANDOM.html
    curl -s -f -o "$work/root/morvelt/$name" "$2"
    local size page static
    size=$(stat -c %s "$work/root/morvelt/$name")
    page=$(rps "$2")
    static=$(rps "$base/$name")
    awk -v l="$1" -v s="$size" -v p="$page" -v f="$static" \
        'BEGIN { printf "%-34s %7d bytes  page %8.1f req/s  static file %8.1f req/s  ratio %.3f\n", l, s, p, f, p / f }'
}

md5() { printf '%s' "$salt$1" | md5sum | cut -c1-32; }

php "$src/bench/highscore-fill.php" "$work/db100.sqlite" 100
php "$src/bench/highscore-fill.php" "$work/db10000.sqlite" 10000

echo "PHP built-in server, $workers workers; wrk, 2 threads, 8 connections, ${duration} s each"
start "$work/db100.sqlite"
# A late submission: 4770 points at the full field, the last score and position of the lookup.
curl -s -o /dev/null "$base/index.php?mod=add&punkte=$(md5 1)&prozent=$(md5 2.04)" # builds the lookup table
measure "submission lookup (4770 points)" "$base/index.php?mod=add&punkte=$(md5 4770)&prozent=$(md5 100)"
measure "submission lookup (6 points)" "$base/index.php?mod=add&punkte=$(md5 6)&prozent=$(md5 2.04)"
measure "table, 100 entries" "$base/index.php"
start "$work/db10000.sqlite"
measure "table, 10,000 entries" "$base/index.php"
