#pragma once
// Shape checks of a polygon surface: closedness, Euler characteristic,
// signed volume, connected pieces.
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace power_crust_test {

struct SurfaceFacts {
  long vertices = 0, edges = 0, faces = 0;
  long edges_not_in_two = 0;
  double volume = 0;  // signed, positive for outward faces
  int pieces = 0;
  int Euler() const { return static_cast<int>(vertices - edges + faces); }
};

// Counted in flat arrays over the point indices and a sorted edge list: the
// large runs give surfaces of a million polygons.
inline SurfaceFacts Examine(const std::vector<double>& points,
                            const std::vector<std::vector<long>>& polygons) {
  SurfaceFacts f;
  const long n = static_cast<long>(points.size() / 3);
  std::vector<std::pair<long, long>> edges;
  std::vector<char> used(static_cast<size_t>(n), 0);
  std::vector<long> parent(static_cast<size_t>(n));
  for (long v = 0; v < n; ++v) parent[static_cast<size_t>(v)] = v;
  auto find = [&](long x) {
    while (parent[static_cast<size_t>(x)] != x)
      x = parent[static_cast<size_t>(x)] = parent[static_cast<size_t>(parent[static_cast<size_t>(x)])];
    return x;
  };
  for (const auto& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      long a = poly[i], b = poly[(i + 1) % poly.size()];
      edges.emplace_back(std::min(a, b), std::max(a, b));
      used[static_cast<size_t>(a)] = 1;
      parent[static_cast<size_t>(find(a))] = find(b);
    }
    // Relative to the first point, so that a surface far from the origin
    // loses no precision.
    auto at = [&](long v, double* out) {
      for (int k = 0; k < 3; ++k) out[k] = points[3 * v + k] - points[k];
    };
    double p0[3], p1[3], p2[3];
    at(poly[0], p0);
    for (size_t i = 1; i + 1 < poly.size(); ++i) {
      at(poly[i], p1);
      at(poly[i + 1], p2);
      f.volume += (p0[0] * (p1[1] * p2[2] - p1[2] * p2[1]) - p0[1] * (p1[0] * p2[2] - p1[2] * p2[0]) +
                   p0[2] * (p1[0] * p2[1] - p1[1] * p2[0])) / 6;
    }
  }
  std::sort(edges.begin(), edges.end());
  for (size_t i = 0; i < edges.size();) {
    size_t j = i;
    while (j < edges.size() && edges[j] == edges[i]) ++j;
    ++f.edges;
    f.edges_not_in_two += j - i != 2;
    i = j;
  }
  f.faces = static_cast<long>(polygons.size());
  for (long v = 0; v < n; ++v) {
    if (!used[static_cast<size_t>(v)]) continue;
    ++f.vertices;
    f.pieces += find(v) == v;
  }
  return f;
}

// The same facts of a library surface's polygons.
inline SurfaceFacts Examine(vtkPolyData* poly) {
  std::vector<double> xyz(3 * poly->GetNumberOfPoints());
  for (vtkIdType i = 0; i < poly->GetNumberOfPoints(); ++i) poly->GetPoint(i, &xyz[3 * i]);
  std::vector<std::vector<long>> polys;
  vtkNew<vtkIdList> ids;
  vtkCellArray* cells = poly->GetPolys();
  for (cells->InitTraversal(); cells->GetNextCell(ids);) {
    polys.emplace_back();
    for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) polys.back().push_back(ids->GetId(k));
  }
  return Examine(xyz, polys);
}

}  // namespace power_crust_test
