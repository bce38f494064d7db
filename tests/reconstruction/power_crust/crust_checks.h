#pragma once
// Shape checks of a polygon surface: closedness, Euler characteristic,
// signed volume, connected pieces.
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <map>
#include <set>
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

inline SurfaceFacts Examine(const std::vector<double>& points,
                            const std::vector<std::vector<long>>& polygons) {
  SurfaceFacts f;
  std::map<std::pair<long, long>, int> edges;
  std::set<long> used;
  std::map<long, long> parent;
  auto find = [&](long x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
  };
  for (const auto& poly : polygons) {
    for (size_t i = 0; i < poly.size(); ++i) {
      long a = poly[i], b = poly[(i + 1) % poly.size()];
      ++edges[{std::min(a, b), std::max(a, b)}];
      used.insert(a);
      if (!parent.count(a)) parent[a] = a;
      if (!parent.count(b)) parent[b] = b;
      parent[find(a)] = find(b);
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
  f.vertices = static_cast<long>(used.size());
  f.edges = static_cast<long>(edges.size());
  f.faces = static_cast<long>(polygons.size());
  for (const auto& e : edges) f.edges_not_in_two += e.second != 2;
  std::set<long> roots;
  for (long v : used) roots.insert(find(v));
  f.pieces = static_cast<int>(roots.size());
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
