#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the live process walk of the Linux source against the floor of such a walk and
# the command line against ps, over the same processes, with 1,000 extra sleeping
# processes running, and checks the targets:
#   source, options 2+4+16 (owner, command line, version texts)  <= 1.15 x floor_walk
#   source, option 8 (modules)                   <= 1.15 x floor_walk --modules
#   kestrove-cli --mode processes --pid --command --format plain   <= 0.8 x ps -eo pid,ppid,user,args
# floor_walk (bench/floor_walk.c) reads the stat, the executable link, the cmdline and
# the status of each process once and prints a line: no walk that shows owners and
# command lines can do less. floor_walk --modules also counts each process's files
# mapped executable, through the maps file. The walk with options 2+4 (no version
# texts) is shown against the floor too, without a target: the version texts add the
# package database; so is the walk with the index read afresh (cold), as the first run
# after a change of the package database reads it.
# All figures are whole commands, run interleaved, as user + system CPU time (which a
# busy machine does not inflate as it does the elapsed time, shown after it).
# AS_USER=nobody runs the walks and the tools as that user, who sees the sleeping
# processes (the caller's) as another user's: the machine as an ordinary user sees it.
# The walks keep the dpkg index in the user's cache directory between runs, as the
# programs do: they get one of their own here (XDG_CACHE_HOME), made before the timing.
# Usage: [ROUNDS=7] [AS_USER=user] bench/compare_live_walk.sh [build directory]
set -euo pipefail

build=$(realpath "${1:-build}")
source=$build/bench/source_walk_tool
floor=$build/bench/floor_walk
cli=$build/app/kestrove-cli
for program in "$source" "$floor" "$cli"; do
  [ -x "$program" ] || { echo "missing $program (build the programs and the bench targets first)" >&2; exit 2; }
done
export LC_ALL=${LC_ALL:-C.UTF-8}
rounds=${ROUNDS:-7}
as=()
if [ -n "${AS_USER:-}" ]; then
  as=(setpriv --reuid="$AS_USER" --regid="$(id -g "$AS_USER")" --clear-groups)
  echo "== as $AS_USER"
fi
failed=0
cache=$(mktemp -d)
chmod 755 "$cache"
export XDG_CACHE_HOME=$cache/warm
mkdir -p "$XDG_CACHE_HOME"
if [ -n "${AS_USER:-}" ]; then
  chown "$AS_USER" "$XDG_CACHE_HOME"
fi
"${as[@]}" "$source" --options 22 >/dev/null 2>&1  # the kept index, made once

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

echo "== whole commands (medians of $rounds rounds, interleaved; user + system CPU time)"
declare -A cpu wall
commands=(floor floormodules ps source source24 sourcecold sourcemodules cli)
run() {
  case $1 in
    floor) "${as[@]}" "$floor" >/dev/null ;;
    floormodules) "${as[@]}" "$floor" --modules >/dev/null ;;
    ps) "${as[@]}" ps -eo pid,ppid,user,args >/dev/null ;;
    source) "${as[@]}" "$source" --options 22 >/dev/null 2>&1 ;;
    source24) "${as[@]}" "$source" --options 6 >/dev/null 2>&1 ;;
    sourcecold) env -u XDG_CACHE_HOME -u HOME "${as[@]}" "$source" --options 22 >/dev/null 2>&1 ;;
    sourcemodules) "${as[@]}" "$source" --options 8 >/dev/null 2>&1 ;;
    cli) "${as[@]}" "$cli" --mode processes --pid --command --format plain >/dev/null 2>&1 ;;
  esac
}
TIMEFORMAT='%3R %3U %3S'
for _ in $(seq "$rounds"); do
  for c in "${commands[@]}"; do
    read -r real user system < <({ time run "$c"; } 2>&1 >/dev/null)
    cpu[$c]+="$(awk -v u="$user" -v s="$system" 'BEGIN { print (u + s) * 1000 }') "
    wall[$c]+="$(awk -v r="$real" 'BEGIN { print r * 1000 }') "
  done
done
med() { tr ' ' '\n' <<<"$1" | grep . | sort -n | awk '{ a[NR] = $1 } END { printf "%.1f", a[int((NR + 1) / 2)] }'; }
elapsed() { printf '  %-56s elapsed %s ms\n' "" "$(med "${wall[$1]}")"; }
floor_cpu=$(med "${cpu[floor]}")
floor_modules_cpu=$(med "${cpu[floormodules]}")
ps_cpu=$(med "${cpu[ps]}")
printf '  %-56s %9.1f ms\n' "floor_walk" "$floor_cpu"
elapsed floor
printf '  %-56s %9.1f ms\n' "floor_walk --modules" "$floor_modules_cpu"
elapsed floormodules
printf '  %-56s %9.1f ms\n' "ps -eo pid,ppid,user,args" "$ps_cpu"
elapsed ps
check "source_walk_tool --options 22" "$(med "${cpu[source]}")" 1.15 floor "$floor_cpu"
elapsed source
show "source_walk_tool --options 6" "$(med "${cpu[source24]}")" floor "$floor_cpu"
show "source_walk_tool --options 22, cold" "$(med "${cpu[sourcecold]}")" floor "$floor_cpu"
check "source_walk_tool --options 8" "$(med "${cpu[sourcemodules]}")" 1.15 "floor --modules" "$floor_modules_cpu"
elapsed sourcemodules
check "kestrove-cli --mode processes --pid --command --format plain" "$(med "${cpu[cli]}")" 0.8 ps "$ps_cpu"
elapsed cli

exit $failed
