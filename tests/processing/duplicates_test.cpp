/*
 * Checks the duplicate-removal routines against literal reference computations: point welding with
 * a per-axis tolerance of 0.00001, reindexing corners to welded points, exact-duplicate triangle,
 * integer and edge-pair removal, edge-neighbour lookup, and the three menu commands. The fixture
 * saves the global hooks before each test and restores them afterwards, clears ScanningActive and
 * resets the system. Hook overrides and flags set by one test therefore do not reach the next.
 * Randomised cases use fixed seeds, so every run checks the same points.
 */
#include "processing/duplicates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "processing/state.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

class Duplicates : public testing::Test {
 protected:
  // Copies the global hooks so that tests which replace upload_buffers can be undone in TearDown.
  void SetUp() override {
    saved_hooks_ = Hooks();
    ResetSystem(true);
  }
  void TearDown() override {
    Hooks() = saved_hooks_;
    // Cleared here as well as in the test that sets it, because a failed ASSERT there returns
    // before its own reset.
    ScanningActive = 0;
    ResetSystem(true);
  }
  ModelHooks saved_hooks_;
};

// The first-occurrence scan written out literally (quadratic), as the
// reference for the hashed routines.
template <class T, class Match>
std::vector<T> LiteralUnique(std::vector<T> v, Match match) {
  // A point is dropped only if it matches a point already kept, not any earlier point. For
  // example, with x = 0, 0.000008 and 0.000016, the second is dropped but the third is kept,
  // because it is 0.000016 from the only kept point.
  std::vector<T> kept;
  for (const T& x : v) {
    bool seen = false;
    for (const T& k : kept) seen = seen || match(k, x);
    if (!seen) kept.push_back(x);
  }
  return kept;
}

// Uses a strict < on every axis, so a difference of exactly 0.00001 does not match. A NaN
// coordinate fails every comparison, so such a point matches nothing, not even itself, while -0
// and +0 differ by zero and do match.
bool PointsMatch(const Vec3f& a, const Vec3f& b) {
  return std::fabs(a.x - b.x) < 0.00001f && std::fabs(a.y - b.y) < 0.00001f &&
         std::fabs(a.z - b.z) < 0.00001f;
}

TEST_F(Duplicates, UniquePointsTolerance) {
  // The second point is 0.000005 from the first and is dropped, so the third point moves up to
  // index 1.
  std::vector<Vec3f> p = {{0, 0, 0}, {0.000005f, 0, 0}, {1, 1, 1}};
  // Set to 0 first so the expectation below sees only what this call leaves in it.
  RemovingDuplicates = 0;
  EXPECT_EQ(UniquePoints(3, p.data()), 2);
  EXPECT_EQ(RemovingDuplicates, 1);
  EXPECT_EQ(p[1], Vec3f(1, 1, 1));
  // The difference here equals the tolerance constant exactly, so the strict comparison keeps both
  // points.
  std::vector<Vec3f> q = {{0, 0, 0}, {0.00001f, 0, 0}};
  EXPECT_EQ(UniquePoints(2, q.data()), 2) << "strictly below the tolerance";
  Vec3f one = {4, 5, 6};
  EXPECT_EQ(UniquePoints(1, &one), 1);
}

TEST_F(Duplicates, UniquePointsEqualsTheLiteralScanOnClusters) {
  // Clusters of points a few tolerances apart: matching is not transitive, so
  // which points survive depends on the order; the hashed scan must agree.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> cluster(0, 30);
  // The jitter spans up to five tolerances, so points within one cluster form chains of matches
  // that are not transitive.
  std::uniform_real_distribution<float> jitter(-0.000025f, 0.000025f);
  std::vector<Vec3f> points;
  for (int i = 0; i < 3000; ++i) {
    const int c = cluster(rng);
    // Clusters differ by 0.1 in x, 1 in z and up to 4000 in y, far beyond the tolerance, so
    // matches happen only inside a cluster.
    points.push_back({c * 0.1f + jitter(rng), (c % 5) * 1000.0f + jitter(rng), -c + jitter(rng)});
  }
  // The two signed zeros match each other, so the reference keeps at most the first, unless an
  // earlier cluster-0 point already covers it.
  points.push_back({-0.0f, 0, 0});
  points.push_back({0.0f, 0, 0});
  const auto want = LiteralUnique(points, PointsMatch);
  std::vector<Vec3f> got = points;
  const int32_t n = UniquePoints(int32_t(got.size()), got.data());
  got.resize(size_t(n));
  // Compares order as well as content, because first-occurrence order decides which of the chained
  // points survive.
  EXPECT_EQ(got, want);
}

