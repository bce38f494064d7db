#!/usr/bin/env bash
# Builds everything and runs every test: the full build (unit, command and
# GUI tests; GUI tests start their own Xvfb), then the unit tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh --tests

jobs=${SORVANE_JOBS:-$(nproc)}
start=$(date +%s)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_BUILD_TESTS=ON -DSORVANE_BUILD_BENCH=ON
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure -j "$jobs" --timeout 600)

# Only the unit programs: the others are not run here.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSORVANE_SANITIZE=ON \
  -DSORVANE_BUILD_GUI=OFF -DSORVANE_BUILD_BENCH=OFF -DSORVANE_UNIT_TESTS_ONLY=ON
cmake --build build-asan -j "$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -L unit --output-on-failure -j "$jobs" --timeout 900)

# The image window's refresh thread under ThreadSanitizer and AddressSanitizer.
SORVANE_JOBS=$jobs ./scripts/sanitize_imagebox.sh

echo "test.sh: all tests passed in $(( $(date +%s) - start )) s"
