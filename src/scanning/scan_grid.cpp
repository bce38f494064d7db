#include "scanning/scan_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "scanning/state.h"

int RenderStep = 1;

namespace {

// [0.0001, 1]; a NaN (a triangle with coincident corners) stays NaN and so
// never passes a threshold.
inline float ClampCosine(float x) { return x < 0.0001f ? 0.0001f : (x > 1.0f ? 1.0f : x); }

// Unit edge directions, one array per component.
struct Edges {
  std::vector<float> x, y, z;
  void Resize(size_t n) {
    x.resize(n);
    y.resize(n);
    z.resize(n);
  }
  Vec3f operator[](size_t k) const { return Vec3f(x[k], y[k], z[k]); }
};

// One sampled row: its vertex numbers and their points (the origin where a
// pixel is no vertex), one array per component.
struct SampledRow {
  std::vector<int32_t> id;
  std::vector<float> x, y, z;
  void Resize(size_t n) {
    id.resize(n);
    x.resize(n);
    y.resize(n);
    z.resize(n);
  }
};

// o[k] = unit(p[k] - q[k]) for k < n, as NormalizeVector computes it. The
// outputs are never read through the inputs; said as restrict parameters
// (the compiler honours them there, out of line), the loop becomes vector
// code.
[[gnu::noinline]] void UnitDifferenceLoop(size_t n, const float* __restrict px,
                                          const float* __restrict py, const float* __restrict pz,
                                          const float* __restrict qx, const float* __restrict qy,
                                          const float* __restrict qz, float* __restrict ox,
                                          float* __restrict oy, float* __restrict oz) {
  for (size_t k = 0; k < n; ++k) {
    const float ex = px[k] - qx[k], ey = py[k] - qy[k], ez = pz[k] - qz[k];
    const float length = std::sqrt(ex * ex + ey * ey + ez * ez);
    ox[k] = ex / length;
    oy[k] = ey / length;
    oz[k] = ez / length;
  }
}

// out[k] = unit(p[k] - q[k + shift]) for k < n.
void UnitDifferences(const SampledRow& p, const SampledRow& q, size_t shift, size_t n, Edges& out) {
  UnitDifferenceLoop(n, p.x.data(), p.y.data(), p.z.data(), q.x.data() + shift, q.y.data() + shift,
                     q.z.data() + shift, out.x.data(), out.y.data(), out.z.data());
}

// The three corner cosines of a triangle from its three edge directions
// (each up to sign: a negated unit vector only negates the products).
inline bool CornersBelow(const Vec3f& e0, const Vec3f& e1, const Vec3f& e2, float threshold) {
  return ClampCosine(std::fabs(Dot(e0, e2))) < threshold &&
         ClampCosine(std::fabs(Dot(e0, e1))) < threshold &&
         ClampCosine(std::fabs(Dot(e1, e2))) < threshold;
}

inline float DotAt(const float* __restrict ax, const float* __restrict ay,
                   const float* __restrict az, const float* __restrict bx,
                   const float* __restrict by, const float* __restrict bz, size_t i, size_t j) {
  return ax[i] * bx[j] + ay[i] * by[j] + az[i] * bz[j];
}

// The loop of WholeCellTests; restrict parameters (of edges h, g, v, d) let
// it become vector code (kept out of line, where the promise holds).
[[gnu::noinline]] void WholeCellLoop(size_t cells, float threshold, const float* __restrict hx,
                                     const float* __restrict hy, const float* __restrict hz,
                                     const float* __restrict gx, const float* __restrict gy,
                                     const float* __restrict gz, const float* __restrict vx,
                                     const float* __restrict vy, const float* __restrict vz,
                                     const float* __restrict dx, const float* __restrict dy,
                                     const float* __restrict dz, uint8_t* __restrict keep_upper,
                                     uint8_t* __restrict keep_lower) {
  for (size_t k = 0; k < cells; ++k) {
    // (D, A, B): edges A - D, A - B, B - D.
    const float u0 = ClampCosine(std::fabs(DotAt(dx, dy, dz, vx, vy, vz, k, k + 1)));
    const float u1 = ClampCosine(std::fabs(DotAt(dx, dy, dz, hx, hy, hz, k, k)));
    const float u2 = ClampCosine(std::fabs(DotAt(hx, hy, hz, vx, vy, vz, k, k + 1)));
    keep_upper[k] = (u0 < threshold) & (u1 < threshold) & (u2 < threshold);
    // (C, A, D): edges A - C, A - D, C - D.
    const float l0 = ClampCosine(std::fabs(DotAt(vx, vy, vz, gx, gy, gz, k, k)));
    const float l1 = ClampCosine(std::fabs(DotAt(vx, vy, vz, dx, dy, dz, k, k)));
    const float l2 = ClampCosine(std::fabs(DotAt(dx, dy, dz, gx, gy, gz, k, k)));
    keep_lower[k] = (l0 < threshold) & (l1 < threshold) & (l2 < threshold);
  }
}

// The angle test of the two triangles of every whole cell, (D, A, B) into
// keep_upper and (C, A, D) into keep_lower; cells with a missing corner get
// flags that nobody reads.
void WholeCellTests(size_t cells, float threshold, const Edges& top, const Edges& bottom,
                    const Edges& vertical, const Edges& diagonal, uint8_t* keep_upper,
                    uint8_t* keep_lower) {
  WholeCellLoop(cells, threshold, top.x.data(), top.y.data(), top.z.data(), bottom.x.data(),
                bottom.y.data(), bottom.z.data(), vertical.x.data(), vertical.y.data(),
                vertical.z.data(), diagonal.x.data(), diagonal.y.data(), diagonal.z.data(),
                keep_upper, keep_lower);
}

// The row's vertices (by the grid rule) and their points.
void LoadRow(const ScanGridSource& source, int r, size_t columns, const Vec3f* points,
             SampledRow& row) {
  using namespace scan_grid_detail;
  const RowView view = Row(source, r);
  const uint32_t np = uint32_t(source.point_count < 0 ? 0 : source.point_count);
  const int s = source.step < 1 ? 1 : source.step;
  for (size_t k = 0; k < columns; ++k) {
    const int32_t v = VertexAt(view, int(k) * s, np);
    row.id[k] = v;
    const Vec3f p = v >= 0 ? points[v] : Vec3f();
    row.x[k] = p.x;
    row.y[k] = p.y;
    row.z[k] = p.z;
  }
}

}  // namespace

