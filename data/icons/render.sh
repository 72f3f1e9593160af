#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Re-renders the icon PNGs from their SVG sources; a developer tool, not part of the build.
# Uses rsvg-convert (Debian: librsvg2-bin), else ImageMagick's /usr/bin/convert.
set -euo pipefail
cd "$(dirname "$0")"

render() { # source.svg size
    local svg=$1 size=$2 out="morvelt-$2.png"
    if command -v rsvg-convert >/dev/null; then
        rsvg-convert --width "$size" --height "$size" --output "$out" "$svg"
    elif [ -x /usr/bin/convert ]; then
        # The SVGs are 16 units wide at 96 dpi; this density gives the wanted size.
        /usr/bin/convert -background none -density "$((96 * size / 16))" "$svg" -strip \
            -define png:exclude-chunks=date,time "PNG32:$out"
    else
        echo "render.sh: needs rsvg-convert (librsvg2-bin) or ImageMagick's /usr/bin/convert" >&2
        exit 1
    fi
    echo "$out"
}

# Whole multiples of the 16-pixel grid only, so every edge falls on a pixel boundary. The
# small drawing serves 16 and 48, where the eye's half unit would not land on whole pixels.
render morvelt-16.svg 16
render morvelt-16.svg 48
render morvelt.svg 32
render morvelt.svg 64
render morvelt.svg 128
