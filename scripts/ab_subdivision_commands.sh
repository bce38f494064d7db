#!/bin/sh
# The library commands on the model beside their filters alone, from two
# builds of the subdivision benchmark (an older copy and the current one),
# timed side by side by scripts/ab_bench.sh; then, with --callgrind, the
# instructions of each command and of its filter under callgrind, one run
# per pair (steady on a loaded machine, where the times are not; about 4
# minutes). Usage:
#   scripts/ab_subdivision_commands.sh OLD_BINARY [NEW_BINARY] [--callgrind]
#       [ab_bench.sh's options: --core N --runs N --filter REGEX ...]
# NEW_BINARY defaults to build/bench/bench_subdivision_filters. The older
# binary needs no callgrind support (it is only timed); --runs 0 skips the
# timed runs.
set -u
cd "$(dirname "$0")/.."
new=build/bench/bench_subdivision_filters
. scripts/ab_wrapper_args.sh
scripts/ab_bench.sh "$old" "$new" \
  --filter '^BM_(VtkLoop|LoopCommand|VtkLinear|LinearCommand|VtkButterfly|ButterflyCommand|OwnSqrt3|Sqrt3Command|VtkQuadricDecimation|QuadricDecimationCommand)$' \
  "$@" || exit
[ "$callgrind" = 1 ] || exit 0
# One callgrind run per command and its filter, so that the commands that
# share SubdivideMesh are counted apart: the inclusive instructions of the
# command and of the filter's benchmark body less the torus it reads (built
# once, outside the timing, but inside the body callgrind counts), and their
# ratio.
out=$(mktemp -d)
for pair in Linear:LinearCommand Loop:LoopCommand Butterfly:ButterflyCommand \
            QuadricDecimation:QuadricDecimationCommand; do
  f=${pair%%:*} c=${pair##*:}
  valgrind --tool=callgrind --callgrind-out-file="$out/$f" --toggle-collect='SubdivideMesh(int)' \
    --toggle-collect='DecimateMesh(*' --toggle-collect="*BM_Vtk$f(*" "$new" \
    --benchmark_filter="^BM_(Vtk$f|$c)\$" --benchmark_min_time=0.01 >/dev/null 2>&1
  callgrind_annotate --inclusive=yes "$out/$f" 2>/dev/null |
    grep -E '^ *[0-9,]+ .*(SubdivideMesh\(int\)|DecimateMesh\(int|BM_Vtk[A-Za-z]*\(benchmark|TorusPolyData\(\))' |
    grep -v '=>' | tr -d , |
    awk -v name="$f" '/TorusPolyData/ {if ($1 > torus) torus = $1; next}
      /BM_Vtk/ && $1 > filter {filter = $1} !/BM_Vtk/ && $1 > command {command = $1}
      END {filter -= torus
        printf "%-18s command %14.0f  filter %14.0f  ratio %.3f\n", name, command, filter, command / filter}'
done
rm -rf "$out"
