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

# The sanitizer stage: the programs with the sanitize label (readers,
# writers, parsers, threads, the fuzz inputs' replays), which the main stage
# left to it. The image window's refresh-thread test needs the GUI
# libraries; fontconfig's caches and FLTK's JPEG reader leak on their own.
# At -O1 with line tables the tests that compute run up to three and a half
# times faster than at -O0 (the CNC tests: 33 CPU-s against 117); files
# compile in the same time or up to half as long again. Then the image
# window's refresh thread and the camera's capture thread are built under
# ThreadSanitizer.
#
# Both builds run at the lowest priority beside the main build's tests: the
# GUI tests spend most of their time waiting on windows and the X server,
# and the builds take the cores they leave idle, never the ones they need.
background_log=build/sanitizer-builds.log
set -m  # the builds in a process group of their own, to be stopped whole
(
  nice -n 19 cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON \
    -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" \
    -DSORVANE_BUILD_GUI=ON -DSORVANE_BUILD_BENCH=OFF -DSORVANE_SANITIZED_TESTS_ONLY=ON \
    -DSORVANE_TEST_WHOLE_PROGRAMS=ON
  nice -n 19 cmake --build build-asan --target sorvane_sanitized_tests -j "$jobs"
  SORVANE_JOBS=$jobs nice -n 19 ./scripts/sanitize_imagebox.sh --build-only thread
) > "$background_log" 2>&1 &
background=$!
set +m
trap 'kill -- -"$background" 2>/dev/null || true' EXIT

# The unit programs, then the GUI tests two per core: each waits for the
# program it drives most of its time.
(cd build && ctest -LE gui --output-on-failure -j "$jobs" --timeout 600)
(cd build && ctest -L gui --output-on-failure -j $(( 2 * jobs )) --timeout 600)

if ! wait "$background"; then
  tail -n 60 "$background_log"
  echo "test.sh: the sanitizer builds failed (the whole log: $background_log)" >&2
  exit 1
fi
trap - EXIT
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$(pwd)/../scripts/sanitize_imagebox.supp" \
  ctest -L sanitize --output-on-failure -j "$jobs" --timeout 900)

# The image window's refresh thread and the camera's capture thread under
# ThreadSanitizer.
SORVANE_JOBS=$jobs ./scripts/sanitize_imagebox.sh thread

echo "test.sh: all tests passed in $(( $(date +%s) - start )) s"
