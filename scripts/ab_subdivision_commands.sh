#!/bin/sh
# The library commands on the model beside their filters alone, from two
# builds of the subdivision benchmark (an older copy and the current one),
# each pinned to the same core, runs alternating, medians of interleaved
# repetitions; then, with --callgrind, the instructions of each command and
# of its filter under callgrind, one run per pair (steady on a loaded
# machine, where the times are not; about 4 minutes). Usage:
#   scripts/ab_subdivision_commands.sh OLD_BINARY [NEW_BINARY] [--core N]
#       [--runs N] [--filter REGEX] [--callgrind]
# NEW_BINARY defaults to build/bench/bench_subdivision_filters. The older
# binary needs no callgrind support (it is only timed).
set -u
cd "$(dirname "$0")/.."
old=${1:?old benchmark binary}
shift
new=build/bench/bench_subdivision_filters
case "${1:-}" in -*|"") ;; *) new=$1; shift ;; esac
core=3 runs=3 callgrind=0
filter='^BM_(VtkLoop|LoopCommand|VtkLinear|LinearCommand|VtkButterfly|ButterflyCommand|OwnSqrt3|Sqrt3Command|VtkQuadricDecimation|QuadricDecimationCommand)$'
while [ $# -gt 0 ]; do
  case $1 in
    --core) core=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --filter) filter=$2; shift 2 ;;
    --callgrind) callgrind=1; shift ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
i=1
while [ "$i" -le "$runs" ]; do
  for b in "$old" "$new"; do
    echo "== $b, run $i, load:$(uptime | sed 's/.*average://')"
    taskset -c "$core" "$b" --benchmark_filter="$filter" --benchmark_repetitions=5 \
      --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
      2>/dev/null | grep median
  done
  i=$((i + 1))
done
[ "$callgrind" = 1 ] || exit 0
# One callgrind run per command and its filter, so that the commands that
# share SubdivideMesh are counted apart: the inclusive instructions of the
# command and of the filter's benchmark body (the torus it reads is built
# once, outside the timing), and their ratio.
out=$(mktemp -d)
for pair in Linear:LinearCommand Loop:LoopCommand Butterfly:ButterflyCommand \
            QuadricDecimation:QuadricDecimationCommand; do
  f=${pair%%:*} c=${pair##*:}
  valgrind --tool=callgrind --callgrind-out-file="$out/$f" --toggle-collect='SubdivideMesh(int)' \
    --toggle-collect='DecimateMesh(*' --toggle-collect="*BM_Vtk$f(*" "$new" \
    --benchmark_filter="^BM_(Vtk$f|$c)\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out/$f" 2>/dev/null |
    grep -E '^ *[0-9,]+ .*(SubdivideMesh\(int\)|DecimateMesh\(int|BM_Vtk[A-Za-z]*\(benchmark)' |
    grep -v '=>' | tr -d , |
    awk -v name="$f" '/BM_Vtk/ && $1 > filter {filter = $1} !/BM_Vtk/ && $1 > command {command = $1}
      END {printf "%-18s command %14.0f  filter %14.0f  ratio %.3f\n", name, command, filter, command / filter}'
done
rm -rf "$out"
