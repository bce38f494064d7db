// The hull engine against qhull and CGAL: the same tetrahedra for points in
// general position, a sound tiling for degenerate ones.
#include "reconstruction/power_crust/hull_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "reconstruction/power_crust/run_context.h"
#include "reference_triangulations.h"

namespace power_crust {
namespace {

using power_crust_test::Tet;
using power_crust_test::Tri;

// Holds what Build reads off a hull: finite tetrahedra, the finite triangles of unbounded
// simplices, and every simplex for the closure check. Build leaves `built` false when BuildHull
// returns null.
struct Triangulation {
  std::vector<Tet> finite;     // sorted site indices
  std::vector<Tri> infinite;   // the finite vertices of unbounded simplices
  std::vector<Tet> all;        // every final simplex, -1 for infinity
  bool built = false;
};

// Resets the shared run state, loads the sites pdim coordinates at a time and builds the hull; the
// run is marked as a power run exactly when lifting is off. Each simplex reachable from the first
// final one is read through its four vertex slots and mapped to site indices. Both output lists
// are sorted at the end, so tests can compare them whole against reference lists.
Triangulation Build(const std::vector<double>& sites, int pdim, bool lifting) {
  ResetRunState();
  PowerCrustRun.power = !lifting;
  PowerCrustRun.pdim = pdim;
  // Each call to AppendSite gets a pointer into the flat array at a multiple of pdim, so
  // sites.size() should be a multiple of pdim.
  for (size_t i = 0; i < sites.size(); i += pdim) EXPECT_NE(AppendSite(&sites[i]), nullptr);
  Triangulation t;
  HullSimplex* root = BuildHull(pdim, lifting);
  if (!root) return t;
  t.built = true;
  if (PowerCrustRun.curdim < 4) return t;  // flat: no tetrahedra
  HullSimplex* start = FirstFinalSimplex(root);
  VisitHull(
      start,
      [&](HullSimplex* s) {
        Tet tet;
        bool unbounded = false;
        for (int i = 0; i < 4; ++i) {
          tet[i] = SiteIndex(s->Slots()[i].vert);
          unbounded |= tet[i] == -1;
        }
        // Sorting puts -1 first, so in an unbounded simplex tet[0] is infinity and tet[1..3] are
        // its finite vertices, which the infinite branch below takes as the triangle.
        std::sort(tet.begin(), tet.end());
        t.all.push_back(tet);
        if (unbounded)
          t.infinite.push_back({tet[1], tet[2], tet[3]});
        else
          t.finite.push_back(tet);
        return nullptr;
      },
      FollowSlotLinks);
  std::sort(t.finite.begin(), t.finite.end());
  std::sort(t.infinite.begin(), t.infinite.end());
  return t;
}

// Coordinates are uniform in [0, extent) and rounded to the nearest integer. For example, a draw
// of 3.6 becomes floor(4.1) = 4, so every coordinate is a whole number. The same seed always gives
// the same points.
std::vector<double> RandomPoints(size_t n, unsigned seed, double extent = 1e6) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(0, extent);
  std::vector<double> xyz(3 * n);
  for (double& c : xyz) c = std::floor(u(rng) + 0.5);
  return xyz;
}

// Returns |det| / 6 of the three edge vectors taken from the first vertex. For the corner
// tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) the determinant is 1, so the volume is 1/6.
double TetVolume(const std::vector<double>& xyz, const Tet& t) {
  const double* a = &xyz[3 * t[0]];
  double u[3][3];
  for (int k = 0; k < 3; ++k)
    for (int c = 0; c < 3; ++c) u[k][c] = xyz[3 * t[k + 1] + c] - a[c];
  double det = u[0][0] * (u[1][1] * u[2][2] - u[1][2] * u[2][1]) -
               u[0][1] * (u[1][0] * u[2][2] - u[1][2] * u[2][0]) +
               u[0][2] * (u[1][0] * u[2][1] - u[1][1] * u[2][0]);
  return std::fabs(det) / 6;
}

// Every triangle of the final simplices (infinity included) bounds exactly two.
void ExpectClosedComplex(const Triangulation& t) {
  std::map<Tri, int> faces;
  for (const Tet& s : t.all)
    for (int skip = 0; skip < 4; ++skip) {
      Tri f;
      int k = 0;
      for (int i = 0; i < 4; ++i)
        if (i != skip) f[k++] = s[i];
      ++faces[f];
    }
  int wrong = 0;
  // A face seen once, or three or more times, counts as wrong, whatever its count.
  for (const auto& [f, count] : faces) wrong += count != 2;
  EXPECT_EQ(wrong, 0);
}

// The test expects NextRandom, right after ResetRunState, to return the same values as erand48
// started from these state words. Each draw is checked both against libc and against the fixed
// expected values.
TEST(PowerCrustGenerator, MatchesErand48) {
  ResetRunState();
  const double expected[3] = {0.023086655885020235, 0.90562783132802593, 0.49725643506939221};
  unsigned short words[3] = {0, 10000, 0};
  for (double e : expected) {
    double libc = erand48(words);
    EXPECT_DOUBLE_EQ(libc, e);
    EXPECT_EQ(NextRandom(), libc);
  }
}

// Two fresh runs with the same 500 sites must give identical permutations, which shows the shuffle
// depends only on the reset state. A second shuffle in the same run must differ from the first.
TEST(PowerCrustGenerator, ShuffleRepeatsAndContinuesTheState) {
  auto shuffled = [](long n) {
    ResetRunState();
    std::vector<double> xyz = RandomPoints(n, 3);
    for (long i = 0; i < n; ++i) AppendSite(&xyz[3 * i]);
    ShuffleSites();
    auto first = PowerCrustRun.permutation;
    ShuffleSites();
    return std::make_pair(first, PowerCrustRun.permutation);
  };
  auto [a1, a2] = shuffled(500);
  auto [b1, b2] = shuffled(500);
  EXPECT_EQ(a1, b1);
  EXPECT_EQ(a2, b2);
  EXPECT_NE(a1, a2);  // the second shuffle goes on from the first one's state
  // The permutation holds n + 1 entries, and the last one is n itself; sorting it must give
  // exactly 0..500.
  ASSERT_EQ(a1.size(), 501u);
  EXPECT_EQ(a1.back(), 500);
  auto sorted = a1;
  std::sort(sorted.begin(), sorted.end());
  for (long i = 0; i <= 500; ++i) EXPECT_EQ(sorted[i], i);
}

TEST(PowerCrustSiteStore, IndexesBothWays) {
  ResetRunState();
  // kSitesPerBlock + 10 sites spill past one block, so the indices checked sit on both sides of
  // the block boundary.
  std::vector<double> xyz = RandomPoints(kSitesPerBlock + 10, 5);
  for (size_t i = 0; i < xyz.size() / 3; ++i) AppendSite(&xyz[3 * i]);
  for (long i : {0L, 17L, kSitesPerBlock - 1, kSitesPerBlock, kSitesPerBlock + 9}) {
    ASSERT_NE(SiteAt(i), nullptr);
    EXPECT_EQ(SiteIndex(SiteAt(i)), i);
    EXPECT_EQ(SiteAt(i)[2], xyz[3 * i + 2]);
  }
  EXPECT_EQ(SiteAt(kSitesPerBlock + 10), nullptr);
  // SiteIndex encodes its misses as -1 for InfinitySite, -2 for null and -3 for a pointer that is
  // not in the store.
  EXPECT_EQ(SiteIndex(InfinitySite), -1);
  EXPECT_EQ(SiteIndex(nullptr), -2);
  double elsewhere[3];
  EXPECT_EQ(SiteIndex(elsewhere), -3);
}

class DelaunayAgainstReferences : public ::testing::TestWithParam<int> {};

TEST_P(DelaunayAgainstReferences, SameTetrahedraAndHullFacets) {
  const int n = GetParam();
  // The seed 100 + n gives each size its own integer point set.
  std::vector<double> xyz = RandomPoints(n, 100 + n);
  Triangulation t = Build(xyz, 3, true);
  ASSERT_TRUE(t.built);
  auto qhull = power_crust_test::QhullDelaunay(xyz);
  EXPECT_EQ(t.finite.size(), qhull.size());
  EXPECT_TRUE(t.finite == qhull);
  EXPECT_TRUE(t.finite == power_crust_test::CgalDelaunay(xyz));
  // The triangles of the unbounded simplices must be exactly qhull's hull facets.
  EXPECT_TRUE(t.infinite == power_crust_test::QhullHullFacets(xyz, nullptr));
  ExpectClosedComplex(t);
}

INSTANTIATE_TEST_SUITE_P(RandomSets, DelaunayAgainstReferences, ::testing::Values(200, 1000, 5000));

class PowerAgainstCgal : public ::testing::TestWithParam<int> {};

// Sites (X, W) with X = S x and W = round(S (|x|^2 - r^2)): the lower hull is
// the regular triangulation of X with weights |X|^2 - S W (an affine image).
TEST_P(PowerAgainstCgal, SameTetrahedraHiddenPointsAbsent) {
  const int n = GetParam();
  const double S = 1e6;
  std::mt19937_64 rng(7 + n);
  std::uniform_real_distribution<double> u(0, 1), radius(0, 0.2);
  std::vector<double> sites, xyz, weights;
  for (int i = 0; i < n; ++i) {
    double x[3] = {std::floor(u(rng) * S + 0.5), std::floor(u(rng) * S + 0.5),
                   std::floor(u(rng) * S + 0.5)};
    double r = radius(rng);
    double lifted = (x[0] * x[0] + x[1] * x[1] + x[2] * x[2]) / (S * S) - r * r;
    double w = std::floor(lifted * S + 0.5);
    sites.insert(sites.end(), {x[0], x[1], x[2], w});
    xyz.insert(xyz.end(), {x[0], x[1], x[2]});
    // This weight is about (S r)^2, because S W cancels |X|^2 up to the rounding of W (at most
    // S/2). For r = 0.1 it is about 1e10.
    weights.push_back(x[0] * x[0] + x[1] * x[1] + x[2] * x[2] - S * w);
  }
  Triangulation t = Build(sites, 4, false);
  ASSERT_TRUE(t.built);
  auto cgal = power_crust_test::CgalRegular(xyz, weights);
  EXPECT_EQ(t.finite.size(), cgal.size());
  EXPECT_TRUE(t.finite == cgal);
  std::set<long> used, cgal_used;
  for (const Tet& s : t.finite) used.insert(s.begin(), s.end());
  for (const Tet& s : cgal) cgal_used.insert(s.begin(), s.end());
  EXPECT_LT(used.size(), static_cast<size_t>(n));  // some points are hidden
  EXPECT_EQ(used, cgal_used);
  ExpectClosedComplex(t);
}

INSTANTIATE_TEST_SUITE_P(RandomSets, PowerAgainstCgal, ::testing::Values(200, 2000));

struct DegenerateCase {
  const char* name;
  std::vector<double> (*make)();
  size_t distinct;  // distinct points, all of which are Delaunay vertices
};

// A 6 x 6 x 6 lattice spaced 1e5 apart gives 216 points, with each unit cube's eight corners
// cospherical.
std::vector<double> Lattice() {
  std::vector<double> xyz;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j)
      for (int k = 0; k < 6; ++k) xyz.insert(xyz.end(), {i * 1e5, j * 1e5, k * 1e5});
  return xyz;
}

