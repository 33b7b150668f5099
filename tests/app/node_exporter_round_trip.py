#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""kestrove-cli's metrics read back through Debian's node_exporter, as Prometheus reads them.

Usage: node_exporter_round_trip.py FIXTURES WORKDIR [LAUNCHER...] KESTROVE_CLI

Starts its own prometheus-node-exporter on a free loopback port with only the
textfile collector, pointed at WORKDIR/textfile; lets kestrove-cli write its
metrics file there from the emulation fixtures in FIXTURES (processes.txt,
services.txt); reads /metrics over HTTP and checks the values. The exporter is
always stopped. Exits 0 when every check holds.

A Windows kestrove-cli.exe runs through its launcher (the build's wine-run) and is
given the files by their Windows names: Wine shows this machine's root as Z:.
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import time
import urllib.request

EXPORTER = os.environ.get("KESTROVE_NODE_EXPORTER", "/usr/bin/prometheus-node-exporter")
SAMPLE = re.compile(r'^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{(.*)\})? (\S+)$')
LABEL = re.compile(r'([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)",?')
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def unescape(value):
    return re.sub(r'\\(.)', lambda m: {"n": "\n"}.get(m.group(1), m.group(1)), value)


def parse(text):
    """The samples as {(name, frozenset of (label, value))): value}."""
    samples = {}
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        match = SAMPLE.match(line)
        if not match:
            failures.append(f"not a sample: {line}")
            continue
        labels = frozenset((m.group(1), unescape(m.group(2))) for m in LABEL.finditer(match.group(2) or ""))
        samples[(match.group(1), labels)] = float(match.group(3))
    return samples


def value(samples, name, **labels):
    return samples.get((name, frozenset(labels.items())))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def scrape(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=5) as response:
        return response.read().decode("utf-8")


def start_exporter(textfile_dir, log):
    """The exporter and its port; a port taken meanwhile by another program is tried again."""
    for _ in range(5):
        port = free_port()
        exporter = subprocess.Popen(
            [EXPORTER, f"--web.listen-address=127.0.0.1:{port}", "--collector.disable-defaults",
             "--collector.textfile", f"--collector.textfile.directory={textfile_dir}"],
            stdout=log, stderr=log)
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and exporter.poll() is None:
            try:
                scrape(port)
                return exporter, port
            except OSError:
                time.sleep(0.1)
        stop(exporter)
    raise RuntimeError("node_exporter did not start; see its log")


def stop(exporter):
    if exporter.poll() is None:
        exporter.terminate()
        try:
            exporter.wait(timeout=10)
        except subprocess.TimeoutExpired:
            exporter.kill()
            exporter.wait()


def is_windows(cli):
    return cli[-1].lower().endswith(".exe")


def file_name(cli, path):
    """A file's name as the program takes it."""
    return "Z:" + path.replace("/", "\\") if is_windows(cli) else path


def run_cli(cli, cwd, *args):
    result = subprocess.run([*cli, "--emulation", *args], cwd=cwd, capture_output=True, text=True, timeout=120)
    check(result.returncode == 0, f"kestrove-cli {' '.join(args)} exited {result.returncode}: {result.stderr}")
    check(result.stdout == "", "with --output nothing goes to standard output")


def main(fixtures, workdir, cli):
    shutil.rmtree(workdir, ignore_errors=True)
    listing = os.path.join(workdir, "listing")
    textfile = os.path.join(workdir, "textfile")
    os.makedirs(listing)
    os.makedirs(textfile)
    for name in ("processes.txt", "services.txt"):
        shutil.copy(os.path.join(fixtures, name), listing)
    # A product label with what the format must escape: a quote, a backslash, a
    # character beyond ASCII.
    signatures = os.path.join(listing, "odd.tsv")
    with open(signatures, "w", encoding="utf-8") as f:
        f.write('antivirus\tsmss.exe\tOdd "AV" \\ caf\u00e9\twhole\n')
    metrics = os.path.join(textfile, "kestrove.prom")
    # A replay names the back end of the system it runs on.
    backend = "toolhelp" if is_windows(cli) else "procfs"

    with open(os.path.join(workdir, "node-exporter.log"), "w") as log:
        exporter, port = start_exporter(textfile, log)
        try:
            before = time.time()
            run_cli(cli, listing, "--format", "prometheus", "--signatures", file_name(cli, signatures), "--output",
                    file_name(cli, metrics))
            after = time.time()
            samples = parse(scrape(port))

            check(value(samples, "node_textfile_scrape_error") == 0, "the exporter read the file without error")
            check(value(samples, "kestrove_recognised_processes", kind="antivirus", label="Avira",
                        fragment="avguard.exe", authenticity="unchecked") == 1, "Avira's antivirus process")
            check(value(samples, "kestrove_recognised_processes", kind="antispyware",
                        label="Microsoft Windows Defender", fragment="msascui.exe", authenticity="unchecked") == 1,
                  "rows 2 and 4 of the antispyware table: one process")
            check(value(samples, "kestrove_recognised_processes", kind="antivirus", label='Odd "AV" \\ caf\u00e9',
                        fragment="smss.exe", authenticity="unchecked") == 1, "a label with a quote, a backslash and an accent")
            check(value(samples, "kestrove_recognised_processes", kind="company", label="AVG",
                        fragment="GRISOFT", authenticity="unchecked") == 1, "a vendor by its company")
            check(value(samples, "kestrove_recognised_services", label="Avira", fragment="AntiVir",
                        column="fragment") == 1, "a service by its fragment")
            check(value(samples, "kestrove_recognised_services", label="Avira", fragment="Avira",
                        column="vendor") == 1, "a service by its vendor label")
            check(value(samples, "kestrove_processes_listed") == 7, "seven processes listed")
            check(value(samples, "kestrove_processes_walked") == 7, "seven processes walked")
            check(value(samples, "kestrove_services_listed") == 6, "six services")
            stamp = value(samples, "kestrove_listing_timestamp_seconds")
            check(stamp is not None and before - 1 <= stamp <= after + 1, f"the listing's time {stamp}")
            firewall = {labels: v for (name, labels), v in samples.items() if name == "kestrove_firewall_error"}
            check(len(firewall) == 1, "one firewall error gauge")
            enabled = [v for (name, _), v in samples.items() if name == "kestrove_firewall_enabled"]
            check(all(v == 0 for v in firewall.values()) == (len(enabled) == 1),
                  "the state is there exactly when there was no error")
            check(value(samples, "kestrove_info", version="1.1.3", mode="simple", backend=backend,
                        emulation="true") == 1, "the info gauge")

            # The next listing replaces the file; the exporter sees the new one.
            run_cli(cli, listing, "--format", "prometheus", "--mode", "services-only", "--output",
                    file_name(cli, metrics))
            samples = parse(scrape(port))
            check(value(samples, "node_textfile_scrape_error") == 0, "the replaced file read without error")
            check(value(samples, "kestrove_info", version="1.1.3", mode="services-only", backend=backend,
                        emulation="true") == 1, "the replaced file's info gauge")
            check(value(samples, "kestrove_processes_listed") is None, "no process count without a walk")
            check(sorted(os.listdir(textfile)) == ["kestrove.prom"], f"only the file: {os.listdir(textfile)}")
        finally:
            stop(exporter)

    for failure in failures:
        print("FAILED:", failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) < 4:
        print(__doc__.strip(), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2], sys.argv[3:]))
