#include "scanning/scan_grid.h"

#include <algorithm>
#include <cmath>

#include "scanning/state.h"

int RenderStep = 1;

namespace {

// [0.0001, 1]; a NaN (a triangle with coincident corners) stays NaN and so
// never passes a threshold.
inline float ClampCosine(float x) { return x < 0.0001f ? 0.0001f : (x > 1.0f ? 1.0f : x); }

inline bool CornersBelow(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, float threshold) {
  const Vec3f a = NormalizeVector(p0 - p1);
  const Vec3f b = NormalizeVector(p1 - p2);
  const Vec3f c = NormalizeVector(p2 - p0);
  return ClampCosine(std::fabs(Dot(a, c))) < threshold &&
         ClampCosine(std::fabs(Dot(a, b))) < threshold &&
         ClampCosine(std::fabs(Dot(b, c))) < threshold;
}

}  // namespace

bool scan_grid_detail::Usable(const ScanGridSource& s) {
  if (!s.state_map || s.state_map->empty() || s.state_map->type() != CV_32FC1) return false;
  if (s.low_modulation && (s.low_modulation->type() != CV_8UC1 ||
                           s.low_modulation->size() != s.state_map->size()))
    return false;
  return true;
}

ScanGridSource LiveScanGrid(int32_t point_count, int step) {
  ScanGridSource s;
  s.state_map = &PhaseMapSet.UnwrapStateMap;
  if (!PhaseMapSet.ObjectLowModulationMask.empty())
    s.low_modulation = &PhaseMapSet.ObjectLowModulationMask;
  s.index_grid = IndexGrid;
  s.grid_rows = IndexGridRows;
  s.grid_cols = IndexGridColumns;
  s.point_count = point_count;
  s.step = step;
  return s;
}

int NumberValidGridPixels(int32_t** numbers, const ScanGridSource& source) {
  using namespace scan_grid_detail;
  if (!numbers || !Usable(source)) return 0;
  const int s = source.step < 1 ? 1 : source.step;
  const int rows = source.state_map->rows, cols = source.state_map->cols;
  const uint32_t np = uint32_t(source.point_count < 0 ? 0 : source.point_count);
  int n = 0;
  for (int r = 0; r < rows; r += s) {
    const RowView row = Row(source, r);
    int32_t* out = numbers[r];
    for (int c = 0; c < cols; c += s) out[c] = VertexAt(row, c, np) >= 0 ? n++ : -1;
  }
  return n;
}

int CountScanGridTriangles(const ScanGridSource& source) {
  int n = 0;
  ForEachScanGridTriangle(source, [&n](int32_t, int32_t, int32_t) { ++n; });
  return n;
}

int TriangulateScanGrid(const ScanGridSource& source, float threshold, const Vec3f* points,
                        Triangle* triangles, int64_t capacity) {
  if (!points || !triangles || capacity <= 0) return 0;
  int64_t kept = 0;
  ForEachScanGridTriangle(source, [&](int32_t i0, int32_t i1, int32_t i2) {
    if (kept >= capacity) return;
    if (!CornersBelow(points[i0], points[i1], points[i2], threshold)) return;
    triangles[kept++] = Triangle(i0, i1, i2);
  });
  return int(kept);
}

int TriangulateScanStaging(float threshold) {
  if (!ScanCloud.ScanTriangles || !ScanCloud.ScanPoints || PhaseMapSet.UnwrapStateMap.empty())
    return 0;
  const int32_t points =
      int32_t(std::min<int64_t>(ScanCloud.ScanVertexCount, ScanCloud.Capacity));
  return TriangulateScanGrid(LiveScanGrid(points, RenderStep), threshold, ScanCloud.ScanPoints,
                             ScanCloud.ScanTriangles, 3 * ScanCloud.Capacity);
}