TEST_F(Duplicates, WeldingEqualsBruteForceAtCellBorders) {
  // Near-duplicates straddling the borders of any binary grid (multiples of
  // 2^-k, where a hashed search files its cells), plus the zero sign, points
  // far out where only equal coordinates match, and non-finite points.
  std::mt19937 rng(11);
  // Lattice values scaled by 2^-10 to 2^-16 land exactly on binary grid borders, and base picks
  // one of the first 80 points to copy.
  std::uniform_int_distribution<int> lattice(-40, 40), shift(10, 16), base(0, 79);
  std::uniform_real_distribution<float> jitter(-0.000015f, 0.000015f);
  std::vector<Vec3f> points;
  for (int i = 0; i < 80; ++i) {
    // For example, lattice 3 and shift 12 give 3 * 2^-12, which is about 0.000732, exactly on a
    // 2^-12 border.
    auto border = [&] { return std::ldexp(float(lattice(rng)), -shift(rng)); };
    points.push_back({border(), border(), border()});
  }
  for (int i = 0; i < 2000; ++i) {
    const Vec3f b = points[size_t(base(rng))];
    // A jitter of up to 0.000015 per axis places copies on either side of the border point, some
    // inside the tolerance and some outside.
    points.push_back({b.x + jitter(rng), b.y + jitter(rng), b.z + jitter(rng)});
  }
  const float inf = std::numeric_limits<float>::infinity();
  // The large coordinates lie where float spacing far exceeds the tolerance, so only the identical
  // pair matches. inf - inf is NaN, so both infinite points fail every match and both survive.
  for (const Vec3f& p : std::vector<Vec3f>{{-0.0f, 0.0f, -0.0f},
                                           {0.0f, -0.0f, 0.0f},
                                           {3e7f, -1e30f, 0.5f},
                                           {3e7f, -1e30f, 0.5f},
                                           {inf, 0, 0},
                                           {inf, 0, 0},
                                           {std::nanf(""), 1, 1}})
    points.push_back(p);
  // Only the points after the first 80 are shuffled, so the border points keep the first positions
  // and survive as first occurrences.
  std::shuffle(points.begin() + 80, points.end(), rng);

  const auto want = LiteralUnique(points, PointsMatch);
  std::vector<Vec3f> distinct = points;
  const int32_t n = UniquePoints(int32_t(distinct.size()), distinct.data());
  distinct.resize(size_t(n));
  ASSERT_EQ(distinct.size(), want.size());
  // Bitwise comparison, because == would treat -0 and +0 as equal and NaN as unequal to itself.
  for (size_t i = 0; i < want.size(); ++i)
    EXPECT_EQ(std::memcmp(&distinct[i], &want[i], sizeof(Vec3f)), 0) << "point " << i;

  // Every point as a corner, welded to the highest matching distinct point.
  std::vector<Triangle> tris;
  // With 80 + 2000 + 7 = 2087 points this gives 695 triangles, and the last two points belong to
  // no triangle.
  for (int32_t i = 0; i + 2 < int32_t(points.size()); i += 3) tris.push_back({i, i + 1, i + 2});
  MeshData model;
  model.positions = distinct;
  // Placeholder triangles all use point 0, so the load sees valid indices and the right triangle
  // count.
  model.triangles.assign(tris.size(), Triangle(0, 0, 0));
  LoadModel(model);
  // A marker the welding must leave on corners it cannot match; set after
  // the load, whose normals would read outside the points through it.
  for (size_t t = 0; t < tris.size(); ++t) MeshRecord.Triangles[t] = Triangle(-7, -7, -7);
  // Corners index into points, and the welded indices into distinct are read back from
  // MeshRecord.Triangles.
  ReindexTrianglesToPoints(int32_t(tris.size()), distinct.data(), points.data(), tris.data());
  for (size_t t = 0; t < tris.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      int32_t want_index = -7;  // unmatched corners keep their value
      for (int32_t i = 0; i < n; ++i)
        if (PointsMatch(points[size_t(tris[t][k])], distinct[size_t(i)])) want_index = i;
      EXPECT_EQ(MeshRecord.Triangles[t][k], want_index) << "triangle " << t << " corner " << k;
    }
}

