#!/bin/sh
# The closest-point average from two builds of the feature smoothing
# benchmark (an older copy and the current one), pinned to the same core,
# one run of each in turn, the median of each benchmark's times over the
# runs; with --callgrind also the instructions of the grid's search (the
# current build; steady on a loaded machine, where the times are not).
# Usage:
#   scripts/ab_closest_points.sh OLD_BINARY [NEW_BINARY] [--core N] [--runs N]
#       [--filter REGEX] [--callgrind]
# NEW_BINARY defaults to build/bench/bench_feature_smoothing.
set -u
cd "$(dirname "$0")/.."
old=${1:?old benchmark binary}
shift
new=build/bench/bench_feature_smoothing
case "${1:-}" in -*|"") ;; *) new=$1; shift ;; esac
core=3 runs=7 callgrind=0
filter='AverageIteration|PointLocatorAverage|ClosestPoint'
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
out=$(mktemp)
echo "load before:$(uptime | sed 's/.*average://')"
i=1
while [ "$i" -le "$runs" ]; do
  for side in old new; do
    if [ $side = old ]; then b=$old; else b=$new; fi
    taskset -c "$core" "$b" --benchmark_filter="$filter" 2>/dev/null |
      awk -v side=$side '$1 ~ /^BM_/ {print side, $1, $2, $4}' >>"$out"
  done
  i=$((i + 1))
done
echo "load after:$(uptime | sed 's/.*average://')"
echo "side benchmark median_real_ms its_cpu_ms runs (the run of the median real time)"
sort -k1,1 -k2,2 -k3,3n "$out" | awk '
  function flush() {
    if (n) printf "%s %s %s %s %d\n", key_side, key_name, real[int((n + 1) / 2)], cpu[int((n + 1) / 2)], n
    n = 0
  }
  $1 != key_side || $2 != key_name { flush(); key_side = $1; key_name = $2 }
  { n++; real[n] = $3; cpu[n] = $4 }
  END { flush() }'
rm -f "$out"
[ "$callgrind" = 1 ] || exit 0
cg=$(mktemp)
taskset -c "$core" valgrind --tool=callgrind --callgrind-out-file="$cg" \
  --toggle-collect='ClosestPointGrid::FindAllClosest*' "$new" \
  --benchmark_filter='ClosestPointGrid/' >/dev/null 2>&1
echo "instructions in the grid's search (3 iterations):"
callgrind_annotate "$cg" | grep 'PROGRAM TOTALS'
rm -f "$cg"
