#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Builds Kestrove warning-free and runs every test: a normal build and its Debian
# package, then the same tests under AddressSanitizer and UndefinedBehaviorSanitizer,
# the Windows builds (x86_64 and i686, MinGW-w64) with their tests under Wine, and the
# fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${KESTROVE_FUZZ_SECONDS:-30}

scripts/deps.sh --test

# Each step says how long the one before it took.
step_name=""
step_start=$SECONDS
step() {
  [ -z "$step_name" ] || printf '=== %s: %d s ===\n' "$step_name" $((SECONDS - step_start))
  step_name="$*"
  step_start=$SECONDS
  printf '\n=== %s ===\n' "$*"
}

step "build"
# Tests and benchmarks named: the run command's build in the same folder has neither.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_WERROR=ON -DKESTROVE_TESTS=ON \
  -DKESTROVE_BENCH=ON
cmake --build build -j "$jobs"

step "tests"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

step "Debian package: build, contents, lintian, the unpacked kestrove-cli"
tests/packaging/package-test.sh build

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVE_SANITIZE=ON -DKESTROVE_BENCH=OFF \
  -DKESTROVE_WERROR=ON
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  LSAN_OPTIONS="suppressions=$root/tests/lsan-third-party.supp" \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

# Release at -O2: GCC 12 warns falsely about string concatenation at -O3.
windows_build() { # folder toolchain
  cmake -S . -B "$1" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$2" -DKESTROVE_PORTABLE_ONLY=OFF \
    -DKESTROVE_BENCH=OFF -DKESTROVE_GUI=OFF -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DKESTROVE_WERROR=ON
  cmake --build "$1" -j "$jobs"
}
# Every test of a Windows build runs under Wine, in a prefix of the build folder's
# own (see cmake/wine-run.sh.in), with a display, without which Wine makes no
# console; its server is stopped afterwards. The runs Wine itself failed and that were
# made again are listed.
wine_tests() { # folder
  local restarts="$root/$1/wineprefix/restarts.log" status=0
  rm -f "$restarts"
  (cd "$1" && xvfb-run -a ctest --output-on-failure -j "$jobs") || status=1
  WINEPREFIX="$root/$1/wineprefix" wineserver -k || true
  if [ -s "$restarts" ]; then
    echo "Runs that Wine failed and that were made again:"
    cat "$restarts"
  fi
  return $status
}

step "Windows build, x86_64: the Win32 system, kestrove-cli.exe and every test"
windows_build build-mingw mingw-w64.cmake

step "Windows build, i686"
windows_build build-mingw32 mingw-w64-i686.cmake

step "Windows tests under Wine, x86_64"
wine_tests build-mingw

# Wine runs a 32-bit Windows program through its 32-bit loader, a 32-bit Linux
# program; a kernel without IA-32 emulation (some virtual machines) runs none. There
# the i686 build is still made and packed, and its tests are left out, saying so.
step "Windows tests under Wine, i686"
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  wine_tests build-mingw32
else
  echo "The i686 tests are not run: this machine's kernel runs 64-bit programs only, and Wine needs"
  echo "32-bit ones to run 32-bit Windows programs (/usr/lib/wine/wine: $(/usr/lib/wine/wine --version 2>&1 | tail -n 1))."
fi
ls -l build-mingw/app/kestrove-cli.exe build-mingw32/app/kestrove-cli.exe

step "fuzz targets, ${fuzz_seconds}s each"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTROVE_FUZZ=ON \
  -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF -DKESTROVE_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_WERROR=ON
cmake --build build-fuzz -j "$jobs"
# Crash inputs go to build-fuzz/artifacts; a failing target shows its whole output.
# The RSS limit holds a run to what the targets need (each input's heap is bounded
# inside the targets; see fuzz/FuzzSupport.h).
mkdir -p build-fuzz/artifacts build-fuzz/logs
# fuzz_one TARGET: one bounded run; its output goes to build-fuzz/logs/NAME.log and its
# exit status to build-fuzz/logs/NAME.rc.
fuzz_one() {
  local target=$1 name corpus status=0
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  local seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=256 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" "${seeds[@]}" >"build-fuzz/logs/$name.log" 2>&1 ||
    status=$?
  echo "$status" >"build-fuzz/logs/$name.rc"
}
# Each target runs on one core: run as many at once as there are cores, then report
# every target in turn; a failing one shows its whole output.
targets=()
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
  rm -f "build-fuzz/logs/$(basename "$target").rc"
  fuzz_one "$target" &
  running=$((running + 1))
done
wait
fuzz_failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  echo "--- $name"
  if [ "$(cat "build-fuzz/logs/$name.rc" 2>/dev/null)" != 0 ]; then
    cat "build-fuzz/logs/$name.log"
    echo "--- $name failed; the input that made it fail is in build-fuzz/artifacts/"
    fuzz_failed=1
  else
    tail -n 12 "build-fuzz/logs/$name.log"
  fi
done
[ "$fuzz_failed" = 0 ] || exit 1

step "all tests passed"
printf 'total: %d s\n' "$SECONDS"
