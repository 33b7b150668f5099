#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# A UTF-8 XML file as Windows tools write it: UTF-16 (little-endian, with its byte
# order mark), CR LF line ends, and a declaration that says so.
#   utf16.sh INPUT OUTPUT
set -eu
{ printf '\357\273\277'; sed -e '1s/encoding="UTF-8"/encoding="UTF-16"/' -e 's/$/\r/' "$1"; } |
  iconv -f UTF-8 -t UTF-16LE >"$2.tmp"
mv "$2.tmp" "$2"
