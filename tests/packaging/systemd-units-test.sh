#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The metrics units as systemd reads them: systemd-analyze verify finds nothing to say
# (their ExecStart names the packaged kestrove-cli, their Documentation its manual
# page), and the service's overall exposure (systemd-analyze security, offline) is
# 3.0 or lower. verify runs in a root of its own, holding systemd's units, the two
# units and this build's kestrove-cli where the package puts it.
#   systemd-units-test.sh KESTROVE-CLI UNIT-DIR MANUAL-PAGE WORK
set -euo pipefail
cli=$1 units=$2 page=$3 work=$4
command -v systemd-analyze >/dev/null || { echo "SKIP: no systemd-analyze"; exit 77; }
rm -rf "$work"
root=$work/root
mkdir -p "$root/usr/bin" "$root/usr/lib/systemd" "$work/man/man1"
systemd_units=$(pkg-config --variable=systemdsystemunitdir systemd 2>/dev/null || echo /lib/systemd/system)
cp -a "$systemd_units" "$root/usr/lib/systemd/system"
cp "$units/kestrove-metrics.service" "$units/kestrove-metrics.timer" "$root/usr/lib/systemd/system/"
cp "$cli" "$root/usr/bin/kestrove-cli"
gzip -9n -c "$page" >"$work/man/man1/kestrove-cli.1.gz"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# verify warns about unknown keys and the like but still exits 0: any word counts.
if ! said=$(MANPATH=$work/man systemd-analyze verify --root="$root" kestrove-metrics.service kestrove-metrics.timer 2>&1) ||
  [ -n "$said" ]; then
  fail "systemd-analyze verify: $said"
fi

security=$(systemd-analyze security --offline=true --threshold=30 "$units/kestrove-metrics.service" 2>&1) ||
  fail "systemd-analyze security refuses the service:"$'\n'"$security"
exposure=$(sed -n 's/.*Overall exposure level for kestrove-metrics.service: \([0-9.]*\).*/\1/p' <<<"$security")
[ -n "$exposure" ] || fail "no overall exposure in:"$'\n'"$security"
echo "kestrove-metrics.service: overall exposure $exposure; the exposures left:"
grep '✗' <<<"$security" || true

# The timer starts the service every 15 minutes; the service writes the metrics
# atomically where node_exporter's textfile collector reads them.
value() { sed -n "s/^$2=//p" "$units/$1"; }
[ "$(value kestrove-metrics.timer OnUnitActiveSec)" = 15min ] || fail "the timer does not run every 15 minutes"
[ -z "$(value kestrove-metrics.timer Unit)" ] || fail "the timer names another unit than kestrove-metrics.service"
[ "$(value kestrove-metrics.service ExecStart)" = \
  "/usr/bin/kestrove-cli --format prometheus --output /var/lib/prometheus/node-exporter/kestrove.prom" ] ||
  fail "ExecStart is '$(value kestrove-metrics.service ExecStart)'"
[ "$(value kestrove-metrics.service Type)" = oneshot ] || fail "the service is not oneshot"

[ "$failures" -eq 0 ] && echo "units verified; exposure $exposure"
exit $((failures > 0))
