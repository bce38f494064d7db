#!/bin/sh
# Measures what the real program costs at rest: a model of 2,000,000
# triangles opened and drawn, then the program's share of one core over 10 s
# at rest, over 10 s with "Animate" ticked, and over 10 s after unticking it
# (its own CPU time from /proc, all threads; Mesa's software rasteriser).
# Needs a built tree (build/ unless SORVANE_BUILD_DIR names another).
# Arguments go to the driver, for example:
#   scripts/measure_rest_cost.sh --seconds 10 --rings 1000 --goal 1 [--core 5]
# (--rings 0: the same spans with no model open).
# Exit code 0 when both spans at rest stay under the goal (1% of a core).
set -u
cd "$(dirname "$0")/.."
build=${SORVANE_BUILD_DIR:-build}
driver="$build/tests/gui/rest_cost_driver"
[ -x "$driver" ] || { echo "measure_rest_cost.sh: build $driver first" >&2; exit 2; }
echo "load: $(uptime)"
exec ./scripts/run_on_xvfb.sh "$driver" "$@"
