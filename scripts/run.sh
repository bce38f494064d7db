#!/usr/bin/env bash
# Builds the application and starts it; arguments are passed on (a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
# The program alone: the tests and benchmarks (and their packages) belong to
# scripts/test.sh, which turns them back on in the same build folder.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF
cmake --build build -j "$(nproc)" --target sorvane

# The user-data folder's data files (shaders, Help pictures, sample models
# and fringe images), each copied only when missing, and the folders the
# program writes into.
./scripts/lay_out_user_data.sh >/dev/null

exec ./build/bin/sorvane "$@"
