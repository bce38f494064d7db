#!/usr/bin/env bash
# Builds the application and starts it; arguments are passed on (a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target sorvane
exec ./build/bin/sorvane "$@"
