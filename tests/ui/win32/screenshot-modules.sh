#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes a picture of the native window on a "Processes + Modules" report in all six
# report colours (tools/ShowModulesListing.cpp writes it: the emulation input has no
# modules and Wine runs no security software), in a Wine desktop of its own on a
# virtual X display, after driving the window to that mode and listing, as
# screenshot.sh does for an emulated listing.
#
#   tests/ui/win32/screenshot-modules.sh BUILD-FOLDER [PICTURE.png]
#
# BUILD-FOLDER is a Windows build (build-mingw) with the test tools built. Needs
# xvfb-run and ImageMagick's import (scripts/deps.sh installs both).
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
picture=$(realpath -m "${2:-$build/kestrove-modules.png}")
tools=$build/tests/ui/win32
for f in "$build/wine-run" "$tools/kestrove_show_modules_listing.exe" "$tools/kestrove_drive_window.exe"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/shot.sh" <<SHOT
set -eu
cd "$work"
desktop="explorer /desktop=KestroveShot,900x560"
"$build/wine-run" \$desktop "$tools/kestrove_show_modules_listing.exe" >/dev/null 2>&1 &
"$build/wine-run" \$desktop "$tools/kestrove_drive_window.exe" 3 >/dev/null 2>&1
sleep 2
import -window root -crop 900x560+0+0 "$picture"
WINEPREFIX="$build/wineprefix" wineserver -k || true
SHOT
xvfb-run -a -s "-screen 0 900x560x24" bash "$work/shot.sh"
echo "$picture"
