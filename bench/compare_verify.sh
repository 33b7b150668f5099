#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times kestrove-cli's check of every process's file (--verify) against the same
# listing without it, with 1,000 extra sleeping processes running, and checks the
# targets:
#   kestrove-cli --mode processes --verify, digests kept (warm)   <= 1.5 x without --verify
#   kestrove-cli --mode processes --verify, digests removed (cold) <= 3 x without --verify
# The listing without --verify keeps its package index in the cache directory, as every
# run does; in the cold runs the digests kept there (file-digests) are removed before
# each run, so each file is read whole again. Both listings with the whole cache
# directory removed (the package index read afresh as well, as at the first run after a
# change of the package database) are shown too, without a target.
# All figures are whole commands, run interleaved, as user + system CPU time (which a
# busy machine does not inflate as it does the elapsed time, shown after it). The cache
# directory is one of its own (XDG_CACHE_HOME), and what is removed before a run is
# removed outside its timing.
# Usage: [ROUNDS=7] bench/compare_verify.sh [build directory]
set -euo pipefail

build=$(realpath "${1:-build}")
cli=$build/app/kestrove-cli
[ -x "$cli" ] || { echo "missing $cli (build kestrove-cli first)" >&2; exit 2; }
export LC_ALL=${LC_ALL:-C.UTF-8}
rounds=${ROUNDS:-7}
failed=0
cache=$(mktemp -d)
export XDG_CACHE_HOME=$cache
digests=$cache/kestrove/file-digests

# check NAME VALUE LIMIT-FACTOR BASE-NAME BASE-VALUE
check() {
  local verdict
  verdict=$(awk -v v="$2" -v f="$3" -v b="$5" 'BEGIN { r = v / b; printf "%.2f x %s %s", r, (v <= f * b ? "<=" : ">"), f }')
  if awk -v v="$2" -v f="$3" -v b="$5" 'BEGIN { exit !(v <= f * b) }'; then
    printf '  %-56s %9.1f ms  %s (%s)  ok\n' "$1" "$2" "$verdict" "$4"
  else
    printf '  %-56s %9.1f ms  %s (%s)  MISSED\n' "$1" "$2" "$verdict" "$4"
    failed=1
  fi
}

# show NAME VALUE BASE-NAME BASE-VALUE: a ratio without a target.
show() {
  awk -v n="$1" -v v="$2" -v bn="$3" -v b="$4" 'BEGIN { printf "  %-56s %9.1f ms  %.2f x (%s)\n", n, v, v / b, bn }'
}

sleepers=()
cleanup() {
  [ ${#sleepers[@]} -eq 0 ] || kill "${sleepers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$cache"
}
trap cleanup EXIT
for _ in $(seq 1000); do
  sleep 3600 &
  sleepers+=($!)
done
sleep 1
"$cli" --mode processes --verify --format plain >/dev/null 2>&1  # the index and the digests, kept once

echo "== whole commands (medians of $rounds rounds, interleaved; user + system CPU time)"
declare -A cpu wall
commands=(plain verify verifycold plaincold verifyallcold)
# What a command needs removed before it runs (outside its timing).
prepare() {
  case $1 in
    verifycold) rm -f "$digests" ;;
    plaincold | verifyallcold) rm -rf "${cache:?}/kestrove" ;;
  esac
}
run() {
  case $1 in
    plain | plaincold) "$cli" --mode processes --format plain >/dev/null 2>&1 ;;
    verify | verifycold | verifyallcold) "$cli" --mode processes --verify --format plain >/dev/null 2>&1 ;;
  esac
}
TIMEFORMAT='%3R %3U %3S'
for _ in $(seq "$rounds"); do
  for c in "${commands[@]}"; do
    prepare "$c"
    read -r real user system < <({ time run "$c"; } 2>&1 >/dev/null)
    cpu[$c]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print (u + s) * 1000 }') "
    wall[$c]+="$(awk -v r="$real" 'BEGIN { print r * 1000 }') "
  done
done
med() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] }'; }
elapsed() { printf '  %-56s elapsed %s ms\n' "" "$(med "${wall[$1]}")"; }
plain_cpu=$(med "${cpu[plain]}")
plain_cold_cpu=$(med "${cpu[plaincold]}")
printf '  %-56s %9.1f ms\n' "kestrove-cli --mode processes" "$plain_cpu"
elapsed plain
check "kestrove-cli --mode processes --verify, warm" "$(med "${cpu[verify]}")" 1.5 "without --verify" "$plain_cpu"
elapsed verify
check "kestrove-cli --mode processes --verify, cold" "$(med "${cpu[verifycold]}")" 3 "without --verify" "$plain_cpu"
elapsed verifycold
printf '  %-56s %9.1f ms\n' "kestrove-cli --mode processes, no cache at all" "$plain_cold_cpu"
elapsed plaincold
show "kestrove-cli --mode processes --verify, no cache at all" "$(med "${cpu[verifyallcold]}")" \
  "without --verify, no cache" "$plain_cold_cpu"
elapsed verifyallcold

exit $failed
