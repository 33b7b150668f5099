#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs promtool as Prometheus checks its rule files: "check RULES" checks a rule file
# (lint problems are errors), "test TESTS" runs its unit tests.
#   promtool-test.sh check|test FILE
set -euo pipefail
command -v promtool >/dev/null || { echo "SKIP: no promtool (Debian's prometheus package has it)"; exit 77; }
case $1 in
check) promtool check rules --lint=all --lint-fatal "$2" ;;
test) promtool test rules "$2" ;;
*) echo "usage: $0 check|test FILE" >&2; exit 2 ;;
esac
