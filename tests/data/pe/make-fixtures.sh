#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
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
# And from a bare version block, cut out of one image along its resource directory.
python3 - "$seeds/english-german.block" <<'PY'
import struct, sys
f = open("english-german.exe", "rb").read()
nt = struct.unpack_from("<I", f, 0x3C)[0]
opt = nt + 24
plus = struct.unpack_from("<H", f, opt)[0] == 0x20B
rva = struct.unpack_from("<I", f, opt + (112 if plus else 96) + 16)[0]
table = opt + struct.unpack_from("<H", f, nt + 20)[0]
for i in range(struct.unpack_from("<H", f, nt + 6)[0]):
    va, size, raw = struct.unpack_from("<III", f, table + 40 * i + 12)
    if va <= rva < va + size:
        delta = raw - va
d = rva + delta
name = d + (struct.unpack_from("<I", f, d + 20)[0] & 0x7FFFFFFF)
language = d + (struct.unpack_from("<I", f, name + 20)[0] & 0x7FFFFFFF)
entry = d + struct.unpack_from("<I", f, language + 20)[0]
data, size = struct.unpack_from("<II", f, entry)
open(sys.argv[1], "wb").write(f[data + delta:data + delta + size])
PY
