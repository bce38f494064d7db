#!/usr/bin/env bash
# Builds the application and starts it; arguments are passed on (a file to open).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install_deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$(nproc)" --target sorvane
# The Help windows' pictures go into the user-data folder when they are missing
# (the program itself never creates that folder).
docs=$(xdg-user-dir DOCUMENTS 2>/dev/null || true)
if [ -z "$docs" ] || [ "$docs" = "$HOME" ]; then docs="$HOME/Documents"; fi
images="$docs/SORVANE SCANNER/Images"
for picture in KeyboardShortcuts.png MouseControls.png; do
  if [ ! -e "$images/$picture" ]; then
    mkdir -p "$images"
    cp "data/Images/$picture" "$images/$picture"
  fi
done
exec ./build/bin/sorvane "$@"
