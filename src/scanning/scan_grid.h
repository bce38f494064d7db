#pragma once
// The scan's grid mesh: the sampled pixels of the fringe images that carry a
// point become vertices, and neighbouring vertices are joined cell by cell
// into triangles, without any search structure.
//
// A sampled pixel (row and column multiples of the step) is a vertex when the
// state map marks it (UnwrappedMark), the low-modulation mask accepts it and
// the conversion gave it a point: its IndexGrid entry lies in 0 .. points - 1.
// A marked pixel whose conversion gave no point (-1 in the grid: coordinates
// not finite, or Remove Ref) is no vertex, so nothing reaches a stale point.
//
// Cell rule, cells visited row by row with corners A = (r, c), B = (r, c+s),
// C = (r+s, c), D = (r+s, c+s) for r < rows - s, c < cols - s:
//   A and D vertices: (D, A, B) when B is one, then (C, A, D) when C is one;
//   otherwise B and C vertices: (C, A, B) when A is one, then (C, B, D) when D
//   is one; otherwise nothing.
// Every triangle runs counter-clockwise in the (column, row) plane.
#include <cstdint>
#include <opencv2/core/mat.hpp>

#include "model/types.h"
#include "scanning/state.h"

// The sampling step in pixels of numbering, triangulation and conversion; the
// per-frame update takes it from the scanning module's "Render" slider.
extern int RenderStep;
// The cosine of 10 degrees: grid triangles with a corner whose absolute cosine
// is not below it (a corner under 10 or over 170 degrees) are dropped.
inline constexpr float TriangleAngleThreshold = 0.98480773f;

// Where the vertices of a grid come from.
struct ScanGridSource {
  const cv::Mat* state_map = nullptr;       // CV_32FC1; the marks
  const cv::Mat* low_modulation = nullptr;  // CV_8UC1 of the same size, or null: not checked
  int32_t* const* index_grid = nullptr;     // the conversion's numbers
  int32_t grid_rows = 0, grid_cols = 0;     // what the index grid covers
  int32_t point_count = 0;                  // points the numbers may name
  int step = 1;
};

// The process-wide grid of the live scan: PhaseMapSet's state map and
// low-modulation mask, IndexGrid, the given point count and step.
ScanGridSource LiveScanGrid(int32_t point_count, int step);

// Writes into `numbers` (a grid of the state map's size) the rank of every
// vertex in row-major order, 0 first, and -1 for every other sampled pixel;
// returns the number of vertices. Pixels off the step are not written.
int NumberValidGridPixels(int32_t** numbers, const ScanGridSource& source);
// The number of triangles the cell rule makes, before the angle filter.
int CountScanGridTriangles(const ScanGridSource& source);
// The cell rule's triangles, each kept only when all three corner cosines
// (|a.c|, |a.b|, |b.c| of the unit a = P0 - P1, b = P1 - P2, c = P2 - P0,
// clamped to [0.0001, 1]) are below the threshold; vertex numbers are the
// index grid's, points[i] is vertex i. At most `capacity` triangles are kept
// (CountScanGridTriangles is always enough); returns how many were kept, the
// first entries of `triangles`.
int TriangulateScanGrid(const ScanGridSource& source, float threshold, const Vec3f* points,
                        Triangle* triangles, int64_t capacity);
// TriangulateScanGrid of the live scan into ScanTriangles, with ScanPoints
// (ScanVertexCount of them) and RenderStep; 0 without ScanTriangles, points or
// a state map.
int TriangulateScanStaging(float threshold);

// Calls emit(A, B, C) for each triangle of the cell rule in order, with the
// given vertex numbers (live winding). Shared by the counting, the
// triangulation and the writers.
template <class Emit>
void ForEachScanGridTriangle(const ScanGridSource& source, Emit emit);

// ---------------------------------------------------------------------------

namespace scan_grid_detail {

// Row pointers of one sampled row, for the vertex test.
struct RowView {
  const float* states = nullptr;
  const uint8_t* low = nullptr;
  const int32_t* numbers = nullptr;
  int32_t columns = 0;  // of the index grid
};

inline RowView Row(const ScanGridSource& s, int r) {
  RowView v;
  v.states = s.state_map->ptr<float>(r);
  v.low = s.low_modulation ? s.low_modulation->ptr<uint8_t>(r) : nullptr;
  if (s.index_grid && r < s.grid_rows && s.index_grid[r]) {
    v.numbers = s.index_grid[r];
    v.columns = s.grid_cols;
  }
  return v;
}

// The vertex number of column c, or -1.
inline int32_t VertexAt(const RowView& v, int c, uint32_t point_count) {
  if (v.states[c] != UnwrappedMark || (v.low && v.low[c] != 0) || c >= v.columns) return -1;
  const int32_t n = v.numbers[c];
  return uint32_t(n) < point_count ? n : -1;
}

// The state map the source can be read with, or false.
bool Usable(const ScanGridSource& s);

}  // namespace scan_grid_detail

template <class Emit>
void ForEachScanGridTriangle(const ScanGridSource& source, Emit emit) {
  using namespace scan_grid_detail;
  if (!Usable(source)) return;
  const int s = source.step < 1 ? 1 : source.step;
  const int rows = source.state_map->rows, cols = source.state_map->cols;
  const uint32_t np = uint32_t(source.point_count < 0 ? 0 : source.point_count);
  for (int r = 0; r < rows - s; r += s) {
    const RowView top = Row(source, r), bottom = Row(source, r + s);
    if (cols <= s) break;
    int32_t a = VertexAt(top, 0, np), c = VertexAt(bottom, 0, np);
    for (int col = 0; col < cols - s; col += s) {
      const int32_t b = VertexAt(top, col + s, np), d = VertexAt(bottom, col + s, np);
      if (a >= 0 && d >= 0) {
        if (b >= 0) emit(d, a, b);
        if (c >= 0) emit(c, a, d);
      } else if (b >= 0 && c >= 0) {
        if (a >= 0) emit(c, a, b);
        if (d >= 0) emit(c, b, d);
      }
      a = b;
      c = d;
    }
  }
}
