#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# A small fleet watched as an administrator would: three node_exporters, each with a
# textfile directory of its own filled by kestrove-cli from a replayed report (one
# clean, one whose firewall is off, one whose antivirus goes), and Debian's
# Prometheus server scraping them with Kestrove's alert rules. Its HTTP API must give
# the right answer for each machine and fire the right alerts, no more.
#
# Needs root: everything runs in a network namespace of its own (so its loopback
# ports are free by construction and nothing leaves it), and each kestrove-cli in one
# more, with an nftables ruleset that drops incoming traffic where the machine's
# firewall is on (the firewall verdict always comes from the live machine).
#   fleet-test.sh KESTROVE-CLI SOURCE WORK
set -euo pipefail
cli=$(realpath "$1") source=$(realpath "$2") work=$3

if [ "${KESTROVE_FLEET_INSIDE:-}" != 1 ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: the fleet needs root for its network namespaces"; exit 77; }
  for tool in prometheus prometheus-node-exporter nft unshare ip python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: no $tool (scripts/deps.sh --test installs it)"; exit 77; }
  done
  rm -rf "$work"
  mkdir -p "$work"
  KESTROVE_FLEET_INSIDE=1 exec unshare --net -- "$0" "$@"
fi
work=$(realpath "$work")
ip link set lo up
started=$SECONDS

pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
logs() { tail -n 20 "$work"/*.log; }

# The machines: a report, and whether their firewall is on.
machines=(clean firewall-off product-gone)
declare -A port=([clean]=9101 [firewall-off]=9102 [product-gone]=9103)
declare -A firewall=([clean]=on [firewall-off]=off [product-gone]=on)
reports=$work/reports
mkdir -p "$reports/full" "$reports/no-antivirus"
cp "$source/tests/data/reports/processes.txt" "$source/tests/data/reports/services.txt" "$reports/full/"
cp "$reports/full/services.txt" "$reports/no-antivirus/"
grep -v 'avguard\.exe' "$reports/full/processes.txt" >"$reports/no-antivirus/processes.txt"
cmp -s "$reports/full/processes.txt" "$reports/no-antivirus/processes.txt" && fail "the report has no Avira line to take out"

# list MACHINE REPORT: the machine's listing into its textfile directory, as the timer
# writes it, from the replayed report, with the machine's firewall.
list() {
  local machine=$1 report=$2 ruleset=""
  [ "${firewall[$machine]}" = on ] && ruleset='table inet fleet { chain in { type filter hook input priority 0; policy drop; }; }'
  mkdir -p "$work/$machine/textfile" "$work/$machine/config"
  (cd "$reports/$report" &&
    XDG_CONFIG_HOME="$work/$machine/config" XDG_CACHE_HOME="$work/$machine/cache" unshare --net -- sh -c '
      [ -z "$1" ] || echo "$1" | nft -f - || exit 1
      exec "$2" emulation --format prometheus --output "$3"' sh "$ruleset" "$cli" "$work/$machine/textfile/kestrove.prom" \
      2>>"$work/$machine/kestrove-cli.log") || { fail "kestrove-cli for $machine failed: $(cat "$work/$machine/kestrove-cli.log")"; exit 1; }
}

for machine in "${machines[@]}"; do
  list "$machine" full
  prometheus-node-exporter --web.listen-address="127.0.0.1:${port[$machine]}" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$work/$machine/textfile" >"$work/$machine.log" 2>&1 &
  pids+=($!)
done

cat >"$work/prometheus.yml" <<CONFIG
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - $source/packaging/prometheus/kestrove.rules.yml
scrape_configs:
  - job_name: node
    static_configs:
$(for machine in "${machines[@]}"; do
  printf '      - targets: ["127.0.0.1:%s"]\n        labels: {machine: %s}\n' "${port[$machine]}" "$machine"
done)
CONFIG
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/data" \
  --web.listen-address=127.0.0.1:9090 --log.level=warn >"$work/prometheus.log" 2>&1 &
pids+=($!)

# api PATH [PROMQL]: the server's answer, as "labels value" lines (alerts: the firing
# ones, "alertname labels"), sorted; an error answer fails.
api() {
  python3 - "$@" <<'PYTHON'
import json, sys, urllib.parse, urllib.request
path = sys.argv[1]
url = "http://127.0.0.1:9090" + path
if len(sys.argv) > 2:
    url += "?" + urllib.parse.urlencode({"query": sys.argv[2]})
with urllib.request.urlopen(url, timeout=5) as response:
    answer = json.load(response)
if answer.get("status") != "success":
    sys.exit("error: " + json.dumps(answer))
def shown(labels, leave=()):
    return "{" + ",".join(f'{k}="{v}"' for k, v in sorted(labels.items()) if k not in leave) + "}"
lines = []
if path == "/api/v1/alerts":
    for alert in answer["data"]["alerts"]:
        if alert["state"] == "firing":
            lines.append(alert["labels"]["alertname"] + " " + shown(alert["labels"], ("alertname",)))
else:
    for sample in answer["data"]["result"]:
        lines.append(shown(sample["metric"]) + " " + sample["value"][1])
print("\n".join(sorted(lines)))
PYTHON
}
query() { api /api/v1/query "$1"; }
# until SECONDS COMMAND...: tries the command every 0.2 s until it succeeds.
until_true() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}
answers() { [ "$(query "$1")" = "$2" ]; }

ready() { python3 -c 'import urllib.request; urllib.request.urlopen("http://127.0.0.1:9090/-/ready", timeout=5)'; }
until_true 20 ready || { logs; fail "Prometheus did not get ready"; exit 1; }
# Every machine listed, scraped and its rules evaluated once with its antivirus.
until_true 15 answers 'count(kestrove_recognised_processes{kind="antivirus"}) by (machine)' \
  '{machine="clean"} 1
{machine="firewall-off"} 1
{machine="product-gone"} 1' || { logs; fail "the three machines were not scraped: $(query 'up')"; exit 1; }
sleep 1.5  # an evaluation after the scrape, so that the antivirus is in the rules' past too

# The product goes on one machine.
list product-gone no-antivirus
until_true 15 answers 'count(kestrove_recognised_processes{kind="antivirus",machine="product-gone"})' "" ||
  fail "the machine whose antivirus went still shows it"

expected_alerts='KestroveAntivirusGone {instance="127.0.0.1:9103",job="node",machine="product-gone",severity="critical"}
KestroveFirewallOff {firewall="Firewall (nftables)",instance="127.0.0.1:9102",job="node",machine="firewall-off",severity="critical"}'
alerts_are() { [ "$(api /api/v1/alerts)" = "$expected_alerts" ]; }
until_true 15 alerts_are || true
echo "alerts after $((SECONDS - started)) s"
# One more evaluation: nothing else fires once the two have.
sleep 1.5
actual_alerts=$(api /api/v1/alerts)
[ "$actual_alerts" = "$expected_alerts" ] ||
  fail "the firing alerts differ:"$'\n'"$(diff <(echo "$expected_alerts") <(echo "$actual_alerts"))"

# check PROMQL EXPECTED: the per-machine answer.
check() {
  local actual
  actual=$(query "$1")
  [ "$actual" = "$2" ] || fail "$1 answers"$'\n'"$actual"$'\n'"and not"$'\n'"$2"
}
check 'count(kestrove_firewall_enabled == 0)' '{} 1'
check 'kestrove_firewall_enabled == 0' \
  '{__name__="kestrove_firewall_enabled",firewall="Firewall (nftables)",instance="127.0.0.1:9102",job="node",machine="firewall-off"} 0'
check 'sum by (machine) (kestrove_firewall_enabled)' '{machine="clean"} 1
{machine="firewall-off"} 0
{machine="product-gone"} 1'
check 'count by (machine) (kestrove_recognised_processes{kind="antivirus"})' '{machine="clean"} 1
{machine="firewall-off"} 1'
check 'count by (machine) (kestrove_recognised_processes{kind="firewall",label="ZoneAlarm"})' '{machine="clean"} 1
{machine="firewall-off"} 1
{machine="product-gone"} 1'
check 'count by (machine) (kestrove_info{emulation="true"})' '{machine="clean"} 1
{machine="firewall-off"} 1
{machine="product-gone"} 1'
check 'count(kestrove_firewall_error == 1)' ''

echo "fleet of ${#machines[@]} machines checked in $((SECONDS - started)) s"
[ "$failures" -eq 0 ] || { logs; exit 1; }
