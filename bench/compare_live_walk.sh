#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Times the live process walk against the standard tools over the same processes, with
# 1,000 extra sleeping processes running, and checks the targets:
#   Toolhelp walk, options 2+4+16   <= 1.0 x  ps -eo pid,ppid,user,args
#   PSAPI walk, options 2+4+16      <= 2.0 x  ps -eo pid,ppid,user,args
#   walk with modules (option 8)    <= 1.5 x  cat /proc/[0-9]*/maps > /dev/null
# Two measurements, both side by side in one run: the benchmark (the walk in process
# against the tools as commands) and whole commands (walk_tool against the tools).
# Usage: bench/compare_live_walk.sh [build directory]   (default: build)
set -euo pipefail

build=${1:-build}
bench=$build/bench/live_walk_bench
tool=$build/bench/walk_tool
for program in "$bench" "$tool"; do
  [ -x "$program" ] || { echo "missing $program (build the bench targets first)" >&2; exit 2; }
done
export LC_ALL=${LC_ALL:-C.UTF-8}
rounds=${ROUNDS:-7}
failed=0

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

echo "== benchmark (medians of 5, real time)"
csv=$(mktemp)
trap 'rm -f "$csv"' EXIT
"$bench" --benchmark_format=csv --benchmark_out_format=csv --benchmark_out="$csv" >/dev/null 2>&1
median() { awk -F, -v n="\"$1/repeats:5/real_time_median\"" '$1 == n { print $3 }' "$csv"; }
ps_ms=$(median BM_Ps)
cat_ms=$(median BM_CatMaps)
printf '  %-44s %9.1f ms\n' "ps -eo pid,ppid,user,args" "$ps_ms" "cat /proc/[0-9]*/maps" "$cat_ms"
check "Toolhelp walk, options 2+4+16" "$(median BM_ToolhelpWalkOwnerCommandLineVersion)" 1.0 ps "$ps_ms"
check "PSAPI walk, options 2+4+16" "$(median BM_PsapiWalkOwnerCommandLineVersion)" 2.0 ps "$ps_ms"
check "Toolhelp walk, option 8" "$(median BM_ToolhelpWalkModules)" 1.5 cat "$cat_ms"
printf '  %-44s %9.1f ms  (no target)\n' "PSAPI walk, option 8" "$(median BM_PsapiWalkModules)"

echo "== whole commands (medians of $rounds rounds, interleaved; user + system CPU time,"
echo "   which a busy machine does not inflate as it does the elapsed time, shown after it)"
sleepers=()
cleanup() {
  [ ${#sleepers[@]} -eq 0 ] || kill "${sleepers[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -f "$csv"
}
trap cleanup EXIT
for _ in $(seq 1000); do
  sleep 3600 &
  sleepers+=($!)
done
sleep 1

declare -A cpu wall
commands=(ps toolhelp psapi cat modules)
run() {
  case $1 in
    ps) ps -eo pid,ppid,user,args >/dev/null ;;
    toolhelp) "$tool" --toolhelp --options 22 >/dev/null ;;
    psapi) "$tool" --psapi --options 22 >/dev/null ;;
    cat) sh -c 'cat /proc/[0-9]*/maps >/dev/null 2>&1; true' ;;
    modules) "$tool" --toolhelp --options 8 >/dev/null ;;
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
ps_cpu=$(med "${cpu[ps]}")
cat_cpu=$(med "${cpu[cat]}")
printf '  %-44s %9.1f ms  (elapsed %s ms)\n' "ps -eo pid,ppid,user,args" "$ps_cpu" "$(med "${wall[ps]}")"
printf '  %-44s %9.1f ms  (elapsed %s ms)\n' "cat /proc/[0-9]*/maps" "$cat_cpu" "$(med "${wall[cat]}")"
check "walk_tool --toolhelp --options 22" "$(med "${cpu[toolhelp]}")" 1.0 ps "$ps_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[toolhelp]}")"
check "walk_tool --psapi --options 22" "$(med "${cpu[psapi]}")" 2.0 ps "$ps_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[psapi]}")"
check "walk_tool --toolhelp --options 8" "$(med "${cpu[modules]}")" 1.5 cat "$cat_cpu"
printf '  %-44s elapsed %s ms\n' "" "$(med "${wall[modules]}")"

exit $failed
