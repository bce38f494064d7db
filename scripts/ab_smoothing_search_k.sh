#!/bin/sh
# The point-cloud smoothing's search on one thread at several neighbourhood
# sizes: the bucket grid it used before (PointNeighborGrid, taken from the
# commit named below) beside ClosestPointGrid, on the 1,000,000 scan points
# of bench_point_smoothing, three runs each, alternating, pinned to one core.
# bench_point_smoothing times k = 6 only; this covers the wider
# neighbourhoods, where both searches change strategy (the old one above
# 32 points, the new one above 128). Needs the build tree's model library.
# Usage: scripts/ab_smoothing_search_k.sh [--core N] [K ...]   (default K: 6 40 150)
set -eu
cd "$(dirname "$0")/.."
core=3
if [ "${1:-}" = --core ]; then core=$2; shift 2; fi
[ $# -gt 0 ] || set -- 6 40 150
old_commit=f19f95a
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
git show "$old_commit:src/reconstruction/point_neighbors.h" >"$dir/point_neighbors.h"
git show "$old_commit:src/reconstruction/point_neighbors.cpp" |
  sed 's|"reconstruction/point_neighbors.h"|"point_neighbors.h"|' >"$dir/point_neighbors.cpp"
cat >"$dir/search.cpp" <<'EOF'
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "point_neighbors.h"
#include "processing/closest_points.h"

int main(int, char** argv) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> u(-0.3f, 0.3f);
  std::vector<Vec3f> p;
  for (int j = 0; j < 1000; ++j)
    for (int i = 0; i < 1000; ++i) {
      const float x = float(i) + u(random), y = float(j) + u(random);
      p.emplace_back(x, y, 20.0f * std::sin(x * 0.01f) * std::cos(y * 0.013f) + u(random));
    }
  const int k = std::atoi(argv[1]);
  const bool old = std::atoi(argv[2]) == 0;
  long sum = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const auto take = [&](int32_t, const int32_t* ids, int32_t n) { sum += ids[n - 1]; };
  if (old) {
    PointNeighborGrid grid;
    grid.Build(&p[0].x, int32_t(p.size()), std::max(2, std::min(k, 64)));
    grid.NearestAll(k, 0, grid.BucketCount(), take);
  } else {
    ClosestPointGrid grid;
    ClosestPointGrid::Scratch scratch;
    grid.Build(p.data(), int32_t(p.size()), k);
    grid.VisitCells(0, grid.cell_count(), scratch, take);
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("%s k=%d %.0f ms\n", old ? "PointNeighborGrid" : "ClosestPointGrid ", k,
              std::chrono::duration<double, std::milli>(t1 - t0).count());
  return sum == 0;
}
EOF
g++ -std=c++17 -O2 -g -DNDEBUG -Isrc "$dir/search.cpp" "$dir/point_neighbors.cpp" \
  src/processing/closest_points.cpp build/src/model/libsorvane_model.a -o "$dir/search"
echo "load:$(uptime | sed 's/.*average://')"
for k in "$@"; do
  for run in 1 2 3; do
    taskset -c "$core" "$dir/search" "$k" 0
    taskset -c "$core" "$dir/search" "$k" 1
  done
done
