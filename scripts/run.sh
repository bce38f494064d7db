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

# The shader effects the Rendering > Shaders menu reads from the user-data
# folder (found as the program finds it): copied there when missing, never
# over a file the user has edited.
documents=${XDG_DOCUMENTS_DIR:-}
dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
if [[ "$documents" != /* ]] && [ -f "$dirs" ]; then
  documents=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"\r\{0,1\}$/\1/p' "$dirs" | head -n 1)
  documents=${documents/#\$HOME/$HOME}
  # A Documents entry equal to the home folder means "disabled".
  if [[ "$documents" != /* ]] || [ "${documents%/}" = "${HOME%/}" ]; then documents=""; fi
fi
data_folder="${documents:-$HOME/Documents}"
data_folder="${data_folder%/}/SORVANE SCANNER"
shaders="$data_folder/Shaders"
mkdir -p "$shaders"
for file in data/Shaders/*.vert data/Shaders/*.frag; do
  [ -e "$shaders/${file##*/}" ] || cp "$file" "$shaders/"
done
# The Help windows' pictures, the same way.
mkdir -p "$data_folder/Images"
for file in data/Images/*.png; do
  [ -e "$data_folder/Images/${file##*/}" ] || cp "$file" "$data_folder/Images/"
done
# The folders the program writes into: it makes none of them itself (only
# the camera's, the calibration's and the real-time scanner's saves make
# theirs), and says so when a write into one fails.
mkdir -p "$data_folder/CapturedImages" "$data_folder/CapturedVideos" \
  "$data_folder/Samples/calibration_images"

exec ./build/bin/sorvane "$@"
