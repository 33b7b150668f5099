#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The manual pages render without a warning, kestrove-cli(1) describes exactly the
# options that --help lists (so that neither can drift from the other), and the
# pages carry the version the program reports.
#   manual-pages-test.sh KESTROVE_CLI PAGE...
set -euo pipefail
cli=$1
shift
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$("$cli" --version | sed -n 's/^Kestrove Version //p')
[ -n "$version" ] || fail "kestrove-cli --version gave no version"

for page in "$@"; do
  warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff failed on $page"
  [ -z "$warnings" ] || fail "$page renders with warnings:"$'\n'"$warnings"
  grep -q "^\.TH .* \"Kestrove $version\"" "$page" || fail "$page does not name Kestrove $version in its header"
done

cli_page=
for page in "$@"; do
  case $(basename "$page") in kestrove-cli.1) cli_page=$page ;; esac
done
[ -n "$cli_page" ] || { fail "no kestrove-cli.1 among the pages"; exit 1; }

# The options as --help lists them: every --word in it.
help_options=$("$cli" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[ -n "$help_options" ] || fail "kestrove-cli --help lists no option"

# The options the page describes: the tags of the entries in its OPTIONS section,
# which the renderer puts at the section's first indent.
rendered=$(groff -man -Tascii -P-cbou "$cli_page")
page_options=$(awk '/^[A-Z]/ { in_options = ($0 == "OPTIONS") } in_options && /^       --/ { print $1 }' \
  <<<"$rendered" | sort -u)
[ -n "$page_options" ] || fail "the page's OPTIONS section describes no option"

while read -r option; do
  [ -n "$option" ] && fail "$option is in --help but not described in $cli_page"
done < <(comm -23 <(echo "$help_options") <(echo "$page_options"))
while read -r option; do
  [ -n "$option" ] && fail "$cli_page describes $option, which --help does not list"
done < <(comm -13 <(echo "$help_options") <(echo "$page_options"))

# The sections a reader of a system tool looks for.
for section in "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" <<<"$rendered" || fail "$cli_page has no $section section"
done
grep -q 'NO_COLOR' <<<"$rendered" || fail "$cli_page does not mention NO_COLOR"

[ "$failures" -eq 0 ] && echo "manual pages: $(wc -l <<<"$help_options") options described, no warnings"
exit $((failures > 0))
