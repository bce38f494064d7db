#!/bin/sh
# Two builds of one benchmark program (an older copy and the current one)
# pinned to the same core, runs alternating, each run the medians of
# interleaved repetitions; the load is printed with every run. Usage:
#   scripts/ab_bench.sh OLD_BINARY NEW_BINARY --filter REGEX [--core N]
#       [--runs N] [--repetitions N]
# For example, the winding fix and its parts:
#   cp build/bench/bench_winding_subdivision /tmp/old   (before the change)
#   scripts/ab_bench.sh /tmp/old build/bench/bench_winding_subdivision \
#     --filter 'FixEdges|WindingParts'
set -u
cd "$(dirname "$0")/.."
old=${1:?old benchmark binary}
new=${2:?new benchmark binary}
shift 2
core=3 runs=3 repetitions=5 filter=
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$filter" ] || { echo "--filter is needed" >&2; exit 2; }
i=1
while [ "$i" -le "$runs" ]; do
  for b in "$old" "$new"; do
    echo "== $b, run $i, load:$(uptime | sed 's/.*average://')"
    taskset -c "$core" "$b" --benchmark_filter="$filter" --benchmark_repetitions="$repetitions" \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      2>/dev/null | grep median
  done
  i=$((i + 1))
done
