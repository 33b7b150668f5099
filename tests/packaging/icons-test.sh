#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The checked-in icons are the ones make-icons.sh renders from the SVG as it stands
# (an SVG edited without running the script, or a PNG touched by hand, fails here),
# each PNG is the size its name says, and kestrove.ico holds every size.
#   icons-test.sh ICON_DIR SIZE...
set -euo pipefail
cd "$1"
shift
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sha256sum --check --quiet generated.sha256 ||
  fail "the icons differ from what make-icons.sh made from kestrove.svg; run ui/icons/make-icons.sh"

for size in "$@"; do
  file --brief "kestrove-$size.png" | grep -q "^PNG image data, $size x $size," ||
    fail "kestrove-$size.png is $(file --brief "kestrove-$size.png")"
done

# The icon directory: a 6-byte header (0, type 1, count), then 16 bytes per image
# starting with its width and height, where 0 stands for 256.
read -r reserved type count < <(od -An -tu2 -N6 --endian=little kestrove.ico)
[ "$reserved" -eq 0 ] && [ "$type" -eq 1 ] || fail "kestrove.ico is no icon file"
held=()
for ((i = 0; i < count; i++)); do
  read -r width height < <(od -An -tu1 -j $((6 + 16 * i)) -N2 kestrove.ico)
  [ "$width" -eq "$height" ] || fail "kestrove.ico image $i is ${width}x$height"
  held+=($((width == 0 ? 256 : width)))
done
[ "$(printf '%s\n' "${held[@]}" | sort -n | paste -sd ' ')" = "$(printf '%s\n' "$@" | sort -n | paste -sd ' ')" ] ||
  fail "kestrove.ico holds the sizes ${held[*]}, not $*"

[ "$failures" -eq 0 ] && echo "icons: $# sizes, made from the SVG as it stands"
exit $((failures > 0))
