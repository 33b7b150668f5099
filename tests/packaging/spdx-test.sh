#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The SPDX script on a small repository: the line goes where each kind of file can
# carry it (never above a "#!" line or an XML declaration), data files stay as they
# are, a second run changes nothing, and --check fails exactly while a file lacks it.
#   spdx-test.sh SCRIPT WORK_DIR
set -euo pipefail
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/scripts" "$work/src" "$work/data" "$work/man" "$work/packaging/completion"
cp "$script" "$work/scripts/spdx.sh"
cd "$work"
git init -q .
tag="SPDX-License-Identifier: GPL-2.0-or-later"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

printf '#include <cstdio>\n' >src/a.cpp
printf '#!/bin/sh\necho hi\n' >src/run
printf '<?xml version="1.0"?>\n<svg/>\n' >src/icon.svg
printf '.TH X 1\n' >man/x.1.in
printf 'project(x)\n' >CMakeLists.txt
printf 'complete -F _x x\n' >packaging/completion/x
printf 'SECTIONS { }\n' >src/image.ld
printf 'smss.exe\n' >data/processes.txt
printf '{"a": 1}\n' >data/fixture.json
printf '// %s\nint x;\n' "$tag" >src/done.h
chmod +x src/run
git add -A

if scripts/spdx.sh --check 2>check.err; then fail "--check passed with files lacking the line"; fi
grep -q 'src/a.cpp' check.err || fail "--check did not name src/a.cpp"
grep -q 'src/done.h' check.err && fail "--check named a file that has the line"
git diff --quiet || fail "--check changed files"

scripts/spdx.sh >/dev/null

# file | its expected first lines (\n between them)
cases=(
  "src/a.cpp|// $tag\n#include <cstdio>"
  "src/run|#!/bin/sh\n# $tag\necho hi"
  "src/icon.svg|<?xml version=\"1.0\"?>\n<!-- $tag -->\n<svg/>"
  "man/x.1.in|.\\\\\" $tag\n.TH X 1"
  "CMakeLists.txt|# $tag\nproject(x)"
  "packaging/completion/x|# $tag\ncomplete -F _x x"
  "src/image.ld|/* $tag */\nSECTIONS { }"
  "data/processes.txt|smss.exe"
  "data/fixture.json|{\"a\": 1}"
  "src/done.h|// $tag\nint x;"
)
for entry in "${cases[@]}"; do
  file=${entry%%|*}
  expected=$(printf "${entry#*|}")
  actual=$(cat "$file")
  [ "$actual" = "$expected" ] || fail "$file reads"$'\n'"$actual"$'\n'"instead of"$'\n'"$expected"
done
[ -x src/run ] || fail "src/run lost its execute bit"

git add -A
git -c user.name=test -c user.email=test@localhost commit -qm first
scripts/spdx.sh >/dev/null
git diff --quiet || fail "a second run changed files: $(git diff --stat)"
scripts/spdx.sh --check || fail "--check failed after the lines were added"

[ "$failures" -eq 0 ] && echo "spdx script: all cases pass"
exit $((failures > 0))
