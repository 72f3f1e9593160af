#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the build into a temporary prefix, builds the Debian package, checks both, and starts the packaged program on Xvfb.
# Usage: check-package.sh BUILD_DIR SOURCE_DIR APPSTREAM_ID VERSION
set -euo pipefail

build=$1 source=$2 app_id=$3 version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Width x height from a PNG's header.
png_size() {
    od -An -tu1 -j16 -N8 "$1" | awk '{ printf "%dx%d", $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }'
}

# The files below ROOT (an install prefix) are exactly the program's, and are the right ones.
check_tree() {
    local root=$1 what=$2
    local expected actual
    expected=$(cat <<EOF
games/morvelt
share/applications/$app_id.desktop
share/doc/morvelt/changelog
share/doc/morvelt/copyright
share/icons/hicolor/128x128/apps/$app_id.png
share/icons/hicolor/16x16/apps/$app_id.png
share/icons/hicolor/32x32/apps/$app_id.png
share/icons/hicolor/48x48/apps/$app_id.png
share/icons/hicolor/64x64/apps/$app_id.png
share/icons/hicolor/scalable/apps/$app_id.svg
share/man/man6/morvelt.6
share/metainfo/$app_id.metainfo.xml
EOF
)
    # The manual and the changelog may be compressed.
    actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||; s|\.6\.gz$|.6|; s|/changelog\.gz$|/changelog|' | LC_ALL=C sort)
    [ "$actual" = "$expected" ] || fail "$what: the installed files differ from the expected ones:
$(diff <(echo "$expected") <(echo "$actual") || true)"

    [ -x "$root/games/morvelt" ] || fail "$what: games/morvelt is not executable"
    if readelf -d "$root/games/morvelt" | grep -Eq 'RPATH|RUNPATH'; then
        fail "$what: games/morvelt carries a library search path: $(readelf -d "$root/games/morvelt" | grep -E 'RPATH|RUNPATH')"
    fi
    cmp -s "$build/data/$app_id.desktop" "$root/share/applications/$app_id.desktop" \
        || fail "$what: share/applications/$app_id.desktop is not the one configure made from data/$app_id.desktop"
    grep -qxF "Icon=$app_id" "$root/share/applications/$app_id.desktop" \
        || fail "$what: the desktop entry's icon is not $app_id: $(grep '^Icon=' "$root/share/applications/$app_id.desktop")"
    cmp -s "$build/data/$app_id.metainfo.xml" "$root/share/metainfo/$app_id.metainfo.xml" \
        || fail "$what: the metainfo file is not the one configure made from data/$app_id.metainfo.xml.in"
    grep -q "<release version=\"$version\"" "$root/share/metainfo/$app_id.metainfo.xml" \
        || fail "$what: the metainfo names no release $version"
    grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$root/share/metainfo/$app_id.metainfo.xml" \
        || fail "$what: the metainfo does not launch $app_id.desktop"
    cmp -s "$source/data/icons/morvelt.svg" "$root/share/icons/hicolor/scalable/apps/$app_id.svg" \
        || fail "$what: the scalable icon is not data/icons/morvelt.svg"
    local size png
    for size in 16 32 48 64 128; do
        png=$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png
        [ "$(png_size "$png")" = "${size}x${size}" ] \
            || fail "$what: ${png#"$root"/} is $(png_size "$png") pixels, not ${size}x${size}"
    done

    local manual
    manual=$(find "$root/share/man/man6" -name 'morvelt.6*')
    lexgrog "$manual" | grep -q 'morvelt - steer a snake to its food' \
        || fail "$what: man-db reads no NAME line from ${manual#"$root"/}: $(lexgrog "$manual" 2>&1 || true)"
    MANWIDTH=80 man -l "$manual" 2>/dev/null | grep -q '^PRIVACY AND HIGHSCORE' \
        || fail "$what: man -l does not show ${manual#"$root"/}"
    MANWIDTH=80 man -l "$manual" 2>/dev/null | tail -n 1 | grep -q "^Morvelt $version " \
        || fail "$what: the manual's footer does not name Morvelt $version"

    # The copyright file carries LICENSE's copyright line and text; the changelog's top entry
    # is this version.
    local doc=$root/share/doc/morvelt
    grep -qx "Copyright: $(sed -n 's/^Copyright (c) //p' "$source/LICENSE")" "$doc/copyright" \
        || fail "$what: the copyright file lacks the copyright line of LICENSE"
    diff <(sed -n '/^License: /,$p' "$doc/copyright" | tail -n +2 | sed 's/^ //; s/^\.$//') \
         <(tail -n +5 "$source/LICENSE") >"$work/license.diff" \
        || fail "$what: the licence text in the copyright file is not LICENSE's: $(cat "$work/license.diff")"
    local changelog
    changelog=$(find "$doc" -name 'changelog*')
    zcat -f "$changelog" >"$work/changelog"
    [ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] \
        || fail "$what: the changelog's top entry is not version $version"
}

