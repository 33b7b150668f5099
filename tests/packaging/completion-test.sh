#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The bash completion of kestrove-cli, with bash-completion loaded and without it:
# options, the values of the options that take one, file names for --signatures, and
# that it offers exactly the options and values the program itself takes.
#   completion-test.sh KESTROVE_CLI COMPLETION_SCRIPT WORK_DIR
set -o pipefail
cli=$(realpath "$1")
script=$(realpath "$2")
work=$3
export LC_ALL=C.UTF-8
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$work"
mkdir -p "$work/sigdir"
touch "$work/sig-one.tsv" "$work/sig-two.tsv" "$work/other.txt"
cd "$work"

# What the completion offers for a command line whose last word is being completed,
# sorted, one line.
offers() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _kestrove_cli
  printf '%s\n' "${COMPREPLY[@]}" | sed 's|/$||' | sort -u | paste -sd ' '
}

# The words of a command line ("=" stands apart, as bash splits "--mode=s") | offers
cases=(
  "kestrove-cli --mo|--mode"
  "kestrove-cli --hide-s|--hide-system"
  "kestrove-cli --pid --vers|--version"
  "kestrove-cli --pid --ver|--verify --version"
  "kestrove-cli --signatures sig-one.tsv --sig|--signatures"
  "kestrove-cli --mode s|services services-only simple"
  "kestrove-cli --mode = s|services services-only simple"
  "kestrove-cli --backend =|procfs"
  "kestrove-cli --format h|html"
  "kestrove-cli --backend p|procfs"
  "kestrove-cli --repeat |"
  "kestrove-cli --interval = |"
  "kestrove-cli emu|emulation"
  "kestrove-cli --signatures sig|sig-one.tsv sig-two.tsv sigdir"
  "kestrove-cli --signatures = sig-t|sig-two.tsv"
  "kestrove-cli --comp|--compare"
  "kestrove-cli --compare sig-o|sig-one.tsv"
  "kestrove-cli --compare sig-one.tsv sig-t|sig-two.tsv"
  "kestrove-cli --compare sig-one.tsv --fo|--format"
)

help=$("$cli" --help)
help_options=$(grep -oE -- '--[a-z][a-z-]*' <<<"$help" | sort -u | paste -sd ' ')

# The values the program takes for an option, among the words its --help gives for
# that option (the option's line and the lines that continue it).
help_values() {
  local option=$1 word
  awk -v option="$option" '
    $1 == option { inside = 1; sub(/^ *[^ ]+ +[^ ]+/, ""); print; next }
    inside && match($0, /^ +/) && RLENGTH >= 20 { print; next }
    { inside = 0 }' <<<"$help" | grep -oE '[a-z][a-z-]*' | sort -u |
    while read -r word; do
      "$cli" "$option" "$word" --help >/dev/null 2>&1 && echo "$word"
    done | paste -sd ' '
}

run_cases() {
  local setting=$1 entry words expected actual option
  for entry in "${cases[@]}"; do
    read -ra words <<<"${entry%%|*}"
    [[ ${entry%%|*} == *" " ]] && words+=("")
    expected=${entry#*|}
    actual=$(offers "${words[@]}")
    [ "$actual" = "$expected" ] || fail "$setting: '${entry%%|*}' offers '$actual', not '$expected'"
  done

  actual=$(offers kestrove-cli --)
  [ "$actual" = "$help_options" ] ||
    fail "$setting: options offered and options in --help differ:"$'\n'"  offered: $actual"$'\n'"  --help:  $help_options"
  for option in --mode --backend --format; do
    expected=$(help_values "$option")
    [ -n "$expected" ] || fail "no value of $option found in --help"
    actual=$(offers kestrove-cli "$option" "")
    [ "$actual" = "$expected" ] ||
      fail "$setting: $option values offered '$actual', the program takes '$expected' of those in --help"
  done
}

# Without bash-completion: the script alone.
(
  # shellcheck source=/dev/null
  source "$script"
  complete -p kestrove-cli >/dev/null || fail "the script does not register a completion for kestrove-cli"
  run_cases "without bash-completion"
  exit $((failures > 0))
) || failures=$((failures + 1))

# With bash-completion, as in an interactive shell of a Debian system.
if [ -r /usr/share/bash-completion/bash_completion ]; then
  (
    # shellcheck source=/dev/null
    source /usr/share/bash-completion/bash_completion
    # shellcheck source=/dev/null
    source "$script"
    run_cases "with bash-completion"
    exit $((failures > 0))
  ) || failures=$((failures + 1))
else
  fail "bash-completion is not installed (scripts/deps.sh --test installs it)"
fi

[ "$failures" -eq 0 ] && echo "bash completion: ${#cases[@]} cases and the options and values of --help, with and without bash-completion"
exit $((failures > 0))
