#!/usr/bin/env bash
# Builds Kestrove warning-free and runs every test: a normal build, then the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the Windows cross
# compile of the portable code, and the fuzz targets for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${KESTROVE_FUZZ_SECONDS:-30}

scripts/deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_WERROR=ON
cmake --build build -j "$jobs"

step "tests"
(cd build && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKESTROVE_SANITIZE=ON -DKESTROVE_BENCH=OFF \
  -DKESTROVE_WERROR=ON
cmake --build build-sanitize -j "$jobs"
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$jobs")

step "Windows cross compile of the portable code and its tests"
cmake -S . -B build-mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64.cmake" \
  -DKESTROVE_PORTABLE_ONLY=ON -DKESTROVE_BENCH=OFF -DKESTROVE_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVE_WERROR=ON
cmake --build build-mingw -j "$jobs"

step "fuzz targets, ${fuzz_seconds}s each"
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKESTROVE_FUZZ=ON \
  -DKESTROVE_TESTS=OFF -DKESTROVE_BENCH=OFF -DKESTROVE_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVE_WERROR=ON
cmake --build build-fuzz -j "$jobs"
# Crash inputs go to build-fuzz/artifacts; a failing target shows its whole output.
# The RSS limit holds a run to what the targets need (each input's heap is bounded
# inside the targets; see fuzz/FuzzSupport.h).
mkdir -p build-fuzz/artifacts build-fuzz/logs
for target in build-fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="build-fuzz/corpus/$name"
  log="build-fuzz/logs/$name.log"
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/seeds/$name" ] && seeds=("fuzz/seeds/$name")
  echo "--- $name"
  if ! "$target" -max_total_time="$fuzz_seconds" -rss_limit_mb=256 -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="build-fuzz/artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1; then
    cat "$log"
    echo "--- $name failed; the input that made it fail is in build-fuzz/artifacts/"
    exit 1
  fi
  tail -n 12 "$log"
done

step "all tests passed"
