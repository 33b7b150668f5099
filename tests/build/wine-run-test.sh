#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The Wine runner of the Windows builds, made from its template with a stand-in for
# Wine: a start that Wine could not make, and a run in which Wine itself crashed, are
# tried again (a failed start's message kept out of the program's output) and noted;
# the program's own output (bytes of every value, no closing newline), standard error
# and exit status, its own abort included, pass through whole; three failures in a
# row end as Wine ended them; no file of a run is left behind.
#   wine-run-test.sh TEMPLATE WORK_DIR
set -euo pipefail
template=$1
work=$2
rm -rf "$work"
mkdir -p "$work/prefix" "$work/tmp"
touch "$work/prefix/.kestrove-ready"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in fails to start the program on its first $FAILS calls, as Wine does,
# crashes on the ones after them up to $CRASHES more (with $SIGNAL, SEGV unless said,
# once it printed "partial"), and otherwise plays the program: $OUTPUT on standard
# output, "err" on standard error, $STATUS as its exit status.
cat >"$work/wine" <<'STANDIN'
#!/bin/sh
[ "$1" = wineboot ] && exit 0
calls=$(cat "$COUNT" 2>/dev/null || echo 0)
calls=$((calls + 1))
echo "$calls" >"$COUNT"
if [ "$calls" -le "${FAILS:-0}" ]; then
  printf 'Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n\n'
  exit 1
fi
if [ "$calls" -le $((${FAILS:-0} + ${CRASHES:-0})) ]; then
  echo partial
  kill -s "${SIGNAL:-SEGV}" $$
fi
printf "$OUTPUT"
echo err >&2
exit "${STATUS:-0}"
STANDIN
# A server is always running: the runner starts none.
printf '#!/bin/sh\nexit 1\n' >"$work/wineserver"
chmod +x "$work/wine" "$work/wineserver"
sed -e "s|@KESTROVE_WINE_PREFIX@|$work/prefix|" -e "s|@KESTROVE_WINE@|$work/wine|" \
  -e "s|@KESTROVE_WINESERVER@|$work/wineserver|" "$template" >"$work/wine-run"
chmod +x "$work/wine-run"
export COUNT=$work/count TMPDIR=$work/tmp

# failed starts | crashes | signal | output (printf format) | status | expected status |
# expected runs | expected output (printf format)
started='Application could not be started, or no application associated with the specified file.\nShellExecuteEx failed: Internal error.\n\n'
cases=(
  "0|0||one\ntwo\n|0|0|1|one\ntwo\n"
  "0|0||A\000B\377 no newline|7|7|1|A\000B\377 no newline"
  "0|0|||3|3|1|"
  "1|0||ran\n|0|0|2|ran\n"
  "2|0||ran\n|5|5|3|ran\n"
  "3|0||ran\n|0|1|3|$started"
  "0|0||Application could not be started by the program itself\n|1|1|1|Application could not be started by the program itself\n"
  "0|0||Application|1|1|1|Application"
  "0|1||ran\n|0|0|2|partial\nran\n"
  "1|1|BUS|ran\n|0|0|3|partial\nran\n"
  "0|3||ran\n|0|139|3|partial\npartial\npartial\n"
  "0|1|ABRT|ran\n|0|134|1|partial\n"
)
for case in "${cases[@]}"; do
  IFS='|' read -r fails crashes signal output status want_status want_runs want_output <<<"$case"
  what="starts failed $fails, crashes $crashes${signal:+ ($signal)}, status $status"
  rm -f "$COUNT" "$work/prefix/restarts.log"
  got_status=0
  FAILS=$fails CRASHES=$crashes SIGNAL=${signal:-SEGV} OUTPUT=$output STATUS=$status \
    "$work/wine-run" program.exe </dev/null >"$work/out" 2>"$work/err" || got_status=$?
  # shellcheck disable=SC2059 # the expected bytes are written as a printf format
  printf "$want_output" >"$work/want"
  [ "$got_status" = "$want_status" ] || fail "$what: ended with $got_status, not $want_status"
  [ "$(cat "$COUNT")" = "$want_runs" ] || fail "$what: $(cat "$COUNT") runs, not $want_runs"
  cmp -s "$work/out" "$work/want" || fail "$what: output $(od -c "$work/out" | head -3)"
  said=$(grep -c '^wine-run: program.exe: Wine' "$work/err" || true)
  noted=0
  [ ! -f "$work/prefix/restarts.log" ] || noted=$(wc -l <"$work/prefix/restarts.log")
  [ "$said" = $((want_runs - 1)) ] || fail "$what: $said restarts said, not $((want_runs - 1))"
  [ "$noted" = $((want_runs - 1)) ] || fail "$what: $noted restarts noted, not $((want_runs - 1))"
  if [ "$want_runs" -le $((fails + crashes)) ]; then
    grep -qx err "$work/err" && fail "$what: the program ran to its end"
  else
    grep -qx err "$work/err" || fail "$what: the program's standard error is missing"
  fi
done

# The output streams: a line the program prints comes through while it still runs (it
# ends once the line has been seen, or after 30 s).
cat >"$work/slow" <<STANDIN
#!/bin/sh
[ "\$1" = wineboot ] && exit 0
echo "a line longer than the start of Wine's message"
for _ in \$(seq 300); do
  [ -e "$work/seen" ] && exit 0
  sleep 0.1
done
exit 9
STANDIN
chmod +x "$work/slow"
sed -e "s|^wine='.*'|wine='$work/slow'|" "$work/wine-run" >"$work/slow-run"
chmod +x "$work/slow-run"
"$work/slow-run" program.exe >"$work/stream" 2>/dev/null &
runner=$!
for _ in $(seq 300); do
  grep -q "a line longer" "$work/stream" && break
  sleep 0.1
done
grep -q "a line longer" "$work/stream" || fail "the output did not stream: the line did not come while the program ran"
touch "$work/seen"
runner_status=0
wait "$runner" || runner_status=$?
[ "$runner_status" = 0 ] || fail "the streaming program ended with $runner_status"

leftover=$(find "$work/tmp" "$work/prefix" -mindepth 1 ! -name .kestrove-ready ! -name .lock ! -name restarts.log | head -3)
[ -z "$leftover" ] || fail "left behind: $leftover"

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "the Wine runner retried, passed through and cleaned up as it should"