TEST_F(Duplicates, UniqueTrianglesIntsAndEdgePairs) {
  MeshData m;
  m.positions.resize(4);
  // Only exact copies count as duplicates: {2,3,1} is a rotation of {1,2,3} and is kept. Four
  // positions make index 3 valid for the load.
  m.triangles = {{1, 2, 3}, {2, 3, 1}, {1, 2, 3}, {0, 1, 2}, {2, 3, 1}};
  LoadModel(m);
  std::vector<Triangle> t = m.triangles;
  // Called without a count; the same five triangles were loaded just before, and the three first
  // occurrences keep their order.
  EXPECT_EQ(UniqueTriangles(t.data()), 3);
  EXPECT_EQ(t[0], Triangle(1, 2, 3));
  EXPECT_EQ(t[1], Triangle(2, 3, 1));
  EXPECT_EQ(t[2], Triangle(0, 1, 2));

  std::vector<int32_t> ints = {5, 3, 5, 3, 7};
  EXPECT_EQ(UniqueInts(ints.data(), 5), 3);
  EXPECT_EQ(std::vector<int32_t>(ints.begin(), ints.begin() + 3), (std::vector<int32_t>{5, 3, 7}));

  const Triangle tris[] = {{4, 2, 9}, {9, 4, 2}};
  // Room for 12 ints, though the two triangles' pairs are checked only through the first six.
  std::vector<int32_t> pairs(12);
  // {4,2,9} has edges 4-2, 2-9 and 9-4, stored smaller index first as (2,4), (2,9) and (4,9).
  EXPECT_EQ(TrianglesToEdgePairs(tris, pairs.data(), 2), 6);
  EXPECT_EQ(std::vector<int32_t>(pairs.begin(), pairs.begin() + 6),
            (std::vector<int32_t>{2, 4, 2, 9, 4, 9}));
  // The second triangle has the same three edges, so three unique pairs remain and the first six
  // ints are unchanged.
  EXPECT_EQ(UniqueEdgePairs(6, pairs.data()), 3);
  EXPECT_EQ(std::vector<int32_t>(pairs.begin(), pairs.begin() + 6),
            (std::vector<int32_t>{2, 4, 2, 9, 4, 9}));
}

TEST_F(Duplicates, FindTriangleSharingEdgeTakesTheLastMatch) {
  MeshData m;
  m.positions.resize(10);
  m.triangles = {{4, 2, 9}, {2, 4, 7}, {7, 4, 2}};
  LoadModel(m);
  // Triangles 1 and 2 both contain 2 and 4. The last one, triangle 2, wins, and its remaining
  // vertex 7 is returned with it.
  EXPECT_EQ(FindTriangleSharingEdge(2, 4, 0), (std::array<int32_t, 2>{7, 2}));
  // Only triangle 0 holds the edge 9-2, and it is the excluded triangle.
  EXPECT_EQ(FindTriangleSharingEdge(9, 2, 0), (std::array<int32_t, 2>{-1, -1}));
  EXPECT_EQ(FindTriangleSharingEdge(9, 2, 1), (std::array<int32_t, 2>{4, 0}));
  ResetSystem(true);
  // After the reset no triangles are loaded, so even with no triangle excluded there is no match.
  EXPECT_EQ(FindTriangleSharingEdge(1, 2, -1), (std::array<int32_t, 2>{-1, -1}));
}

TEST_F(Duplicates, ReindexTrianglesToPointsGivesTheHighestMatchingPoint) {
  // A soup of a subdivided sphere welded as the sphere primitive does it.
  const MeshData sphere = testing_support::Icosphere(2);
  // Each triangle gets its own three copies of its corners, so every shared vertex appears several
  // times.
  std::vector<Vec3f> soup;
  std::vector<Triangle> soup_tris;
  for (const Triangle& t : sphere.triangles) {
    const int32_t b = int32_t(soup.size());
    for (int k = 0; k < 3; ++k) soup.push_back(sphere.positions[t[k]]);
    soup_tris.push_back({b, b + 1, b + 2});
  }
  std::vector<Vec3f> distinct = soup;
  const int32_t n = UniquePoints(int32_t(distinct.size()), distinct.data());
  distinct.resize(size_t(n));
  // Welding the soup must give back exactly the sphere's vertex count.
  EXPECT_EQ(n, int32_t(sphere.positions.size()));
  MeshData model;
  model.positions = distinct;
  model.triangles.assign(soup_tris.size(), Triangle(0, 0, 0));
  LoadModel(model);
  ReindexTrianglesToPoints(int32_t(soup_tris.size()), distinct.data(), soup.data(), soup_tris.data());
  for (size_t t = 0; t < soup_tris.size(); ++t)
    for (int k = 0; k < 3; ++k) {
      int32_t want = -1;  // the literal rule: the last matching point wins
      for (int32_t i = 0; i < n; ++i)
        if (PointsMatch(soup[size_t(soup_tris[t][k])], distinct[size_t(i)])) want = i;
      EXPECT_EQ(MeshRecord.Triangles[t][k], want);
    }
}

