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
# program writes into. Where that folder cannot be made or written, the
# program still starts, without them (a save that fails there names its file).
if ! ./scripts/lay_out_user_data.sh >/dev/null; then
  echo "run.sh: the user-data folder could not be laid out (above); the program starts without its samples and shaders" >&2
fi

exec ./build/bin/sorvane "$@"