bool scan_grid_detail::Usable(const ScanGridSource& s) {
  if (!s.state_map || s.state_map->empty() || s.state_map->type() != CV_32FC1) return false;
  if (s.low_modulation &&
      (s.low_modulation->type() != CV_8UC1 || s.low_modulation->size() != s.state_map->size()))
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
  if (!points || !triangles || capacity <= 0 || !scan_grid_detail::Usable(source)) return 0;
  const int s = source.step < 1 ? 1 : source.step;
  const int rows = source.state_map->rows, cols = source.state_map->cols;
  if (rows <= s || cols <= s) return 0;
  // Sampled columns, and the cells between them.
  const size_t columns = size_t((cols - 1) / s + 1);
  const size_t cells = size_t((cols - s - 1) / s + 1);

  // The cell rule over rows of cached unit edges: every edge is normalised
  // once (horizontal ones serve the cells above and below), with exactly the
  // arithmetic of NormalizeVector, so the angle test decides as it would per
  // triangle.
  thread_local SampledRow top, bottom;
  thread_local Edges top_edges, bottom_edges, verticals, diagonals;
  thread_local std::vector<uint8_t> keep_upper, keep_lower;
  for (SampledRow* row : {&top, &bottom}) row->Resize(columns);
  for (Edges* e : {&top_edges, &bottom_edges, &verticals, &diagonals}) e->Resize(columns);
  keep_upper.resize(columns);
  keep_lower.resize(columns);

  LoadRow(source, 0, columns, points, top);
  UnitDifferences(top, top, 1, cells, top_edges);  // A - B
  int64_t kept = 0;
  for (int r = 0; r < rows - s; r += s) {
    LoadRow(source, r + s, columns, points, bottom);
    UnitDifferences(bottom, bottom, 1, cells, bottom_edges);  // C - D
    UnitDifferences(top, bottom, 0, cells + 1, verticals);    // A - C (B - D one further)
    UnitDifferences(top, bottom, 1, cells, diagonals);        // A - D
    WholeCellTests(cells, threshold, top_edges, bottom_edges, verticals, diagonals,
                   keep_upper.data(), keep_lower.data());
    for (size_t k = 0; k < cells; ++k) {
      const int32_t a = top.id[k], b = top.id[k + 1], c = bottom.id[k], d = bottom.id[k + 1];
      auto emit = [&](int32_t i0, int32_t i1, int32_t i2, const Vec3f& e0, const Vec3f& e1,
                      const Vec3f& e2) {
        if (kept < capacity && CornersBelow(e0, e1, e2, threshold))
          triangles[kept++] = Triangle(i0, i1, i2);
      };
      if (a >= 0 && d >= 0) {
        if (b >= 0 && keep_upper[k] && kept < capacity) triangles[kept++] = Triangle(d, a, b);
        if (c >= 0 && keep_lower[k] && kept < capacity) triangles[kept++] = Triangle(c, a, d);
      } else if (b >= 0 && c >= 0) {
        const Vec3f anti = NormalizeVector(points[b] - points[c]);  // B - C
        if (a >= 0) emit(c, a, b, verticals[k], top_edges[k], anti);
        if (d >= 0) emit(c, b, d, anti, verticals[k + 1], bottom_edges[k]);
      }
    }
    std::swap(top, bottom);
    std::swap(top_edges, bottom_edges);
  }
  return int(kept);
}

int TriangulateScanStaging(float threshold) {
  if (!ScanCloud.ScanTriangles || !ScanCloud.ScanPoints || PhaseMapSet.UnwrapStateMap.empty())
    return 0;
  const int32_t points = int32_t(std::min<int64_t>(ScanCloud.ScanVertexCount, ScanCloud.Capacity));
  return TriangulateScanGrid(LiveScanGrid(points, RenderStep), threshold, ScanCloud.ScanPoints,
                             ScanCloud.ScanTriangles, 3 * ScanCloud.Capacity);
}
