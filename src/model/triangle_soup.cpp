#include "model/triangle_soup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/progress.h"

namespace {

// Cell of the search grid for ReindexSoupVertices, clamped far from overflow.
int64_t CellOf(float v, double cell) {
  const double c = std::floor(double(v) / cell);
  return int64_t(std::max(-4.0e18, std::min(4.0e18, c)));
}

}  // namespace

void SoupToIndexedMesh(Vec3f* positions, Triangle* triangles, const float* soup,
                       int32_t triangle_count) {
  for (int32_t i = 0; i < triangle_count; ++i) {
    const float* s = soup + kSoupFloatsPerTriangle * int64_t(i);
    positions[3 * i] = Vec3f(s[0], s[1], s[2]);
    positions[3 * i + 1] = Vec3f(s[3], s[4], s[5]);
    positions[3 * i + 2] = Vec3f(s[6], s[7], s[8]);
    triangles[i] = Triangle(3 * i, 3 * i + 1, 3 * i + 2);
  }
}

void ReindexSoupVertices(int32_t n, const float* soup) {
  // Every vertex against every corner would take vertices x corners steps.
  // Vertices are bucketed by cells twice the tolerance wide, so a vertex
  // within tolerance of a corner lies in the corner's cell or a neighbour;
  // among those the exact test picks the highest index, as the full scan does.
  ProgressBegin();
  if (n <= 0 || !MeshRecord.Positions || !MeshRecord.Triangles || !soup) return;
  const float tolerance = 0.00001f;
  const double cell = 2.0 * double(tolerance);
  struct Entry {
    std::array<int64_t, 3> key;
    int32_t vertex;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(n));
  const Vec3f* p = MeshRecord.Positions;
  ProgressTicker ticker{float(n)};
  for (int32_t i = 0; i < n; ++i) {
    ticker.Tick(i);
    if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y) || !std::isfinite(p[i].z)) continue;
    entries.push_back({{CellOf(p[i].x, cell), CellOf(p[i].y, cell), CellOf(p[i].z, cell)}, i});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.vertex < b.vertex;
  });
  auto less_key = [](const Entry& a, const std::array<int64_t, 3>& k) { return a.key < k; };
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    for (int k = 0; k < 3; ++k) {
      const float* c = soup + kSoupFloatsPerTriangle * int64_t(t) + 3 * k;
      if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) continue;
      const int64_t cx = CellOf(c[0], cell), cy = CellOf(c[1], cell), cz = CellOf(c[2], cell);
      int32_t best = -1;
      for (int64_t dx = -1; dx <= 1; ++dx)
        for (int64_t dy = -1; dy <= 1; ++dy)
          for (int64_t dz = -1; dz <= 1; ++dz) {
            const std::array<int64_t, 3> key{cx + dx, cy + dy, cz + dz};
            auto it = std::lower_bound(entries.begin(), entries.end(), key, less_key);
            for (; it != entries.end() && it->key == key; ++it) {
              const Vec3f& v = p[it->vertex];
              if (NearlyEqual(c[0], v.x, tolerance) && NearlyEqual(c[1], v.y, tolerance) &&
                  NearlyEqual(c[2], v.z, tolerance))
                best = std::max(best, it->vertex);
            }
          }
      if (best >= 0) MeshRecord.Triangles[t][k] = best;
    }
  }
  ticker.Tick(n);
}
