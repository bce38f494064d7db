#!/bin/sh
# Measures the real-time scanning loop's rate in the real program: 640 x 480,
# 4 steps, delay 3, multi-level unwrapping, the program pinned to one core
# with Mesa's software rasteriser on one thread, over 30 s after a warm-up
# (about 60 s in all). Needs a built tree (build/ unless SORVANE_BUILD_DIR
# names another). Arguments go to the driver, for example:
#   scripts/measure_rt_rate.sh --core 5 --seconds 30 --delay 3 [--mesh]
# It prints the frames per second of the schedule, the camera passes, the
# sets completed, skipped and processed, the bad sets and each thread's share
# of the core; exit code 0 when 40 frames/s are met with nothing skipped.
set -u
cd "$(dirname "$0")/.."
build=${SORVANE_BUILD_DIR:-build}
driver="$build/tests/gui/rt_rate_driver"
[ -x "$driver" ] || { echo "measure_rt_rate.sh: build $driver first" >&2; exit 2; }
echo "load: $(uptime)"
exec ./scripts/run_on_xvfb.sh "$driver" "$@"
