#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The fleet test's questions to its Prometheus server (see fleet-test.sh): waits for
the three machines, moves the product-gone machine's later listing in, then checks
the firing alerts and the per-machine answers.

    fleet-check.py URL LATER-LISTING TEXTFILE
"""
import json
import os
import sys
import time
import urllib.error
import urllib.parse
import urllib.request

url, later, textfile = sys.argv[1:4]
started = time.monotonic()
failures = []


def api(path, query=None):
    full = url + path + ("?" + urllib.parse.urlencode({"query": query}) if query else "")
    with urllib.request.urlopen(full, timeout=5) as response:
        answer = json.load(response)
    if answer.get("status") != "success":
        raise RuntimeError(json.dumps(answer))
    return answer["data"]


def shown(labels, leave=()):
    return "{" + ",".join(f'{k}="{v}"' for k, v in sorted(labels.items()) if k not in leave) + "}"


def answer(query):
    """The query's samples as sorted "labels value" lines."""
    return sorted(shown(s["metric"]) + " " + s["value"][1] for s in api("/api/v1/query", query)["result"])


def firing():
    return sorted(a["labels"]["alertname"] + " " + shown(a["labels"], ("alertname",))
                  for a in api("/api/v1/alerts")["alerts"] if a["state"] == "firing")


def wait(what, seconds, test):
    """Asks test() every 0.2 s until it holds; False when it never did."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            if test():
                print(f"{what}: after {time.monotonic() - started:.1f} s")
                return True
        except (OSError, RuntimeError, urllib.error.URLError):
            pass  # not up yet
        if time.monotonic() > deadline:
            failures.append(f"{what}: not within {seconds} s")
            return False
        time.sleep(0.2)


def ready():
    with urllib.request.urlopen(url + "/-/ready", timeout=5) as response:
        return response.status == 200


all_three = ['{machine="clean"} 1', '{machine="firewall-off"} 1', '{machine="product-gone"} 1']
if not (wait("Prometheus ready", 20, ready) and
        wait("the three machines scraped with their antivirus", 15,
             lambda: answer('count by (machine) (kestrove_recognised_processes{kind="antivirus"})') == all_three)):
    for failure in failures:
        print("FAIL:", failure)
    sys.exit(1)

# The antivirus goes on one machine.
os.rename(later, textfile)
wait("the gone antivirus scraped", 15,
     lambda: answer('count(kestrove_recognised_processes{kind="antivirus",machine="product-gone"})') == [])

expected = [
    'KestroveAntivirusGone {instance="127.0.0.1:9103",job="node",machine="product-gone",severity="critical"}',
    'KestroveFirewallOff {firewall="Firewall (nftables)",instance="127.0.0.1:9102",job="node",'
    'machine="firewall-off",severity="critical"}',
]
wait("the two alerts firing", 15, lambda: firing() == expected)
time.sleep(1.5)  # one more evaluation: nothing else fires once the two have
actual = firing()
if actual != expected:
    failures.append("the firing alerts are\n  " + "\n  ".join(actual) + "\nnot\n  " + "\n  ".join(expected))

for query, expected in [
    ('count(kestrove_firewall_enabled == 0)', ['{} 1']),
    ('kestrove_firewall_enabled == 0',
     ['{__name__="kestrove_firewall_enabled",firewall="Firewall (nftables)",instance="127.0.0.1:9102",job="node",'
      'machine="firewall-off"} 0']),
    ('sum by (machine) (kestrove_firewall_enabled)',
     ['{machine="clean"} 1', '{machine="firewall-off"} 0', '{machine="product-gone"} 1']),
    ('count by (machine) (kestrove_recognised_processes{kind="antivirus"})',
     ['{machine="clean"} 1', '{machine="firewall-off"} 1']),
    ('count by (machine) (kestrove_recognised_processes{kind="firewall",label="ZoneAlarm"})', all_three),
    ('count by (machine) (kestrove_info{emulation="true"})', all_three),
    ('count(kestrove_firewall_error == 1)', []),
]:
    actual = answer(query)
    if actual != expected:
        failures.append(f"{query} answers {actual}, not {expected}")

for failure in failures:
    print("FAIL:", failure)
sys.exit(1 if failures else 0)
