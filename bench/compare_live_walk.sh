#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the live process walk against the standard tools, and against the floor of
# such a walk, over the same processes, with 1,000 extra sleeping processes running,
# and checks the targets:
#   Toolhelp walk, options 2+4+16   <= 1.0 x  ps -eo pid,ppid,user,args
#   PSAPI walk, options 2+4+16      <= 2.0 x  ps -eo pid,ppid,user,args
#   walk with modules (option 8)    <= 1.5 x  cat /proc/[0-9]*/maps > /dev/null  (not as AS_USER)
#   Toolhelp walk, options 2+4+16   <= 1.3 x  floor_walk
#   PSAPI walk, options 2+4+16      <= 1.6 x  floor_walk
#   Linux source, options 2+4+16    <= 1.15 x floor_walk            (whole commands)
#   Linux source, option 8          <= 1.15 x floor_walk --modules  (whole commands)
# floor_walk (bench/floor_walk.c) reads the stat, the executable link, the cmdline and
# the status of each process once and prints a line: no walk that shows owners and
# command lines can do less. The walks with options 2+4 (no version texts) are shown
# against it too, without a target: the version texts add the package database.
# floor_walk --modules also counts each process's files mapped executable, through the
# maps file: the least a walk can do that must know how many modules a process has, as
# the PSAPI walk must (its first module call reports the size of the whole list). The
# PSAPI walk is shown against it too, without a target.
# source_walk_tool walks through the Linux snapshot source (sources/linux) instead of the
# engine over the Win32 imitation, with the same option bits; a whole listing of the
# source also checks the firewall, which the engine's walks do not.
# Two measurements, both side by side in one run: the benchmark (the walk in process
# against the tools as commands) and whole commands (walk_tool and source_walk_tool
# against the tools).
# AS_USER=nobody runs the walks and the tools as that user, who sees the sleeping
# processes (the caller's) as another user's: the machine as an ordinary user sees it.
# The walks keep the dpkg index in the user's cache directory between runs, as the
# programs do: each gets one of its own here (XDG_CACHE_HOME), made before the timing.
# The walk with version texts is also timed with the index read afresh every run
# (cold), as the first run after a change of the package database reads it.
# Usage: [ROUNDS=7] [AS_USER=user] bench/compare_live_walk.sh [build directory]
set -euo pipefail

build=$(realpath "${1:-build}")
bench=$build/bench/live_walk_bench
tool=$build/bench/walk_tool
source=$build/bench/source_walk_tool
floor=$build/bench/floor_walk
for program in "$bench" "$tool" "$source" "$floor"; do
  [ -x "$program" ] || { echo "missing $program (build the bench targets first)" >&2; exit 2; }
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
"${as[@]}" "$tool" --toolhelp --options 22 >/dev/null  # the kept index, made once
"${as[@]}" "$source" --options 22 >/dev/null 2>&1  # (the same file: the same index)

# check NAME VALUE LIMIT-FACTOR BASE-NAME BASE-VALUE
check() {
  local verdict
  verdict=$(awk -v v="$2" -v f="$3" -v b="$5" 'BEGIN { r = v / b; printf "%.2f x %s %s", r, (v <= f * b ? "<=" : ">"), f }')
  if awk -v v="$2" -v f="$3" -v b="$5" 'BEGIN { exit !(v <= f * b) }'; then
    printf '  %-44s %9.1f ms  %s (%s)  ok\n' "$1" "$2" "$verdict" "$4"
  else
    printf '  %-44s %9.1f ms  %s (%s)  MISSED\n' "$1" "$2" "$verdict" "$4"
    failed=1
  fi
}

# show NAME VALUE BASE-NAME BASE-VALUE: a ratio without a target.
show() {
  awk -v n="$1" -v v="$2" -v bn="$3" -v b="$4" 'BEGIN { printf "  %-44s %9.1f ms  %.2f x (%s)\n", n, v, v / b, bn }'
}

# check_modules NAME VALUE CAT-VALUE: the modules walk against cat of every maps file.
# Another user's maps are refused to cat at once, and to the walk: the target means
# something only where every maps file can be read, so as AS_USER it is only shown.
check_modules() {
  if [ -z "${AS_USER:-}" ]; then
    check "$1" "$2" 1.5 cat "$3"
  else
    show "$1" "$2" cat "$3"
  fi
}

echo "== benchmark (medians of 5, real time)"
csv=$(mktemp)
chmod 666 "$csv"
trap 'rm -f "$csv"; rm -rf "$cache"' EXIT
"${as[@]}" "$bench" --benchmark_format=csv --benchmark_out_format=csv --benchmark_out="$csv" >/dev/null 2>&1
median() { awk -F, -v n="\"$1/repeats:5/real_time_median\"" '$1 == n { print $3 }' "$csv"; }
ps_ms=$(median BM_Ps)
cat_ms=$(median BM_CatMaps)
printf '  %-44s %9.1f ms\n' "ps -eo pid,ppid,user,args" "$ps_ms" "cat /proc/[0-9]*/maps" "$cat_ms"
check "Toolhelp walk, options 2+4+16" "$(median BM_ToolhelpWalkOwnerCommandLineVersion)" 1.0 ps "$ps_ms"
check "PSAPI walk, options 2+4+16" "$(median BM_PsapiWalkOwnerCommandLineVersion)" 2.0 ps "$ps_ms"
check_modules "Toolhelp walk, option 8" "$(median BM_ToolhelpWalkModules)" "$cat_ms"
printf '  %-44s %9.1f ms  (no target)\n' "PSAPI walk, option 8" "$(median BM_PsapiWalkModules)"

