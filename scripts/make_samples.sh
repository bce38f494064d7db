#!/usr/bin/env bash
# Makes the sample data under data/Samples/ again (the models File > Recent
# Files starts with, and the sample fringe image set with its settings.txt)
# with tools/make_samples.cpp, on a virtual X server: its scans come from the
# program's virtual scanner, which draws with OpenGL. The same files at every
# run. Uses the build folder `build` (or $SORVANE_BUILD_DIR), configured as
# the start or the test command configures it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SORVANE_BUILD_DIR:-build}
cmake --build "$build" -j "${SORVANE_JOBS:-$(nproc)}" --target sorvane_make_samples
out=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-samples.XXXXXX")
trap 'rm -rf "$out"' EXIT
./scripts/run_on_xvfb.sh -s "-screen 0 1280x1024x24" "$build/bin/sorvane_make_samples" "$out"
# Only what the program makes: the calibration images' folder and a user's
# files stay out of the repository.
rm -rf data/Samples/models data/Samples/fringe_images
mkdir -p data/Samples
cp -r "$out/models" "$out/fringe_images" data/Samples/
du -sh data/Samples
