#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the version texts from the package databases on this machine:
#   1. package_lookup_bench: the first lookup (reading the databases) and each further
#      file, next to `dpkg -S` of the same files in one run;
#   2. whole commands: the "Processes + Modules" listing of kestrove-cli with version
#      information against the same listing without it. Target:
#        listing with version information  <= 2.0 x  listing without
#    The databases cost the same whatever the listing, so the ratio depends on how much
#    there is to list: SLEEPERS=1000 times it again with that many extra sleeping
#    processes, as the live-walk benchmark does.
#    The program keeps the dpkg index in the user's cache directory (one of its own
#    here, made before the timing); the listing is also timed with no cache, reading
#    the databases afresh as the first run after a change of them does (shown, no
#    target).
# Usage: [ROUNDS=11] [SLEEPERS=0] bench/compare_version_info.sh [build directory]
set -euo pipefail

build=${1:-build}
bench=$build/bench/package_lookup_bench
cli=$build/app/kestrove-cli
for program in "$bench" "$cli"; do
  [ -x "$program" ] || { echo "missing $program (build it first)" >&2; exit 2; }
done
export LC_ALL=${LC_ALL:-C.UTF-8}
rounds=${ROUNDS:-11}
sleepers=${SLEEPERS:-0}

echo "== package lookups (medians of 5, real time)"
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$bench" --benchmark_format=csv --benchmark_out_format=csv --benchmark_out="$csv" >/dev/null 2>&1
# One line per benchmark: its median real time, and the counters it set.
awk -F, '
  $1 == "name" { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); header[i] = $i } next }
  /_median"/ {
    name = $1; gsub(/"|\/repeats:5\/real_time_median/, "", name)
    counters = ""
    for (i = 11; i <= NF; i++) if ($i != "") counters = counters sprintf("  %s=%g", header[i], $i)
    printf "  %-24s %10.3f %s%s\n", name, $3, $5, counters
  }' "$csv"
awk -F, '/BM_EachFurtherFile\/repeats:5\/real_time_median"/ { time = $3; unit = $5; files = $11 }
  END { if (files > 0) printf "  %-24s %10.3f %s per file\n", "each further file", time / files, unit }' "$csv"
echo "  (files: files asked about; owned: files a package was found for)"

# compare LABEL: the whole commands, interleaved; fails when the target is missed.
compare() {
  echo "== whole commands$1: kestrove-cli --mode modules (medians of $rounds rounds, interleaved)"
  local -A cpu=() wall=()
  local c real user system
  for _ in $(seq "$rounds"); do
    for c in off on cold; do
      read -r real user system < <({ time run "$c"; } 2>&1 >/dev/null)
      cpu[$c]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print (u + s) * 1000 }') "
      wall[$c]+="$(awk -v r="$real" 'BEGIN { print r * 1000 }') "
    done
  done
  local off_wall on_wall off_cpu on_cpu cold_wall cold_cpu
  off_wall=$(med "${wall[off]}")
  on_wall=$(med "${wall[on]}")
  off_cpu=$(med "${cpu[off]}")
  on_cpu=$(med "${cpu[on]}")
  cold_wall=$(med "${wall[cold]}")
  cold_cpu=$(med "${cpu[cold]}")
  printf '  %-32s elapsed %8.1f ms  cpu (user + system) %8.1f ms\n' "without version information" "$off_wall" "$off_cpu"
  printf '  %-32s elapsed %8.1f ms  cpu (user + system) %8.1f ms\n' "with version information" "$on_wall" "$on_cpu"
  printf '  %-32s elapsed %8.1f ms  cpu (user + system) %8.1f ms\n' "the same, no kept index" "$cold_wall" "$cold_cpu"
  awk -v on="$cold_wall" -v off="$off_wall" -v onc="$cold_cpu" -v offc="$off_cpu" 'BEGIN {
    printf "  no kept index / without: elapsed %.2f, cpu %.2f (no target)\n", on / off, onc / offc }'
  awk -v on="$on_wall" -v off="$off_wall" -v onc="$on_cpu" -v offc="$off_cpu" 'BEGIN {
    printf "  with / without: elapsed %.2f, cpu %.2f (target <= 2.0)  %s\n", on / off, onc / offc,
      (on <= 2 * off ? "ok" : "MISSED") }'
  awk -v on="$on_wall" -v off="$off_wall" 'BEGIN { exit !(on <= 2 * off) }'
}

TIMEFORMAT='%3R %3U %3S'
run() {
  case $1 in
    off) "$cli" --mode modules --format plain --no-version-info >/dev/null 2>&1 ;;
    on) "$cli" --mode modules --format plain >/dev/null 2>&1 ;;
    cold) env -u XDG_CACHE_HOME -u HOME "$cli" --mode modules --format plain >/dev/null 2>&1 ;;
  esac
}
med() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] }'; }

failed=0
XDG_CACHE_HOME=$(mktemp -d)
export XDG_CACHE_HOME
trap 'rm -f "$csv"; rm -rf "$XDG_CACHE_HOME"' EXIT
"$cli" --mode modules --format plain >/dev/null 2>&1  # the kept index, made once
compare "" || failed=1
if [ "$sleepers" -gt 0 ]; then
  pids=()
  trap 'rm -f "$csv"; rm -rf "$XDG_CACHE_HOME"; [ ${#pids[@]} -eq 0 ] || kill "${pids[@]}" 2>/dev/null || true' EXIT
  for _ in $(seq "$sleepers"); do
    sleep 3600 &
    pids+=($!)
  done
  sleep 1
  compare " with $sleepers sleeping processes more" || failed=1
fi
exit $failed
