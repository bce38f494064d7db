#!/usr/bin/env bash
# Builds everything and runs every test: the full build (unit, command and
# GUI tests; GUI tests start their own Xvfb), then the test programs that read
# outside input or run threads, under AddressSanitizer and
# UndefinedBehaviorSanitizer. Each test runs once; each unit test program is
# one ctest test that runs all its cases.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh --tests

jobs=${SORVANE_JOBS:-$(nproc)}
start=$(date +%s)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_BUILD_TESTS=ON -DSORVANE_BUILD_BENCH=ON \
  -DSORVANE_SKIP_SANITIZED_TESTS=ON -DSORVANE_TEST_WHOLE_PROGRAMS=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

# The sanitizer stage: the programs with the sanitize label (readers,
# writers, parsers, threads, the fuzz inputs' replays), which the main stage
# left to it. The image window's refresh-thread test needs the GUI
# libraries; fontconfig's caches and FLTK's JPEG reader leak on their own. At -O1 with line tables the
# tests that compute run up to three and a half times faster than at -O0
# (the CNC tests: 33 CPU-s against 117); files compile in the same time or
# up to half as long again.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
  -DSORVANE_BUILD_GUI=ON -DSORVANE_BUILD_BENCH=OFF -DSORVANE_SANITIZED_TESTS_ONLY=ON \
  -DSORVANE_TEST_WHOLE_PROGRAMS=ON
cmake --build build-asan --target sorvane_sanitized_tests -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$(pwd)/../scripts/sanitize_imagebox.supp" \
  ctest -L sanitize --output-on-failure -j "$jobs" --timeout 900)

# The image window's refresh thread and the camera's capture thread under
# ThreadSanitizer.
SORVANE_JOBS=$jobs ./scripts/sanitize_imagebox.sh thread

echo "test.sh: all tests passed in $(( $(date +%s) - start )) s"
