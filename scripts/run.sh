#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds Kestrove and runs it: the window where a display exists, otherwise the
# Simple report on the terminal. Arguments go to the program. It installs only what
# building and running need, and builds neither tests nor benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh >&2
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target kestrove-cli kestrove >&2
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/app/kestrove "$@"
fi
exec build/app/kestrove-cli "$@"
