#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Benchmark of the highscore page under nginx + PHP-FPM on SQLite and on PostgreSQL, each figure
# as a ratio against a PHP script printing the same bytes through the same server
# (bench/highscore.php). MORVELT_BENCH_GOALS names the file for the goal lines; DURATION
# (seconds per measurement), ROUNDS (pairs of page and floor, the median ratio counts) and
# WORKERS may be set.
set -euo pipefail
exec php "$(dirname "$0")/highscore.php"