# The hardening of a Debian package, as hardening-check (devscripts) sees it. The sanitizer
# build is built without it.
check_hardening() {
    local program=$1 what=$2
    if grep -q '^MORVELT_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
        echo "$what: sanitizer build, not hardened"
        return
    fi
    # Debian 12's C start files (Scrt1.o, crti.o) carry no IBT/SHSTK note, so the linker gives
    # no program built there that note and hardening-check cannot see control-flow protection;
    # that the game's own code has it shows in its endbr64 landing pads instead.
    local report
    report=$(hardening-check --nocfprotection "$program" 2>&1) || fail "$what: hardening-check finds protections missing:
$report"
    echo "$report"
    [ "$(objdump -d "$program" | grep -c endbr64)" -gt 0 ] || fail "$what: no control-flow protection (no endbr64) in $program"
}

# 1. cmake --install into a temporary prefix.
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$work/install.log")"
check_tree "$work/prefix" "cmake --install"
check_hardening "$work/prefix/games/morvelt" "cmake --install"

# 2. The Debian package, built into the temporary folder.
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/deb/morvelt_${version}_${arch}.deb
[ -f "$deb" ] || fail "cpack made no $(basename "$deb"); it made: $(ls "$work/deb")"

field() {
    dpkg-deb -f "$deb" "$1"
}
for pair in "Package=morvelt" "Version=$version" "Section=games" "Architecture=$arch"; do
    name=${pair%%=*} want=${pair#*=}
    [ "$(field "$name")" = "$want" ] || fail "control field $name is '$(field "$name")', not '$want'"
done
[ -n "$(field Maintainer)" ] || fail "the package names no maintainer"
[ -n "$(field Description)" ] || fail "the package has no description"
depends=$(field Depends)
for dep in libqt6core6 libqt6gui6 libqt6widgets6 fonts-liberation2 qt6-qpa-plugins; do
    grep -Eq "(^|, )$dep( |,|$)" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
recommends=$(field Recommends)
grep -Eq "(^|, )qt6-wayland( |,|$)" <<<"$recommends" || fail "Recommends lacks qt6-wayland: $recommends"

dpkg-deb -x "$deb" "$work/root"
outside=$(find "$work/root" -mindepth 1 -maxdepth 1 ! -name usr -printf '%f ')
[ -z "$outside" ] || fail "the package puts files outside /usr: $outside"
check_tree "$work/root/usr" "the package"
check_hardening "$work/root/usr/games/morvelt" "the package"
# AppStream's view of the unpacked tree: the metainfo file finds its desktop entry.
appstreamcli validate-tree --no-net "$work/root" >"$work/validate.log" 2>&1 \
    || fail "appstreamcli validate-tree on the unpacked package: $(cat "$work/validate.log")"

# Debian's lintian finds neither an error nor a warning in the package.
lintian --tag-display-limit 0 --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 \
    || fail "lintian on the package: $(grep -v 'running with root privileges' "$work/lintian.log")"
! grep -Eq '^[EW]: ' "$work/lintian.log" \
    || fail "lintian on the package: $(grep -E '^[EW]: ' "$work/lintian.log")"

# 3. The packaged program starts on an X server of its own, up to the start-up message; the
# wait ends early should the program end (what it said is on the error output). The inner
# script expands its own variables.
# shellcheck disable=SC2016
QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$(dirname "$0")/with-xvfb" bash -c '
    set -uo pipefail
    "$1" &
    pid=$!
    trap "kill $pid 2>/dev/null || true" EXIT
    for _ in $(seq 120); do
        xdotool search --onlyvisible --name "^Information\$" >/dev/null 2>&1 && exit 0
        kill -0 "$pid" 2>/dev/null || { echo "FAIL: the packaged program ended before its start-up message" >&2; exit 1; }
        sleep 0.5
    done
    echo "FAIL: the packaged program showed no start-up message within 60 s" >&2
    exit 1
' bash "$work/root/usr/games/morvelt" || fail "the packaged program did not start"

echo "installed files, package and packaged program: all as expected"
