#!/bin/sh
# The closest-point average from two builds of the feature smoothing
# benchmark (an older copy and the current one), timed side by side by
# scripts/ab_bench.sh; with --callgrind also the instructions of the grid's
# search (the current build; steady on a loaded machine, where the times
# are not). Usage:
#   scripts/ab_closest_points.sh OLD_BINARY [NEW_BINARY] [--callgrind]
#       [ab_bench.sh's options: --core N --runs N --filter REGEX ...]
# NEW_BINARY defaults to build/bench/bench_feature_smoothing.
set -u
cd "$(dirname "$0")/.."
new=build/bench/bench_feature_smoothing
. scripts/ab_wrapper_args.sh
core=3
prev=
for a in "$@"; do [ "$prev" = --core ] && core=$a; prev=$a; done
scripts/ab_bench.sh "$old" "$new" --filter 'AverageIteration|PointLocatorAverage|ClosestPoint' \
  "$@" || exit
[ "$callgrind" = 1 ] || exit 0
cg=$(mktemp)
taskset -c "$core" valgrind --tool=callgrind --callgrind-out-file="$cg" \
  --toggle-collect='ClosestPointGrid::FindAllClosest*' "$new" \
  --benchmark_filter='ClosestPointGrid/' >/dev/null 2>&1
echo "instructions in the grid's search (3 iterations):"
callgrind_annotate "$cg" | grep 'PROGRAM TOTALS'
rm -f "$cg"