TEST_F(Duplicates, RemoveDuplicateTrianglesCommand) {
  LoadModel(testing_support::UnitCube());
  // Preset to a non-zero value to show that a call which removes nothing leaves the counter alone.
  RemovedTriangleCount = 4;
  RemoveDuplicateTrianglesCallback();  // all distinct
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  EXPECT_EQ(RemovedTriangleCount, 4) << "the overlay keeps its earlier count";

  MeshData m = testing_support::UnitCube();
  m.triangles.push_back(m.triangles[3]);
  m.triangles.push_back(m.triangles[0]);
  // The cube has 12 triangles, plus two exact copies and one rotation, 15 in all. Removing the
  // copies leaves 13, and the rotation ends at index 12.
  m.triangles.push_back({m.triangles[0][1], m.triangles[0][2], m.triangles[0][0]});  // rotated: kept
  LoadModel(m);
  // Cleared so the expectations below show that the command itself marks both adjacency sets
  // stale.
  MeshRecord.VertexAdjacencyStale = 0;
  MeshRecord.TriangleAdjacencyStale = 0;
  std::vector<unsigned> uploads;
  // Records every buffer upload; the saved hooks are restored in TearDown.
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };
  RemoveDuplicateTrianglesCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, 13);
  EXPECT_EQ(RemovedTriangleCount, 2);
  EXPECT_EQ(MeshRecord.Triangles[12], m.triangles[14]);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferMesh});

  MeshData one;
  one.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  one.triangles = {{0, 1, 2}};
  LoadModel(one);
  RemoveDuplicateTrianglesCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, 1);
}

TEST_F(Duplicates, RecomputeBorderEdgesCommand) {
  testing_support::ScopedScriptedDialogs dialogs;
  LoadModel(testing_support::Grid(2, 2));
  // With scanning active, the command only shows a warning box and builds no neighbour table.
  ScanningActive = 1;
  RecomputeBorderEdgesCallback();
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Information);
  EXPECT_EQ(dialogs->MessageLog()[0], std::string("Warning|") + kStopScanningFirstText);
  ScanningActive = 0;
  RecomputeBorderEdgesCallback();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 8);
  // The busy flag must be cleared again once the computation finishes.
  EXPECT_EQ(AdjacencyBusy, 0);
  // Two vertices: nothing.
  MeshData two;
  two.positions = {{0, 0, 0}, {1, 0, 0}};
  // A degenerate triangle over two vertices: the command must not build a table.
  two.triangles = {{0, 1, 1}};
  LoadModel(two);
  RecomputeBorderEdgesCallback();
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
}

TEST_F(Duplicates, CommandsAreRegisteredByTheirMenuNames) {
  RegisterProcessingDuplicateCommands();
  for (const char* name :
       {"RemoveDuplicateVertices", "RemoveDuplicateTrianglesCallback", "RecomputeBorderEdgesCallback"})
    EXPECT_NE(FindCommand(name), nullptr) << name;
  MeshData m;
  // Points 2 and 3 are identical. Welding leaves 3 vertices, and the two triangles then become
  // {0,1,2} twice, so one is removed.
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
  m.triangles = {{0, 1, 2}, {0, 1, 3}};
  LoadModel(m);
  EXPECT_TRUE(RunCommand("RemoveDuplicateVertices"));
  EXPECT_EQ(MeshRecord.VertexCount, 3);
  EXPECT_EQ(RemovedVertexCount, 1);
  EXPECT_TRUE(RunCommand("RemoveDuplicateTrianglesCallback"));
  EXPECT_EQ(RemovedTriangleCount, 1);
  // A reset without full clearing still zeroes both removal counters.
  ResetSystem(false);
  EXPECT_EQ(RemovedVertexCount, 0);
  EXPECT_EQ(RemovedTriangleCount, 0);
}

}  // namespace