echo "== whole commands (medians of $rounds rounds, interleaved; user + system CPU time,"
echo "   which a busy machine does not inflate as it does the elapsed time, shown after it)"
sleepers=()
cleanup() {
  [ ${#sleepers[@]} -eq 0 ] || kill "${sleepers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$csv"
  rm -rf "$cache"
}
trap cleanup EXIT
for _ in $(seq 1000); do
  sleep 3600 &
  sleepers+=($!)
done
sleep 1

declare -A cpu wall
commands=(floor floormodules ps toolhelp psapi toolhelp24 psapi24 toolhelpcold cat modules source source24 sourcemodules)
run() {
  case $1 in
    floor) "${as[@]}" "$floor" >/dev/null ;;
    floormodules) "${as[@]}" "$floor" --modules >/dev/null ;;
    ps) "${as[@]}" ps -eo pid,ppid,user,args >/dev/null ;;
    toolhelp) "${as[@]}" "$tool" --toolhelp --options 22 >/dev/null ;;
    psapi) "${as[@]}" "$tool" --psapi --options 22 >/dev/null ;;
    toolhelp24) "${as[@]}" "$tool" --toolhelp --options 6 >/dev/null ;;
    psapi24) "${as[@]}" "$tool" --psapi --options 6 >/dev/null ;;
    toolhelpcold) env -u XDG_CACHE_HOME -u HOME "${as[@]}" "$tool" --toolhelp --options 22 >/dev/null ;;
    cat) "${as[@]}" sh -c 'cat /proc/[0-9]*/maps >/dev/null 2>&1; true' ;;
    modules) "${as[@]}" "$tool" --toolhelp --options 8 >/dev/null ;;
    source) "${as[@]}" "$source" --options 22 >/dev/null 2>&1 ;;
    source24) "${as[@]}" "$source" --options 6 >/dev/null 2>&1 ;;
    sourcemodules) "${as[@]}" "$source" --options 8 >/dev/null 2>&1 ;;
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
floor_cpu=$(med "${cpu[floor]}")
ps_cpu=$(med "${cpu[ps]}")
cat_cpu=$(med "${cpu[cat]}")
printf '  %-44s %9.1f ms  (elapsed %s ms)\n' "floor_walk" "$floor_cpu" "$(med "${wall[floor]}")"
floor_modules_cpu=$(med "${cpu[floormodules]}")
show "floor_walk --modules" "$floor_modules_cpu" floor "$floor_cpu"
printf '  %-44s %9.1f ms  (elapsed %s ms)\n' "ps -eo pid,ppid,user,args" "$ps_cpu" "$(med "${wall[ps]}")"
printf '  %-44s %9.1f ms  (elapsed %s ms)\n' "cat /proc/[0-9]*/maps" "$cat_cpu" "$(med "${wall[cat]}")"
check "walk_tool --toolhelp --options 22" "$(med "${cpu[toolhelp]}")" 1.0 ps "$ps_cpu"
check "" "$(med "${cpu[toolhelp]}")" 1.3 floor "$floor_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[toolhelp]}")"
check "walk_tool --psapi --options 22" "$(med "${cpu[psapi]}")" 2.0 ps "$ps_cpu"
check "" "$(med "${cpu[psapi]}")" 1.6 floor "$floor_cpu"
show "" "$(med "${cpu[psapi]}")" "floor_walk --modules" "$floor_modules_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[psapi]}")"
show "walk_tool --toolhelp --options 6" "$(med "${cpu[toolhelp24]}")" floor "$floor_cpu"
show "walk_tool --psapi --options 6" "$(med "${cpu[psapi24]}")" floor "$floor_cpu"
show "walk_tool --toolhelp --options 22, cold" "$(med "${cpu[toolhelpcold]}")" floor "$floor_cpu"
check_modules "walk_tool --toolhelp --options 8" "$(med "${cpu[modules]}")" "$cat_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[modules]}")"
echo "== the Linux source (whole commands, as above)"
check "source_walk_tool --options 22" "$(med "${cpu[source]}")" 1.15 floor "$floor_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[source]}")"
show "source_walk_tool --options 6" "$(med "${cpu[source24]}")" floor "$floor_cpu"
check "source_walk_tool --options 8" "$(med "${cpu[sourcemodules]}")" 1.15 "floor --modules" "$floor_modules_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[sourcemodules]}")"

exit $failed