std::vector<double> Cospherical() {
  // Integral points on a sphere of radius 45 about the origin, scaled up.
  std::vector<double> xyz;
  for (int x = -45; x <= 45; ++x)
    for (int y = -45; y <= 45; ++y)
      for (int z = -45; z <= 45; ++z)
        if (x * x + y * y + z * z == 45 * 45) xyz.insert(xyz.end(), {x * 1e4, y * 1e4, z * 1e4});
  return xyz;
}

std::vector<double> HeightGrid() {
  std::vector<double> xyz;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 20; ++j)
      xyz.insert(xyz.end(), {i * 5e4, j * 5e4, std::floor(1e5 * std::sin(i * 0.3) * std::cos(j * 0.2))});
  return xyz;
}

// 6 * i steps two points at a time, so copies of points 0, 2, ..., 198 are appended. That makes
// 400 sites with 300 distinct places.
std::vector<double> WithDuplicates() {
  std::vector<double> xyz = RandomPoints(300, 11);
  for (int i = 0; i < 100; ++i) xyz.insert(xyz.end(), {xyz[6 * i], xyz[6 * i + 1], xyz[6 * i + 2]});
  return xyz;
}

class DegenerateSets : public ::testing::TestWithParam<DegenerateCase> {};

// The finite tetrahedra must fill qhull's hull volume within a relative error of 1e-9, close up
// into a complex with infinity, and use exactly the expected number of distinct vertices.
TEST_P(DegenerateSets, TileTheHullWithEachPointOnce) {
  std::vector<double> xyz = GetParam().make();
  Triangulation t = Build(xyz, 3, true);
  ASSERT_TRUE(t.built);
  double hull_volume = 0;
  power_crust_test::QhullHullFacets(xyz, &hull_volume);
  double sum = 0;
  for (const Tet& s : t.finite) sum += TetVolume(xyz, s);
  EXPECT_NEAR(sum, hull_volume, 1e-9 * hull_volume);
  ExpectClosedComplex(t);
  std::set<long> used;
  for (const Tet& s : t.finite) used.insert(s.begin(), s.end());
  EXPECT_EQ(used.size(), GetParam().distinct);
  std::set<std::array<double, 3>> places;
  for (long i : used) places.insert({xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]});
  EXPECT_EQ(places.size(), used.size());  // a duplicate is never a second vertex
}

INSTANTIATE_TEST_SUITE_P(
    Sets, DegenerateSets,
    ::testing::Values(DegenerateCase{"lattice", Lattice, 216},
                      DegenerateCase{"cospherical", Cospherical, Cospherical().size() / 3},
                      DegenerateCase{"height_grid", HeightGrid, 400},
                      DegenerateCase{"duplicates", WithDuplicates, 300}),
    [](const auto& info) { return std::string(info.param.name); });

// Three points span no volume. Build may or may not report the hull as built; only the absence of
// finite tetrahedra is required.
TEST(PowerCrustHull, TooFewSitesGiveNoTetrahedra) {
  std::vector<double> xyz = {0, 0, 0, 1e6, 0, 0, 0, 1e6, 0};
  Triangulation t = Build(xyz, 3, true);
  EXPECT_TRUE(t.finite.empty());
}

}  // namespace
}  // namespace power_crust
