#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The zip's Task Scheduler definition, kestrove-metrics.xml, as far as Wine can show it.
#   windows-task-test.sh xml TASK
#     The definition is UTF-16 with its byte order mark, well-formed, in Task
#     Scheduler's namespace, and says what the README says: kestrove-cli.exe from
#     %ProgramFiles%\Kestrove every 15 minutes, as SYSTEM, one run at a time, writing
#     the metrics into windows_exporter's textfile directory.
#   windows-task-test.sh import TASK WINE-RUN PREFIX
#     Wine's schtasks imports it (and refuses it again without /F, and a broken copy):
#     Wine's Task Scheduler reads the XML and keeps its settings, but keeps no
#     trigger, principal or action (its readers of those are stubs) and runs nothing.
#   windows-task-test.sh action TASK WINE-RUN PREFIX KESTROVE-CLI
#     The task's command and arguments, run by Wine's cmd (which expands
#     %ProgramFiles% as Task Scheduler does) with kestrove-cli.exe where the README puts
#     it, write the metrics where windows_exporter reads them.
set -euo pipefail
mode=$1 task=$2
# field NAME: the text of the definition's element NAME (its first).
field() {
  python3 - "$task" "$1" <<'PYTHON'
import sys, xml.etree.ElementTree as ET
ns = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
found = ET.parse(sys.argv[1]).getroot().find(".//" + ns + sys.argv[2])
print("" if found is None or found.text is None else found.text)
PYTHON
}

# Wine makes no console, and starts no services, without a display.
if [ "$mode" != xml ] && [ -z "${DISPLAY:-}" ]; then
  echo "SKIP: Wine needs a display (run under xvfb-run)"
  exit 77
fi

case $mode in
xml)
  [ "$(head -c 2 "$task" | od -An -tx1 | tr -d ' ')" = fffe ] || { echo "FAIL: no UTF-16 little-endian byte order mark"; exit 1; }
  python3 - "$task" <<'PYTHON'
import sys, xml.etree.ElementTree as ET
ns = "{http://schemas.microsoft.com/windows/2004/02/mit/task}"
raw = open(sys.argv[1], "rb").read()
text = raw.decode("utf-16")
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
check('encoding="UTF-16"' in text.splitlines()[0], "the declaration does not say UTF-16")
check("\r\n" in text and "\n" not in text.replace("\r\n", ""), "lines do not all end in CR LF")
root = ET.fromstring(raw)
check(root.tag == ns + "Task", "the root is " + root.tag)
triggers = root.find(ns + "Triggers")
check(triggers is not None and len(triggers) == 1, "not exactly one trigger")
trigger = triggers[0] if triggers is not None and len(triggers) else None
check(trigger is not None and trigger.tag == ns + "TimeTrigger", "the trigger is not a time trigger")
if trigger is not None:
    interval = trigger.find(ns + "Repetition/" + ns + "Interval")
    check(interval is not None and interval.text == "PT15M", "the trigger does not repeat every 15 minutes")
    check(trigger.find(ns + "Repetition/" + ns + "Duration") is None, "the repetition ends")
    check(trigger.find(ns + "StartBoundary") is not None, "the time trigger has no start")
principal = root.find(ns + "Principals/" + ns + "Principal")
check(principal is not None and principal.findtext(ns + "UserId") == "S-1-5-18", "the task does not run as SYSTEM")
actions = root.find(ns + "Actions")
check(actions is not None and principal is not None and actions.get("Context") == principal.get("id"),
      "the actions do not run as the principal")
execs = actions.findall(ns + "Exec") if actions is not None else []
check(len(execs) == 1, "not exactly one program to run")
if execs:
    check(execs[0].findtext(ns + "Command") == r"%ProgramFiles%\Kestrove\kestrove-cli.exe",
          "the command is " + str(execs[0].findtext(ns + "Command")))
    check(execs[0].findtext(ns + "Arguments") ==
          r'--format prometheus --output "%ProgramFiles%\windows_exporter\textfile_inputs\kestrove.prom"',
          "the arguments are " + str(execs[0].findtext(ns + "Arguments")))
settings = root.find(ns + "Settings")
check(settings is not None and settings.findtext(ns + "MultipleInstancesPolicy") == "IgnoreNew",
      "a second run may start beside a running one")
check(settings is not None and settings.findtext(ns + "ExecutionTimeLimit") not in (None, "PT0S"),
      "a hanging run is never stopped")
