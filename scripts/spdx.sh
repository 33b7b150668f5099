#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Gives every source file of the repository the licence's SPDX line at its top, in
# the file's own comment syntax (after a "#!" line or an XML declaration).
#   scripts/spdx.sh          adds the line where it is missing, and names those files
#   scripts/spdx.sh --check  changes nothing; lists the files without the line and
#                            fails when there is one
set -euo pipefail
cd "$(dirname "$0")/.."
licence=GPL-2.0-or-later
tag="SPDX-License-Identifier: $licence"
check=false
[ "${1:-}" = --check ] && check=true

# The files under version control; a tree without git (an unpacked tarball) takes
# what is there, less the build folders.
list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z
  else
    find . -path ./.git -prune -o -path './build*' -prune -o -type f -printf '%P\0'
  fi
}

# The comment that carries the line in this file, or nothing for a file that is not
# source (data, fixtures, pictures).
comment_for() {
  case $1 in
    *.cpp | *.cc | *.c | *.h | *.hpp | *.rc) echo "// $tag" ;;
    *.ld) echo "/* $tag */" ;;
    CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.bash | *.py | *.desktop | packaging/completion/*)
      echo "# $tag" ;;
    *.[1-9] | *.[1-9].in) echo ".\\\" $tag" ;;
    *.svg | *.xml | *.qrc) echo "<!-- $tag -->" ;;
    *) [ "$(head -c 2 "$1" | tr '\0' ' ')" = '#!' ] && echo "# $tag" ;;
  esac
  return 0
}

missing=()
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  comment=$(comment_for "$file")
  [ -n "$comment" ] || continue
  head -n 5 "$file" | grep -qF "$tag" && continue
  missing+=("$file")
  $check && continue
  # Below a "#!" line or an XML declaration, which must stay first; else line 1.
  first=$(head -n 1 "$file")
  if [[ $first == '#!'* || $first == '<?xml'* ]]; then
    { printf '%s\n%s\n' "$first" "$comment"; tail -n +2 "$file"; } >"$file.spdx"
  else
    { printf '%s\n' "$comment"; cat "$file"; } >"$file.spdx"
  fi
  chmod --reference="$file" "$file.spdx"
  mv "$file.spdx" "$file"
done < <(list_files)

if [ ${#missing[@]} -gt 0 ]; then
  if $check; then
    printf 'no "%s" line at the top of:\n' "$tag" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
  fi
  printf 'added the SPDX line to %s\n' "${missing[@]}"
fi
