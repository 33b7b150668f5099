#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Takes a picture of the native window after a listing: kestrove.exe in emulation mode
# on the fixtures of tests/data/reports, in a Wine desktop of its own on a virtual X
# display (Wine then draws the window's frame itself, as Windows does), driven to a
# "Processes + Services" listing with process ids.
#
#   tests/ui/win32/screenshot.sh BUILD-FOLDER [PICTURE.png]
#
# BUILD-FOLDER is a Windows build (build-mingw) with kestrove.exe and the test tools
# built. Needs xvfb-run and ImageMagick's import (scripts/deps.sh installs both).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=$(cd "${1:?build folder}" && pwd)
picture=$(realpath -m "${2:-$build/kestrove-window.png}")
mode=${KESTROVE_SHOT_MODE:-2}
for f in "$build/wine-run" "$build/app/kestrove.exe" "$build/tests/ui/win32/kestrove_drive_window.exe"; do
  [ -e "$f" ] || { echo "missing: $f" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/tests/data/reports/processes.txt" "$root/tests/data/reports/services.txt" "$work/"

cat >"$work/shot.sh" <<SHOT
set -eu
cd "$work"
desktop="explorer /desktop=KestroveShot,900x560"
"$build/wine-run" \$desktop "$build/app/kestrove.exe" emulation >/dev/null 2>&1 &
"$build/wine-run" \$desktop "$build/tests/ui/win32/kestrove_drive_window.exe" $mode >/dev/null 2>&1
sleep 2
import -window root -crop 900x560+0+0 "$picture"
WINEPREFIX="$build/wineprefix" wineserver -k || true
SHOT
xvfb-run -a -s "-screen 0 900x560x24" bash "$work/shot.sh"
echo "$picture"
