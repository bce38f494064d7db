#pragma once
// Independent triangulations for cross-checks: qhull and CGAL.
#include <array>
#include <vector>

namespace power_crust_test {

using Tet = std::array<long, 4>;
using Tri = std::array<long, 3>;

// Points as x, y, z triples. Sorted 4-tuples of point indices.
std::vector<Tet> QhullDelaunay(const std::vector<double>& xyz);
std::vector<Tet> CgalDelaunay(const std::vector<double>& xyz);
// Convex hull facets (sorted triples) and volume, from qhull.
std::vector<Tri> QhullHullFacets(const std::vector<double>& xyz, double* volume);
// Regular triangulation of points with weights (power distance |x-p|^2 - w).
std::vector<Tet> CgalRegular(const std::vector<double>& xyz, const std::vector<double>& weights);

}  // namespace power_crust_test
