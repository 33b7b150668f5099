#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Windows zip as a user gets it: CPack makes it, it unpacks into one folder named
# after the version and the processor, that folder holds the two programs, the README,
# the licence and the metrics task and nothing else, and the unpacked kestrove-cli.exe
# runs (under Wine here) and replays a saved report.
#   windows-zip-test.sh BUILD CPACK SOURCE WINE-RUN VERSION ARCH
set -euo pipefail
build=$1 cpack=$2 source=$3 wine_run=$4 version=$5 arch=$6
work=$build/windows-zip-test
rm -rf "$work"
mkdir -p "$work/unpacked" "$work/run"

(cd "$build" && "$cpack" -G ZIP -B "$work/package" >"$work/cpack.log") || { cat "$work/cpack.log"; exit 1; }
name=kestrove-$version-windows-$arch
zip=$work/package/$name.zip
[ -f "$zip" ] || { echo "no $zip:"; ls -R "$work/package"; exit 1; }
(cd "$work/unpacked" && cmake -E tar xf "$zip")

contents=$(cd "$work/unpacked" && find . -type f | LC_ALL=C sort | tr '\n' ' ')
expected="./$name/LICENSE.txt ./$name/README.md ./$name/kestrove-cli.exe ./$name/kestrove-metrics.xml ./$name/kestrove.exe "
if [ "$contents" != "$expected" ]; then
  echo "zip holds: $contents"
  echo "expected:  $expected"
  exit 1
fi
# This build's programs, byte for byte, and the licence and README of the sources.
for exe in kestrove.exe kestrove-cli.exe; do
  cmp "$work/unpacked/$name/$exe" "$build/app/$exe"
done
cmp "$work/unpacked/$name/README.md" "$source/README.md"
cmp "$work/unpacked/$name/LICENSE.txt" "$source/LICENSE"
cmp "$work/unpacked/$name/kestrove-metrics.xml" "$build/packaging/windows/kestrove-metrics.xml"

# The unpacked command line, run from its own folder, replays the saved report; the
# firewall line above it comes from the machine.
cp "$source/tests/data/reports/processes.txt" "$source/tests/data/reports/services.txt" "$work/run/"
(cd "$work/run" && "$wine_run" "$work/unpacked/$name/kestrove-cli.exe" --emulation --mode services-only \
  --format plain >out.txt 2>err.txt)
tail -n +2 "$work/run/out.txt" | cmp - "$source/tests/data/cli/services-only.plain"
grep -qx 'Number of processes: n.a.' "$work/run/err.txt"
echo "zip $name.zip: $contents"
