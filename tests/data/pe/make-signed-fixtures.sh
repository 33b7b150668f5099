#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Makes the trust tests' fixtures in a build folder, from a PE file:
#   signed.exe    the file signed by osslsigncode with a self-signed code-signing
#                 certificate that openssl makes here ("Kestrove Test Signer")
#   tampered.exe  signed.exe with one byte of its first section changed after signing
#   unsigned.exe  the file as it is
# The key lives only while this runs: nothing signed with it is ever trusted.
#   make-signed-fixtures.sh OPENSSL OSSLSIGNCODE SOURCE.exe OUTPUT-FOLDER
set -eu
openssl=$1
osslsigncode=$2
source=$3
out=$4
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$openssl" req -x509 -newkey rsa:2048 -nodes -days 3650 -keyout "$work/key.pem" -out "$work/cert.pem" \
  -subj "/CN=Kestrove Test Signer/O=Kestrove Tests" \
  -addext "keyUsage=critical,digitalSignature" -addext "extendedKeyUsage=codeSigning" 2>/dev/null
rm -f "$work/signed.exe"
"$osslsigncode" sign -certs "$work/cert.pem" -key "$work/key.pem" -h sha256 -n "Kestrove trust test" \
  -in "$source" -out "$work/signed.exe" >/dev/null

# Unsigned little-endian integers of the file.
u16() { od -An -tu2 -j "$2" -N 2 "$1" | tr -d ' '; }
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
# The first section's data: past the PE header's optional header and the section
# table's first entry, whose raw data offset is 20 bytes in.
header=$(u32 "$work/signed.exe" 60)
optional=$(u16 "$work/signed.exe" $((header + 20)))
code=$(u32 "$work/signed.exe" $((header + 24 + optional + 20)))
cp "$work/signed.exe" "$work/tampered.exe"
byte=$(od -An -tu1 -j "$code" -N 1 "$work/tampered.exe" | tr -d ' ')
printf "$(printf '\\%03o' $((byte ^ 255)))" | dd of="$work/tampered.exe" bs=1 seek="$code" conv=notrunc status=none
cmp -s "$work/signed.exe" "$work/tampered.exe" && { echo "make-signed-fixtures.sh: no byte changed" >&2; exit 1; }

cp "$source" "$out/unsigned.exe"
cp "$work/signed.exe" "$out/signed.exe"
cp "$work/tampered.exe" "$out/tampered.exe"
