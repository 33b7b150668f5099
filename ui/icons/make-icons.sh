#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Renders kestrove.svg into the PNGs that the window, the hicolor theme and the
# Windows icon use, and packs them into kestrove.ico. The outputs are checked in, so
# that no build needs an SVG renderer; run this again only after changing the SVG
# (needs librsvg2-bin and icoutils). generated.sha256 ties the outputs to the SVG
# they came from, and a test checks it.
set -euo pipefail
cd "$(dirname "$0")"
for tool in rsvg-convert icotool; do
  command -v "$tool" >/dev/null || { echo "make-icons.sh: $tool is missing (apt-get install librsvg2-bin icoutils)" >&2; exit 1; }
done

sizes=(16 24 32 48 64 128 256)
pngs=()
for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png --output "kestrove-$size.png" kestrove.svg
  pngs+=("kestrove-$size.png")
done

# Windows draws the 256-pixel image from a PNG inside the icon; the smaller ones are
# kept as bitmaps, which every version of the icon loader reads.
small=("${pngs[@]:0:${#pngs[@]}-1}")
icotool --create --output kestrove.ico "${small[@]}" --raw "kestrove-256.png"

sha256sum kestrove.svg "${pngs[@]}" kestrove.ico >generated.sha256
