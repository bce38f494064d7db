/*
 * Builds reference triangulations of x, y, z point lists with qhull and CGAL, so tests can
 * cross-check other triangulations against them. Every result is a sorted list of index tuples,
 * and each tuple is itself sorted. Two triangulations of the same points therefore compare equal
 * with ==, whatever order a library reports cells and corners in. The qhull entry points share one
 * template that runs qhull, keeps facets with exactly N vertices and releases qhull's memory; the
 * CGAL entry points store each point's input index as vertex info and read it back.
 */
#include "reference_triangulations.h"

#include <algorithm>
#include <cstdio>

#include <CGAL/Delaunay_triangulation_3.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Regular_triangulation_3.h>
#include <CGAL/Triangulation_vertex_base_with_info_3.h>

extern "C" {
#include <libqhull_r/qhull_ra.h>
}

namespace power_crust_test {

namespace {

using K = CGAL::Exact_predicates_inexact_constructions_kernel;

// Collects the info of the four vertices of every finite cell, so cells on the infinite vertex
// never appear; a cell whose vertices carry 7, 2, 9, 4 becomes {2, 4, 7, 9}.
template <class T>
std::vector<Tet> FiniteCells(const T& t) {
  std::vector<Tet> out;
  for (auto c = t.finite_cells_begin(); c != t.finite_cells_end(); ++c) {
    Tet tet;
    for (int i = 0; i < 4; ++i) tet[i] = c->vertex(i)->info();
    std::sort(tet.begin(), tet.end());
    out.push_back(tet);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A facet whose vertex count is not N is dropped, not cut short: k counts every vertex while only
// the first N are stored.
template <size_t N>
std::vector<std::array<long, N>> QhullFacets(const std::vector<double>& xyz, const char* options,
                                             bool lower_only, double* volume) {
  qhT qh_qh;
  qhT* qh = &qh_qh;
  QHULL_LIB_CHECK
  qh_zero(qh, stderr);
  std::vector<coordT> coords(xyz.begin(), xyz.end());
  std::vector<std::array<long, N>> out;
  // False tells qhull the coordinate array is not its to free; a nonzero code skips the facet loop
  // and yields an empty list.
  int code = qh_new_qhull(qh, 3, static_cast<int>(xyz.size() / 3), coords.data(), False,
                          const_cast<char*>(options), nullptr, stderr);
  if (code == 0) {
    facetT* facet;
    vertexT *vertex, **vertexp;
    FORALLfacets {
      if (lower_only && facet->upperdelaunay) continue;
      std::array<long, N> f{};
      size_t k = 0;
      FOREACHvertex_(facet->vertices) {
        // qh_pointid turns the vertex's point back into its position in coords, which is its input
        // index.
        if (k < N) f[k] = qh_pointid(qh, vertex->point);
        ++k;
      }
      if (k != N) continue;
      std::sort(f.begin(), f.end());
      out.push_back(f);
    }
    if (volume) {
      qh_getarea(qh, qh->facet_list);
      *volume = qh->totvol;
    }
  }
  int curlong, totlong;
  qh_freeqhull(qh, !qh_ALL);
  qh_memfreeshort(qh, &curlong, &totlong);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<Tet> QhullDelaunay(const std::vector<double>& xyz) {
  // "d" asks for the Delaunay triangulation, whose lower facets are the tetrahedra; "Qt"
  // triangulates larger facets so none fails the four-vertex count.
  return QhullFacets<4>(xyz, "qhull d Qt Qbb", true, nullptr);
}

std::vector<Tri> QhullHullFacets(const std::vector<double>& xyz, double* volume) {
  return QhullFacets<3>(xyz, "qhull Qt", false, volume);
}

std::vector<Tet> CgalDelaunay(const std::vector<double>& xyz) {
  using Vb = CGAL::Triangulation_vertex_base_with_info_3<long, K>;
  using Tds = CGAL::Triangulation_data_structure_3<Vb, CGAL::Delaunay_triangulation_cell_base_3<K>>;
  using DT = CGAL::Delaunay_triangulation_3<K, Tds>;
  std::vector<std::pair<K::Point_3, long>> pts;
  for (size_t i = 0; i < xyz.size() / 3; ++i)
    pts.emplace_back(K::Point_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]), static_cast<long>(i));
  DT dt(pts.begin(), pts.end());
  return FiniteCells(dt);
}

std::vector<Tet> CgalRegular(const std::vector<double>& xyz, const std::vector<double>& weights) {
  using Vb0 = CGAL::Regular_triangulation_vertex_base_3<K>;
  using Vb = CGAL::Triangulation_vertex_base_with_info_3<long, K, Vb0>;
  using Tds = CGAL::Triangulation_data_structure_3<Vb, CGAL::Regular_triangulation_cell_base_3<K>>;
  using RT = CGAL::Regular_triangulation_3<K, Tds>;
  std::vector<std::pair<K::Weighted_point_3, long>> pts;
  // The point count comes from weights, so xyz needs three values for each weight.
  for (size_t i = 0; i < weights.size(); ++i)
    pts.emplace_back(
        K::Weighted_point_3(K::Point_3(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]), weights[i]),
        static_cast<long>(i));
  RT rt(pts.begin(), pts.end());
  return FiniteCells(rt);
}

}  // namespace power_crust_test
