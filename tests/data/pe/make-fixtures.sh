#!/usr/bin/env bash
# Builds the small PE files the version resource tests read, from the resource scripts
# beside this script, with the MinGW-w64 tools. The outputs are checked in; run this
# again only after changing a script. Timestamps are left out so that the output does
# not change from one run to the next.
set -euo pipefail
cd "$(dirname "$0")"
windres=x86_64-w64-mingw32-windres
cc=x86_64-w64-mingw32-gcc-posix
ld=x86_64-w64-mingw32-ld
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# 64-bit images (PE32+) with a tiny entry point.
exe() { # name rc
  "$windres" -O coff "$2" "$work/$1.res.o"
  "$cc" -Os -s -nostdlib -Wl,--entry=entry -Wl,--no-insert-timestamp -o "$1" entry.c "$work/$1.res.o"
}
dll() { # name rc
  "$windres" -O coff "$2" "$work/$1.res.o"
  "$cc" -Os -s -shared -nostdlib -Wl,--entry=entry -Wl,--no-insert-timestamp -o "$1" entry.c "$work/$1.res.o"
}

exe english.exe english.rc
exe english-german.exe english-german.rc
exe german-british.exe german-british.rc
exe german-french.exe german-french.rc
exe french.exe french.rc
exe no-translation.exe no-translation.rc
exe no-version.exe no-version.rc
dll neutral.dll neutral.rc
"$cc" -Os -s -nostdlib -Wl,--entry=entry -Wl,--no-insert-timestamp -o plain.exe entry.c

# A 32-bit image (PE32) that holds only its resources.
"$windres" -F pe-i386 -O coff english.rc "$work/pe32.res.o"
"$ld" -m i386pe -T pe32.ld -s --no-insert-timestamp --entry=0 -o pe32.exe "$work/pe32.res.o"

# The fuzz target starts from the same files.
seeds=../../../fuzz/seeds/fuzz_pe_version
mkdir -p "$seeds"
cp ./*.exe ./*.dll "$seeds/"