check(settings is not None and settings.findtext(ns + "Enabled") != "false", "the task is disabled")
for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
PYTHON
  echo "the task definition says what the README says"
  ;;
import)
  wine_run=$3 prefix=$4
  name="Kestrove Metrics"
  stored="$prefix/drive_c/windows/system32/tasks/$name"
  work=$(dirname "$prefix")/windows-task-import
  rm -rf "$work"
  mkdir -p "$work"
  cleanup() { "$wine_run" schtasks /delete /tn "$name" /f >/dev/null 2>&1 || true; }
  trap cleanup EXIT
  cleanup
  # Wine starts its Task Scheduler service on demand only under some set-ups.
  "$wine_run" net start schedule >/dev/null 2>&1 || true
  "$wine_run" schtasks /create /xml "Z:${task//\//\\}" /tn "$name" /f ||
    { echo "FAIL: schtasks /create /xml refused the definition"; exit 1; }
  [ -f "$stored" ] || { echo "FAIL: no task stored at $stored"; exit 1; }
  # What Wine kept: the settings, read from our XML (Wine stores UTF-8, Windows UTF-16).
  if [ "$(head -c 2 "$stored" | od -An -tx1 | tr -d ' ')" = fffe ]; then
    iconv -f UTF-16 -t UTF-8 "$stored" >"$work/stored.xml"
  else
    cp "$stored" "$work/stored.xml"
  fi
  for setting in '<MultipleInstancesPolicy>IgnoreNew<' '<ExecutionTimeLimit>PT10M<' '<StartWhenAvailable>true<' \
    "<Description>$(field Description)<"; do
    grep -qF "$setting" "$work/stored.xml" || { echo "FAIL: Wine did not keep $setting:"; cat "$work/stored.xml"; exit 1; }
  done
  if "$wine_run" schtasks /create /xml "Z:${task//\//\\}" /tn "$name" >/dev/null 2>&1; then
    echo "FAIL: schtasks /create without /f replaced the task"
    exit 1
  fi
  # A definition cut short is refused: Wine does read the XML.
  head -c $(($(stat -c %s "$task") / 2 * 2 - 40)) "$task" >"$work/broken.xml"
  if "$wine_run" schtasks /create /xml "Z:${work//\//\\}\\broken.xml" /tn "Kestrove Broken" /f >/dev/null 2>&1; then
    "$wine_run" schtasks /delete /tn "Kestrove Broken" /f >/dev/null 2>&1 || true
    echo "FAIL: Wine's schtasks took a definition cut short"
    exit 1
  fi
  echo "Wine's schtasks imported the task and kept its settings (not its trigger, principal or action)"
  ;;
action)
  wine_run=$3 prefix=$4 cli=$5
  program_files="$prefix/drive_c/Program Files"
  textfile="$program_files/windows_exporter/textfile_inputs"
  rm -rf "$program_files/Kestrove" "$textfile"
  mkdir -p "$program_files/Kestrove" "$textfile"
  cp "$cli" "$program_files/Kestrove/kestrove-cli.exe"
  # The command line as Task Scheduler makes it, the command quoted, in a batch file
  # for cmd to expand (a command line passed through Wine's own would be quoted again).
  log=$(dirname "$prefix")/windows-task-action.log
  batch=$(dirname "$prefix")/windows-task-action.cmd
  printf '@"%s" %s\r\n' "$(field Command)" "$(field Arguments)" >"$batch"
  "$wine_run" cmd /c "Z:${batch//\//\\}" >"$log" 2>&1 ||
    { echo "FAIL: the task's command line failed:"; cat "$batch" "$log"; exit 1; }
  prom="$textfile/kestrove.prom"
  [ -f "$prom" ] || { echo "FAIL: nothing written to $prom"; ls -la "$textfile"; exit 1; }
  for metric in kestrove_info kestrove_listing_timestamp_seconds kestrove_processes_walked; do
    grep -q "^$metric[{ ]" "$prom" || { echo "FAIL: $prom lacks $metric:"; cat "$prom"; exit 1; }
  done
  [ -z "$(find "$textfile" -name '.*')" ] || { echo "FAIL: a temporary file was left beside it"; ls -la "$textfile"; exit 1; }
  echo "the task's command line wrote $(grep -c '^kestrove_' "$prom") samples to textfile_inputs\\kestrove.prom"
  ;;
*)
  echo "usage: $0 xml|import|action TASK ..." >&2
  exit 2
  ;;
esac
