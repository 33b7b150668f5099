#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Replays a large saved report in every listing mode and prints each mode's time and
# peak memory beside the processes mode's: 300,000 process lines (each with its
# version text, a third of them followed by a service line) and 50,000 services.
#   bench/compare_replay_modes.sh KESTROVE-CLI [ROUNDS]
# Times are the medians of ROUNDS (default 5) runs, user + system CPU, whole processes.
set -euo pipefail
cli=$(realpath "$1")
rounds=${2:-5}
processes=${KESTROVE_REPLAY_PROCESSES:-300000}
services=${KESTROVE_REPLAY_SERVICES:-50000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

awk -v n="$processes" -v s="$services" 'BEGIN {
  for (k = 0; k < s; k++) printf "Service number %d\r\n", k > "services.txt"
  for (i = 0; i < n; i++) {
    printf "C:\\Program Files\\Vendor %d\\app%d.exe (Vendor %d Corporation / Application number %d)\r\n", i % 500, i, i % 500, i > "processes.txt"
    if (i % 3 == 0) printf "-- Service number %d\r\n", (i * 7) % s > "processes.txt"
  }
}'

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure MODE: prints "seconds peak-kB" (medians)
measure() {
  local mode=$1 times=() peaks=() t m
  for _ in $(seq "$rounds"); do
    /usr/bin/time -f '%U %S %M' -o time.out "$cli" emulation --mode "$mode" --format plain >/dev/null 2>&1
    read -r user system peak <time.out
    times+=("$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')")
    peaks+=("$peak")
  done
  t=$(printf '%s\n' "${times[@]}" | median)
  m=$(printf '%s\n' "${peaks[@]}" | median)
  echo "$t $m"
}

read -r base base_peak < <(measure processes)
printf '%-14s %9s %8s %10s\n' mode seconds ratio 'peak MB'
for mode in simple processes services modules services-only; do
  if [ "$mode" = processes ]; then
    t=$base peak=$base_peak
  else
    read -r t peak < <(measure "$mode")
  fi
  awk -v m="$mode" -v t="$t" -v b="$base" -v p="$peak" 'BEGIN { printf "%-14s %9.2f %8.2f %10.1f\n", m, t, t / b, p / 1024 }'
done
