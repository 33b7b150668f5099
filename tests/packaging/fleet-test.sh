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

# list MACHINE REPORT FILE: the machine's listing from the replayed report, with the
# machine's firewall, written as the timer writes it.
list() {
  local machine=$1 report=$2 file=$3 ruleset=""
  [ "${firewall[$machine]}" = on ] && ruleset='table inet fleet { chain in { type filter hook input priority 0; policy drop; }; }'
  mkdir -p "$work/$machine/textfile" "$work/$machine/config"
  (cd "$reports/$report" &&
    XDG_CONFIG_HOME="$work/$machine/config" XDG_CACHE_HOME="$work/$machine/cache" unshare --net -- sh -c '
      [ -z "$1" ] || echo "$1" | nft -f - || exit 1
      exec "$2" emulation --format prometheus --output "$3"' sh "$ruleset" "$cli" "$file" \
      2>>"$work/$machine/kestrove-cli.log") || { fail "kestrove-cli for $machine failed: $(cat "$work/$machine/kestrove-cli.log")"; exit 1; }
}

for machine in "${machines[@]}"; do
  list "$machine" full "$work/$machine/textfile/kestrove.prom"
  prometheus-node-exporter --web.listen-address="127.0.0.1:${port[$machine]}" --collector.disable-defaults \
    --collector.textfile --collector.textfile.directory="$work/$machine/textfile" >"$work/$machine.log" 2>&1 &
  pids+=($!)
done
# The listing after the antivirus went, moved in (renamed, as kestrove-cli does) once
# Prometheus has seen the antivirus there.
list product-gone no-antivirus "$work/product-gone/kestrove.prom.later"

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

"$(dirname "$0")/fleet-check.py" http://127.0.0.1:9090 "$work/product-gone/kestrove.prom.later" \
  "$work/product-gone/textfile/kestrove.prom" || { logs; fail "the fleet's answers or alerts were wrong"; }

echo "fleet of ${#machines[@]} machines checked in $((SECONDS - started)) s"
[ "$failures" -eq 0 ] || { logs; exit 1; }
