// The face-normal, mean, median, Belyaev, closest-point and Susan tools,
// headless: the passes on small fixtures where their result is known, and
// the Applies on the current model with every box through the scripted
// dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/adjacency.h"
#include "model/busy_flags.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "processing/average_smoothing.h"
#include "processing/belyaev_smoothing.h"
#include "processing/closest_points.h"
#include "processing/face_normal_filters.h"
#include "processing/susan_smoothing.h"
#include "smoothing_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace smoothing_test;
using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::ScopedScriptedDialogs;

// Copies the current face normals out of MeshRecord into a vector, one per triangle, so that a
// test can compare a snapshot taken before an Apply with one taken after it.
std::vector<Vec3f> FaceNormalsNow() {
  return {MeshRecord.FaceNormals, MeshRecord.FaceNormals + MeshRecord.TriangleCount};
}
// This is the per-vertex counterpart of FaceNormalsNow. It reads VertexCount entries from
// MeshRecord.VertexNormals.
std::vector<Vec3f> VertexNormalsNow() {
  return {MeshRecord.VertexNormals, MeshRecord.VertexNormals + MeshRecord.VertexCount};
}

// Returns false at the first NaN or infinite component. An empty vector counts as all finite.
bool AllFinite(const std::vector<Vec3f>& v) {
  for (const Vec3f& p : v)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  return true;
}

// Scales v by the reciprocal of its length. A zero vector gives non-finite components, so callers
// must pass a non-zero vector.
Vec3f Unit(const Vec3f& v) { return v * (1.0f / Length(v)); }

// Triangles sharing edge k of triangle t (any other triangle using both
// ends), found without the model's tables.
std::vector<int> EdgeNeighbours(const MeshData& m, int t) {
  std::vector<int> out;
  // Edge k runs from corner k to corner (k + 1) % 3, so k = 2 is the closing edge back to corner
  // 0.
  for (int k = 0; k < 3; ++k) {
    const int32_t a = m.triangles[size_t(t)][k], b = m.triangles[size_t(t)][(k + 1) % 3];
    for (size_t u = 0; u < m.triangles.size(); ++u) {
      if (int(u) == t) continue;
      int shared = 0;
      // Counts the corners of triangle u that equal either end of the edge. Only a triangle that
      // holds both ends reaches 2.
      for (int c = 0; c < 3; ++c) shared += m.triangles[u][c] == a || m.triangles[u][c] == b;
      // The break keeps only the first match for each edge. The result therefore has at most three
      // entries, listed in edge order 0, 1, 2.
      if (shared == 2) {
        out.push_back(int(u));
        break;
      }
    }
  }
  return out;
}

// SetUp swaps the global hooks for a recorder and TearDown puts them back. TearDown also clears
// ScanningActive and resets the system, so no test sees global state left by an earlier one.
class FeatureSmoothing : public testing::Test {
 protected:
  void SetUp() override {
    saved_hooks_ = Hooks();
    // Records every buffer id the code asks to upload. Tests can then check exactly which buffers
    // went up, and in what order.
    Hooks().upload_buffers = [this](unsigned b) { uploads_.push_back(b); };
  }
  void TearDown() override {
    Hooks() = saved_hooks_;
    // A test that fails between setting ScanningActive and clearing it would otherwise leave
    // scanning switched on for the next test.
    ScanningActive = 0;
    ResetSystem(true);
  }
  ScopedScriptedDialogs dialogs_;
  ModelHooks saved_hooks_;
  std::vector<unsigned> uploads_;
};

// Every tool with its dialog's defaults and "Exclude Border" as given.
struct Tool {
  const char* name;
  void (*apply)(bool exclude_border);
};
// Each entry runs one tool's Apply with fixed arguments. The face-normals entry ignores
// exclude_border, and the "average" entry goes through SurfaceOptimizationApply.
const Tool kTools[] = {
    {"face normals", [](bool) { SmoothFaceNormalsApply(3, false, 0.3f, 5.0f); }},
    {"mean", [](bool e) { MeanFilterApply(3, e); }},
    {"median", [](bool e) { MedianFilterApply(10, e); }},
    {"Belyaev", [](bool e) { BelyaevSmoothApply(3, 20, 3, 10, e); }},
    {"average", [](bool e) { SurfaceOptimizationApply(5, 6, 0.5f, e); }},
    {"Susan", [](bool e) {
       SusanParameters s;
       s.exclude_border = e;
       SusanSmoothApply(s);
     }},
};

TEST_F(FeatureSmoothing, APlaneStaysWhereItIs) {
  // Whole-number coordinates: every offset is exact.
  const MeshData plane = InMergeOrder(testing_support::Grid(8, 7, 1.0f));
  // Each tool gets a freshly loaded plane, so no tool's result feeds into the next one.
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    LoadModel(plane);
    const std::vector<Vec3f> normals = FaceNormalsNow();
    // The averaging pulls points within the plane: the outline inward.
    const bool average = std::string(tool.name) == "average";
    // The average tool runs with the border included, so only its z values are checked. Every
    // other tool excludes the border and must leave all positions bit-for-bit equal.
    tool.apply(!average);
    const MeshData now = CurrentModel();
    if (average) {
      for (const Vec3f& p : now.positions) EXPECT_EQ(p.z, 0.0f);
    } else {
      EXPECT_TRUE(now.positions == plane.positions);
    }
    // Face normals must come out bitwise unchanged for every tool, including the face-normals tool
    // itself.
    EXPECT_TRUE(FaceNormalsNow() == normals);
    // Every Apply must clear the smoothing busy flag before it returns.
    EXPECT_EQ(BusyFlags.Smoothing, 0);
  }
}

TEST_F(FeatureSmoothing, SmoothFaceNormalsRunsInIndexOrderAndMovesNothing) {
  const MeshData cube = InMergeOrder(testing_support::UnitCube());
  // Tables built beforehand: the Apply uploads nothing for them.
  LoadWithTables(cube);
  // Triangle by triangle, each seeing the new normals of the earlier ones.
  std::vector<Vec3f> expected = FaceNormalsNow();
  // This is the reference pass. The expected normals are updated in place, so triangle t sums the
  // already updated normals of any neighbour with a smaller index. On the closed cube every
  // triangle has exactly three edge neighbours.
  for (int t = 0; t < 12; ++t) {
    Vec3f sum = expected[size_t(t)];
    const std::vector<int> around = EdgeNeighbours(cube, t);
    ASSERT_EQ(around.size(), 3u);
    for (int u : around) sum += expected[size_t(u)];
    // The new normal is the unit sum of the triangle's own normal and its three neighbours'
    // normals, with no weights.
    expected[size_t(t)] = Unit(sum);
  }
  // One iteration with Enhance Feature off. The 0.3 and 5.0 take part only when enhancing.
  SmoothFaceNormalsApply(1, false, 0.3f, 5.0f);
  const std::vector<Vec3f> got = FaceNormalsNow();
  for (int t = 0; t < 12; ++t) {
    EXPECT_NEAR(got[size_t(t)].x, expected[size_t(t)].x, 1e-6f);
    EXPECT_NEAR(got[size_t(t)].y, expected[size_t(t)].y, 1e-6f);
    EXPECT_NEAR(got[size_t(t)].z, expected[size_t(t)].z, 1e-6f);
  }
  EXPECT_TRUE(CurrentModel().positions == cube.positions);
  // The vertex normals follow the smoothed faces; only their buffer goes up.
  std::vector<Vec3f> vn(8);
  // Recomputes the vertex normals for 8 vertices and 12 triangles from the smoothed face normals.
  // The Apply's stored vertex normals must equal these exactly.
  ComputeVertexNormals(got.data(), cube.triangles.data(), 8, 12, vn.data());
  EXPECT_TRUE(VertexNormalsNow() == vn);
  // The positions do not change and the tables already exist, so the vertex-normal buffer is the
  // only upload expected.
  EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferVertexNormals});
}

TEST_F(FeatureSmoothing, EnhanceFeatureBlendsWithTheNormalsBeforeTheApply) {
  const MeshData sphere = InMergeOrder(NoisySphere());
  LoadModel(sphere);
  const std::vector<Vec3f> n0 = FaceNormalsNow();
  // A plain run gives the smoothed normals that the enhanced run is expected to push away from.
  SmoothFaceNormalsApply(4, false, 0.3f, 5.0f);
  const std::vector<Vec3f> smoothed = FaceNormalsNow();
  // Reloading the same sphere makes the enhanced run start from n0 again, not from the normals the
  // plain run just smoothed.
  LoadModel(sphere);
  SmoothFaceNormalsApply(4, true, 0.3f, 5.0f);
  const std::vector<Vec3f> enhanced = FaceNormalsNow();
  for (size_t t = 0; t < n0.size(); ++t) {
    // The expected normal is the unit vector of n0 * 5 + (n0 - smoothed) * 0.3. For example, with
    // n0 = (0,0,1) and smoothed = (0,0.6,0.8) the sum is (0,-0.18,5.06), which tilts away from the
    // smoothed normal.
    const Vec3f want = Unit(n0[t] * 5.0f + (n0[t] - smoothed[t]) * 0.3f);
    EXPECT_NEAR(enhanced[t].x, want.x, 1e-6f);
    EXPECT_NEAR(enhanced[t].y, want.y, 1e-6f);
    EXPECT_NEAR(enhanced[t].z, want.z, 1e-6f);
  }
}

// Three triangles around vertex 0: the middle one's neighbourhood is its
// two edge neighbours (the corner lists add nothing else).
TEST_F(FeatureSmoothing, MedianTakesRankZeroOfTwoAndTheLastOfTies) {
  MeshData fan;
  fan.positions = {{0, 0, 0}, {1, -1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  fan.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
  const SmoothingMesh mesh = LoadWithTables(fan);
  // Middle triangle 1: edge (0, 2) borders triangle 0, edge (3, 0) triangle 2.
  struct Case {
    Vec3f left, right, want;
  } cases[] = {
      {{0.6f, 0, 0.8f}, {0, 0.8f, 0.6f}, {0.6f, 0, 0.8f}},  // smaller angle of two
      {{0, 0.8f, 0.6f}, {0.6f, 0, 0.8f}, {0.6f, 0, 0.8f}},
      {{0.6f, 0, 0.8f}, {0, 0.6f, 0.8f}, {0, 0.6f, 0.8f}},  // a tie: the last one
  };
  // Middle normal (0,0,1). Case one: left has cos 0.8 and right has cos 0.6, so left wins. Case
  // two swaps the sides and left still wins, so the order of the two does not matter. Case three:
  // both have cos 0.8, and the later one (triangle 2) is kept.
  for (const Case& c : cases) {
    std::vector<Vec3f> normals = {c.left, {0, 0, 1}, c.right};
    // The step rewrites normals in place. The false is its border-exclusion flag.
    MedianFilterStep(mesh, normals.data(), false);
    EXPECT_EQ(normals[1], c.want);
  }
}

TEST_F(FeatureSmoothing, ExcludeBorderKeepsTheOutline) {
  const MeshData grid = InMergeOrder(NoisyGrid());
  // Flags each vertex of the grid that lies on its outline, indexed like grid.positions.
  const std::vector<bool> outline = BorderVertices(grid);
  for (const Tool& tool : kTools) {
    // Face-normal smoothing moves no positions, so it has nothing to show here.
    if (std::string(tool.name) == "face normals") continue;
    SCOPED_TRACE(tool.name);
    LoadModel(grid);
    tool.apply(true);
    const MeshData now = CurrentModel();
    ASSERT_EQ(now.positions.size(), grid.positions.size());
    int moved_inside = 0;
    for (size_t v = 0; v < grid.positions.size(); ++v) {
      if (outline[v])
        EXPECT_EQ(now.positions[v], grid.positions[v]) << v;
      else
        moved_inside += now.positions[v] != grid.positions[v];
    }
    // At least one interior vertex must move, which rules out a tool that passes simply by doing
    // nothing.
    EXPECT_GT(moved_inside, 0);
    // Positions must also stay finite.
    EXPECT_TRUE(AllFinite(now.positions));
  }
}

TEST_F(FeatureSmoothing, BelyaevKeepsACube) {
  const MeshData cube = InMergeOrder(testing_support::Box({-1, -2, 0.5f}, {3, 1, 2}));
  // The box's faces are flat, so the Belyaev passes are expected to return its eight corners to
  // within 1e-6.
  LoadModel(cube);
  BelyaevSmoothApply(3, 20, 3, 10, false);
  const MeshData now = CurrentModel();
  for (size_t v = 0; v < 8; ++v) {
    EXPECT_NEAR(now.positions[v].x, cube.positions[v].x, 1e-6f);
    EXPECT_NEAR(now.positions[v].y, cube.positions[v].y, 1e-6f);
    EXPECT_NEAR(now.positions[v].z, cube.positions[v].z, 1e-6f);
  }
}

// Belyaev's passes written out directly, in double precision: each normal
// pass sums over the triangles around each corner, then each fitting pass
// moves every vertex by the mean of its triangles' pulls.
std::vector<Vec3f> BelyaevByTheFormula(const MeshData& m, int iterations, int normal_passes,
                                       int fit_passes, double delta_degrees) {
  struct D3 {
    double x = 0, y = 0, z = 0;
  };
  // All of this reference runs in doubles and converts to float only on return. This keeps its own
  // rounding well under the 1e-5 tolerance it is checked against.
  auto dot = [](const D3& a, const D3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  const size_t nv = m.positions.size(), nt = m.triangles.size();
  // around[v] lists the triangles that use vertex v, in ascending triangle index.
  std::vector<std::vector<size_t>> around(nv);
  for (size_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) around[size_t(m.triangles[t][k])].push_back(t);
  std::vector<D3> p(nv), n(nt);
  for (size_t v = 0; v < nv; ++v) p[v] = {m.positions[v].x, m.positions[v].y, m.positions[v].z};
  // Recomputes every face normal from the current positions as the unit cross product (b - a) x (c
  // - a).
  auto face_normals = [&] {
    for (size_t t = 0; t < nt; ++t) {
      const D3 &a = p[size_t(m.triangles[t][0])], &b = p[size_t(m.triangles[t][1])],
               &c = p[size_t(m.triangles[t][2])];
      const D3 u{b.x - a.x, b.y - a.y, b.z - a.z}, w{c.x - a.x, c.y - a.y, c.z - a.z};
      const D3 x{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
      const double l = std::sqrt(dot(x, x));
      n[t] = {x.x / l, x.y / l, x.z / l};
    }
  };
  // The threshold is cos(delta), clamped at 0. Delta 10 gives about 0.985 and delta 40 about
  // 0.766. Delta 90 or more gives 0.
  const double threshold = std::max(std::cos(delta_degrees * M_PI / 180), 0.0);
  face_normals();
  for (int it = 0; it < iterations; ++it) {
    for (int pass = 0; pass < normal_passes; ++pass) {
      std::vector<D3> next(nt);
      // For triangle i this walks the triangles around each of its three corners. Triangle i
      // itself is counted three times, an edge neighbour twice, and a triangle sharing only one
      // corner once.
      for (size_t i = 0; i < nt; ++i) {
        D3 s;
        for (int k = 0; k < 3; ++k)
          for (size_t t : around[size_t(m.triangles[i][k])]) {
            // The clamp keeps c in [0.0001, 1]. With a threshold of 0 no neighbour is skipped, and
            // opposite normals still add a tiny weight.
            const double c = std::clamp(dot(n[i], n[t]), 0.0001, 1.0);
            if (c < threshold) continue;
            // The weight is the squared excess of c over the threshold. For example, with
            // threshold 0.766 and c = 0.9 the weight is 0.134² ≈ 0.018.
            const double w = (c - threshold) * (c - threshold);
            s = {s.x + w * n[t].x, s.y + w * n[t].y, s.z + w * n[t].z};
          }
        const double l = std::sqrt(dot(s, s));
        // If every weight is zero, as with threshold 1, the old normal is kept rather than
        // dividing by zero.
        next[i] = l > 0 ? D3{s.x / l, s.y / l, s.z / l} : n[i];
      }
      // All next normals are computed from the previous pass before any is replaced, unlike the
      // in-place order of the face-normal tool.
      n = next;
    }
    for (int pass = 0; pass < fit_passes; ++pass) {
      // Each vertex reads positions from before this pass; the moves land only in the copy.
      std::vector<D3> moved = p;
      for (size_t v = 0; v < nv; ++v) {
        D3 sum;
        for (size_t t : around[v]) {
          D3 c;
          for (int k = 0; k < 3; ++k) {
            const D3& q = p[size_t(m.triangles[t][k])];
            c = {c.x + q.x / 3, c.y + q.y / 3, c.z + q.z / 3};
          }
          // d is the signed distance along n[t] from the vertex to the triangle's centroid. Moving
          // by n[t] * d puts the vertex on the plane through that centroid with normal n[t].
          const double d = dot(n[t], D3{c.x - p[v].x, c.y - p[v].y, c.z - p[v].z});
          sum = {sum.x + n[t].x * d, sum.y + n[t].y * d, sum.z + n[t].z * d};
        }
        const double k = double(around[v].size());
        // A vertex that belongs to no triangle stays where it is.
        if (k > 0) moved[v] = {p[v].x + sum.x / k, p[v].y + sum.y / k, p[v].z + sum.z / k};
      }
      p = moved;
    }
    // After the fitting passes the face normals are rebuilt from the moved positions, and the
    // smoothed normals are discarded.
    face_normals();
  }
  std::vector<Vec3f> out(nv);
  for (size_t v = 0; v < nv; ++v) out[v] = Vec3f(float(p[v].x), float(p[v].y), float(p[v].z));
  return out;
}

TEST_F(FeatureSmoothing, BelyaevApplyFollowsTheFormula) {
  // A wavy grid whose normals lie both within and beyond the threshold of
  // their neighbours', beside a fan of twenty triangles (a corner with many
  // triangles around it); once in row order, once with the triangles
  // shuffled (vertices numbered far from their neighbours).
  MeshData grid = testing_support::Grid(40, 30, 0.1f);
  // The sin/cos height gives neighbouring normals both within and beyond the thresholds of 10 and
  // 40 degrees.
  for (Vec3f& p : grid.positions) p.z = 0.2f * std::sin(3 * p.x) * std::cos(2 * p.y);
  grid = Jittered(grid, 0.01f, 31);
  const MeshData fan = Fan(
      20, [](int k) { return 1.0f + 0.1f * float(k % 3); },
      [](int k) { return 0.3f * float(k % 2); });
  for (const Triangle& t : fan.triangles) {
    // The fan's indices are offset past the grid's vertices, so they point at the fan positions
    // appended below.
    const int32_t base = int32_t(grid.positions.size());
    grid.triangles.push_back({base + t[0], base + t[1], base + t[2]});
  }
  // The fan is shifted by 6 along x, keeping it apart from the grid.
  for (const Vec3f& p : fan.positions) grid.positions.push_back(p + Vec3f(6, 0, 0));
  MeshData shuffled = grid;
  // The shuffle uses a fixed seed, so the shuffled order is the same on every run.
  std::shuffle(shuffled.triangles.begin(), shuffled.triangles.end(), std::mt19937(4));
  for (const MeshData& m : {InMergeOrder(grid), InMergeOrder(shuffled)}) {
    for (const float delta : {10.0f, 40.0f}) {
      SCOPED_TRACE(delta);
      LoadModel(m);
      // The arguments here mirror the reference call below, so both sides run the same iterations,
      // passes and delta.
      BelyaevSmoothApply(2, 4, 2, delta, false);
      const std::vector<Vec3f> want = BelyaevByTheFormula(m, 2, 4, 2, delta);
      const std::vector<Vec3f> got = CurrentModel().positions;
      ASSERT_EQ(got.size(), want.size());
      float gap = 0, moved = 0;
      for (size_t v = 0; v < got.size(); ++v) {
        gap = std::max(gap, Length(got[v] - want[v]));
        moved = std::max(moved, Length(got[v] - m.positions[v]));
      }
      // The largest gap from the double-precision reference must be under 1e-5.
      EXPECT_LT(gap, 1e-5f);
      // The largest move must exceed 1e-3, so the match above is not just two unchanged meshes.
      EXPECT_GT(moved, 1e-3f);
    }
  }
}

TEST_F(FeatureSmoothing, BelyaevWithoutAWeightKeepsTheNormal) {
  // Delta 0: threshold 1, every weight zero; an isolated triangle at 90.
  MeshData m = NoisySphere();
  const SmoothingMesh mesh = LoadWithTables(m);
  std::vector<Vec3f> normals = FaceNormalsNow();
  const std::vector<Vec3f> before = normals;
  // At delta 0 every weight is zero, so the normals must stay bitwise as they were.
  BelyaevNormalStep(mesh, normals.data(), BelyaevThreshold(0));
  EXPECT_TRUE(normals == before);
  // Thresholds for 90 and 120 degrees both clamp to exactly 0.
  EXPECT_EQ(BelyaevThreshold(90), 0.0f);
  EXPECT_EQ(BelyaevThreshold(120), 0.0f);
  // With threshold 0 every neighbour gets a weight, so the normals must change and still stay
  // finite.
  BelyaevNormalStep(mesh, normals.data(), BelyaevThreshold(90));
  EXPECT_TRUE(AllFinite(normals));
  EXPECT_FALSE(normals == before);
}

TEST_F(FeatureSmoothing, SusanIgnoresNeighboursNinetyDegreesApart) {
  const MeshData fan = IrregularFan();
  const SmoothingMesh mesh = LoadWithTables(fan);
  // Every normal points along +z, so only the distance term separates the neighbours until one is
  // turned.
  std::vector<Vec3f> normals(fan.positions.size(), Vec3f(0, 0, 1));
  Vec3f all, without_first;
  BilateralNeighborOffset(0, normals.data(), all, 0.5f, 0.3f, mesh.positions,
                          mesh.vertex_adjacency);
  // A non-zero offset ensures the comparisons below cannot pass on two zero vectors.
  ASSERT_NE(all, Vec3f());
  // The first neighbour's normal turned 90 degrees and more: it drops out,
  // which is the offset of the others alone.
  const int32_t first = mesh.vertex_adjacency[0].Neighbors[0];
  // These turned normals have dot products 0, -0.8 and -1 with +z, that is 90 degrees and beyond.
  for (const Vec3f turned : {Vec3f(1, 0, 0), Vec3f(0.6f, 0, -0.8f), Vec3f(0, 0, -1)}) {
    normals[size_t(first)] = turned;
    BilateralNeighborOffset(0, normals.data(), without_first, 0.5f, 0.3f, mesh.positions,
                            mesh.vertex_adjacency);
    Vec3f sum;
    float weights = 0;
    const VertexAdjacency& a = mesh.vertex_adjacency[0];
    // The expected offset is rebuilt from neighbour 1 onward, leaving out the turned first
    // neighbour.
    for (int k = 1; k < a.NeighborCount; ++k) {
      const Vec3f d = fan.positions[size_t(a.Neighbors[k])] - fan.positions[0];
      const float q = Dot(d, d);
      // The weight is exp(-q²/(2·0.5²)), where q is the squared distance. For a neighbour at
      // distance 1, q = 1 and the weight is exp(-2) ≈ 0.135.
      const float w = std::exp(-q * q / (2 * 0.5f * 0.5f));
      sum += d * w;
      weights += w;
    }
    // The expected offset is the weighted mean of the neighbour offsets.
    const Vec3f want = sum * (1.0f / weights);
    EXPECT_NEAR(without_first.x, want.x, 1e-6f);
    EXPECT_NEAR(without_first.y, want.y, 1e-6f);
    EXPECT_NEAR(without_first.z, want.z, 1e-6f);
  }
}

TEST_F(FeatureSmoothing, SusanScalesOfAFlatPatchAreZeroAndHarmless) {
  const MeshData grid = Jittered(testing_support::Grid(5, 5, 1.0f), 0.0f);
  const SmoothingMesh mesh = LoadWithTables(grid);
  const std::vector<Vec3f> normals(grid.positions.size(), Vec3f(0, 0, 1));
  // With every normal equal, the mean angle between neighbours is exactly 0.
  EXPECT_EQ(MeanNeighborNormalAngle(mesh.vertex_adjacency, normals.data(), mesh.vertex_count),
            0.0f);
  // 5 x 6 horizontal, 6 x 5 vertical edges of 1 and 25 diagonals of 2.
  EXPECT_FLOAT_EQ(MeanNeighborDistance(mesh.vertex_adjacency, mesh.positions, mesh.vertex_count),
                  (60.0f + 50.0f) / 36.0f);
  // Even with a zero angle scale, the bilateral passes must leave every position bit-for-bit
  // unchanged.
  BilateralVertexSmooth(mesh, normals.data(), 10, 10, true);
  EXPECT_TRUE(CurrentModel().positions == grid.positions);
}

TEST_F(FeatureSmoothing, SusanWithoutSmoothingPassesRunsOnlyTheOptimisation) {
  const MeshData sphere = InMergeOrder(NoisySphere());
  LoadModel(sphere);
  // This run is the reference: the optimisation alone with these arguments.
  SurfaceOptimizationApply(3, 10, 0.3f, true);
  const MeshData want = CurrentModel();
  LoadModel(sphere);
  SusanParameters s;
  s.smoothing_iterations = 0;
  s.optimization = true;
  SusanSmoothApply(s);
  // With zero smoothing iterations, Susan must produce exactly the reference positions.
  EXPECT_TRUE(CurrentModel().positions == want.positions);
  // The reference must actually have moved points, so the equality above means something.
  EXPECT_FALSE(want.positions == sphere.positions);
}

TEST_F(FeatureSmoothing, AverageClosestPointsEdgeCases) {
  MeshData cloud;
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-1, 1);
  // A cloud of 40 points and no triangles.
  for (int i = 0; i < 40; ++i) cloud.positions.push_back({u(rng), u(rng), u(rng)});
  LoadModel(cloud);
  std::vector<Vec3f> targets(40);
  // Counts of -1, 0, 0.9 and 1 must each leave every target equal to its own point.
  for (const float n : {-1.0f, 0.0f, 0.9f, 1.0f}) {
    ASSERT_TRUE(AverageClosestPoints(n, targets.data()));
    EXPECT_TRUE(targets == cloud.positions) << n;
  }
  // More than there are: every target is the mean of all.
  ASSERT_TRUE(AverageClosestPoints(1000, targets.data()));
  Vec3f mean;
  for (const Vec3f& p : cloud.positions) mean += p;
  mean = mean * (1.0f / 40);
  for (const Vec3f& t : targets) {
    EXPECT_NEAR(t.x, mean.x, 1e-6f);
    EXPECT_NEAR(t.y, mean.y, 1e-6f);
    EXPECT_NEAR(t.z, mean.z, 1e-6f);
  }
  // Weight 0 stays, 1 lands on the target, 2 goes as far past it.
  for (const double w : {0.0, 1.0, 2.0}) {
    LoadModel(cloud);
    // Each point moves to p + (t - p) * w. For example, w = 2 lands at 2t - p.
    BlendTowardsTargets(targets.data(), w);
    for (size_t i = 0; i < 40; ++i) {
      const Vec3f want = cloud.positions[i] + (targets[i] - cloud.positions[i]) * float(w);
      EXPECT_NEAR(MeshRecord.Positions[i].x, want.x, 1e-6f);
      EXPECT_NEAR(MeshRecord.Positions[i].y, want.y, 1e-6f);
      EXPECT_NEAR(MeshRecord.Positions[i].z, want.z, 1e-6f);
    }
  }
}

TEST_F(FeatureSmoothing, ClosestPointsEqualTheBruteForceDistances) {
  // Clustered points on a wavy sheet, a whole-number grid full of equal
  // distances, exact duplicates and a pile of one point larger than a
  // bucket: each point's k distances, ascending, are the k smallest of all.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<Vec3f> points;
  for (int i = 0; i < 500; ++i) {
    const float x = u(rng), y = u(rng);
    points.push_back({x, y, 0.1f * std::sin(6 * x) + 0.001f * u(rng)});
  }
  for (int x = 0; x < 12; ++x)
    for (int y = 0; y < 9; ++y) points.push_back({float(x) + 3, float(y), 0});
  // Adds exact duplicates of points 0, 7, 14, …, 413.
  for (int i = 0; i < 60; ++i) points.push_back(points[size_t(i) * 7]);
  // Adds a pile of 40 identical points. With k = 45, a query in the pile must reach beyond it.
  for (int i = 0; i < 40; ++i) points.push_back({0.25f, -0.5f, 0.0f});
  const ClosestPointIndex index(points.data(), int32_t(points.size()));
  for (const int32_t k : {1, 6, 45}) {
    std::vector<int32_t> ids(size_t(k), 0);
    std::vector<float> dist2(size_t(k), 0);
    for (size_t i = 0; i < points.size(); ++i) {
      std::vector<float> all;
      for (const Vec3f& q : points) all.push_back(Dot(q - points[i], q - points[i]));
      std::sort(all.begin(), all.end());
      // Keeps the k smallest squared distances as the brute-force answer.
      all.resize(size_t(k));
      const int32_t found = index.FindClosest(points[i], k, ids.data(), dist2.data());
      // The found entries must equal the brute-force list exactly. Since that list has k entries,
      // found must also be k.
      EXPECT_EQ(std::vector<float>(dist2.begin(), dist2.begin() + found), all) << k << " " << i;
      for (int32_t j = 0; j < found; ++j) {
        const Vec3f d = points[size_t(ids[size_t(j)])] - points[i];
        // Each returned id's own squared distance must match the one reported beside it.
        EXPECT_EQ(Dot(d, d), dist2[size_t(j)]);
      }
    }
  }
}

// Clouds where the k-th distance is often shared: among equal distances
// the point of smaller scrambled id must be kept and listed first, and the
// targets must sum the points in that order.
std::vector<std::pair<const char*, std::vector<Vec3f>>> TieClouds() {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::pair<const char*, std::vector<Vec3f>>> clouds;
  std::vector<Vec3f> random;
  // Every cloud uses a fixed seed or fixed coordinates, so the tie cases repeat from run to run.
  for (int i = 0; i < 300; ++i) random.push_back({u(rng), u(rng), u(rng)});
  clouds.push_back({"random", random});
  std::vector<Vec3f> lattice;
  // A 7 × 6 × 5 whole-number lattice of 210 points, where many distances are equal.
  for (int x = 0; x < 7; ++x)
    for (int y = 0; y < 6; ++y)
      for (int z = 0; z < 5; ++z) lattice.push_back({float(x), float(y) - 2, float(z)});
  clouds.push_back({"lattice", lattice});
  std::vector<Vec3f> plane;
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 20; ++x) plane.push_back({float(x) * 0.5f, float(y) * 0.5f, 0});
  clouds.push_back({"half-step plane", plane});
  std::vector<Vec3f> half;
  for (int x = 0; x < 6; ++x)
    for (int y = 0; y < 5; ++y)
      for (int z = 0; z < 4; ++z)
        half.push_back({float(x) * 0.5f - 1, float(y) * 0.5f, float(z) * 0.5f});
  clouds.push_back({"half-step lattice", half});
  // Repeats and a pile larger than a bucket beside a sparse lattice.
  std::vector<Vec3f> piles;
  // Each (x, y) on a 5 × 4 grid appears three times among these 60 points.
  for (int i = 0; i < 60; ++i) piles.push_back({float(i % 5), float(i / 5 % 4), 0});
  // Every even-indexed point of the first 60 is repeated once more.
  for (int i = 0; i < 30; ++i) piles.push_back(piles[size_t(i) * 2]);
  // A pile of 20 points at (2, 1, 0), on top of points already there.
  for (int i = 0; i < 20; ++i) piles.push_back({2, 1, 0});
  clouds.push_back({"piles", piles});
  // All 25 points share one position, so every distance from any point is zero.
  std::vector<Vec3f> one(25, Vec3f(3, -1, 2));
  clouds.push_back({"one place", one});
  return clouds;
}

// The k closest by brute force: (squared distance as the search rounds it,
// scrambled id) for every point, ascending, the first k.
std::vector<std::pair<float, int32_t>> BruteForceClosest(const std::vector<Vec3f>& points,
                                                         const Vec3f& query, int32_t k) {
  std::vector<std::pair<float, int32_t>> all;
  for (size_t id = 0; id < points.size(); ++id) {
    const Vec3f d = points[id] - query;
    // The sum is grouped as (x² + y²) + z², the order in which the search rounds it, so equal
    // floats compare exactly.
    all.push_back({(d.x * d.x + d.y * d.y) + d.z * d.z, int32_t(id)});
  }
  // Multiplying the id by a fixed constant modulo 2^32 gives a tie order unrelated to index order.
  const auto rank = [](int32_t id) { return uint32_t(id) * 0x9E3779B1u; };
  // A negative k gives an empty answer, and a k beyond the point count gives all points.
  const size_t n = std::min(all.size(), size_t(std::max(k, 0)));
  // Sorts by squared distance first and breaks ties by the smaller scrambled rank.
  std::partial_sort(all.begin(), all.begin() + n, all.end(), [&](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : rank(a.second) < rank(b.second);
  });
  all.resize(n);
  return all;
}

TEST_F(FeatureSmoothing, ClosestPointsKeepTheSmallerScrambledIdAmongEqualDistances) {
  for (const auto& [name, points] : TieClouds()) {
    const ClosestPointIndex index(points.data(), int32_t(points.size()));
    std::vector<Vec3f> queries = points;
    // Queries between the points and on the splits, not only at points.
    for (size_t i = 0; i + 1 < points.size(); i += 7)
      queries.push_back((points[i] + points[i + 1]) * 0.5f);
    // Using points.size() + 3 asks for more than exist, so found must equal the point count.
    for (const int32_t k : {1, 6, 7, 27, int32_t(points.size()) + 3}) {
      std::vector<int32_t> ids(static_cast<size_t>(k));
      std::vector<float> dist2(static_cast<size_t>(k));
      for (size_t i = 0; i < queries.size(); ++i) {
        const auto want = BruteForceClosest(points, queries[i], k);
        const int32_t found = index.FindClosest(queries[i], k, ids.data(), dist2.data());
        ASSERT_EQ(size_t(found), want.size()) << name << " " << k << " " << i;
        for (int32_t j = 0; j < found; ++j) {
          // Ids and distances must match the tie order exactly, position by position.
          EXPECT_EQ(ids[size_t(j)], want[size_t(j)].second) << name << " " << k << " " << i;
          EXPECT_EQ(dist2[size_t(j)], want[size_t(j)].first) << name << " " << k << " " << i;
        }
      }
    }
  }
}

// Clouds a uniform grid handles badly: its cells must not fill up with
// the whole cloud, and it must hand what it cannot answer to the tree.
std::vector<std::pair<const char*, std::vector<Vec3f>>> HardClouds() {
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> u(-1, 1);
  std::vector<std::pair<const char*, std::vector<Vec3f>>> clouds;
  std::vector<Vec3f> sheet;
  // A 50 × 40 sheet of 2000 points, rippled in z with a small jitter.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 50; ++x)
      sheet.push_back({float(x), float(y), 3.0f * std::sin(0.2f * float(x)) + 0.01f * u(rng)});
  clouds.push_back({"wavy sheet", sheet});
  std::vector<Vec3f> volume;
  for (int i = 0; i < 3000; ++i) volume.push_back({u(rng), u(rng), u(rng)});
  clouds.push_back({"volume", volume});
  std::vector<Vec3f> cluster;
  // 1500 points within 1e-3 of the origin, plus 8 outliers as far as 1e4 away.
  for (int i = 0; i < 1500; ++i)
    cluster.push_back({1e-3f * u(rng), 1e-3f * u(rng), 1e-3f * u(rng)});
  for (int i = 0; i < 8; ++i) cluster.push_back({1e4f * u(rng), 1e4f * u(rng), 1e4f * u(rng)});
  clouds.push_back({"cluster and outliers", cluster});
  std::vector<Vec3f> flat;
  // 1200 points with z fixed at 2.5, so the cloud has no extent along z.
  for (int i = 0; i < 1200; ++i) flat.push_back({u(rng), 5 * u(rng), 2.5f});
  clouds.push_back({"flat", flat});
  std::vector<Vec3f> line;
  // 100 distinct positions on a line, each repeated four times.
  for (int i = 0; i < 400; ++i) line.push_back({0.25f * float(i % 100), 0, 1});
  clouds.push_back({"line with repeats", line});
  std::vector<Vec3f> huge;
  // Coordinates near the top of the float range, plus 30 points at ±1e38.
  for (int i = 0; i < 300; ++i) huge.push_back({3e37f * u(rng), 1e30f * u(rng), 1e19f * u(rng)});
  for (int i = 0; i < 30; ++i) huge.push_back({1e38f, -1e38f, float(i % 3)});
  clouds.push_back({"huge", huge});
  return clouds;
}

TEST_F(FeatureSmoothing, ClosestPointGridFindsWhatTheBruteForceFinds) {
  auto clouds = TieClouds();
  for (auto& cloud : HardClouds()) clouds.push_back(cloud);
  ClosestPointGrid grid;  // one grid for all: its arrays are reused
  for (const auto& [name, points] : clouds) {
    const int32_t count = int32_t(points.size());
    for (const int32_t k : {1, 6, 7, 27, 100, 1000, count + 3}) {
      // Large k on the small clouds and the flat one: keeps the brute force short.
      if (k > 27 && count > 400 && std::string(name) != "flat") continue;
      std::vector<int> visits(points.size(), 0);
      grid.FindAllClosest(
          points.data(), count, k, [&](int32_t i, const int32_t* ids, int32_t found) {
            ++visits[size_t(i)];
            const auto want = BruteForceClosest(points, points[size_t(i)], k);
            ASSERT_EQ(size_t(found), want.size()) << name << " " << k << " " << i;
            for (int32_t j = 0; j < found; ++j)
              ASSERT_EQ(ids[j], want[size_t(j)].second) << name << " " << k << " " << i << " " << j;
          });
      // Every point must be answered exactly once.
      EXPECT_EQ(visits, std::vector<int>(points.size(), 1)) << name << " " << k;
      // On a surface or in a volume sampled about evenly the cells answer
      // nearly every point themselves.
      if ((std::string(name) == "wavy sheet" || std::string(name) == "volume") && k <= 27) {
        // Points passed to the tree must stay under one twentieth of the cloud.
        EXPECT_LT(grid.tree_points(), count / 20) << k;
      }
    }
  }
  int visits = 0;
  // Zero points gives no callbacks.
  grid.FindAllClosest(clouds[0].second.data(), 0, 6,
                      [&](int32_t, const int32_t*, int32_t) { ++visits; });
  // A k of zero also gives no callbacks.
  grid.FindAllClosest(clouds[0].second.data(), 10, 0,
                      [&](int32_t, const int32_t*, int32_t) { ++visits; });
  EXPECT_EQ(visits, 0);
}

TEST_F(FeatureSmoothing, AverageTargetsSumTheClosestInOrder) {
  for (const auto& [name, cloud] : TieClouds()) {
    MeshData m;
    m.positions = cloud;
    LoadModel(m);
    // The comparison uses the positions as the model stores them after loading.
    const std::vector<Vec3f> points(MeshRecord.Positions,
                                    MeshRecord.Positions + MeshRecord.VertexCount);
    const int32_t count = int32_t(points.size());
    for (const int32_t k : {1, 6, 7, 27, count + 3}) {
      std::vector<Vec3f> targets(points.size());
      ASSERT_TRUE(AverageClosestPoints(float(k), targets.data()));
      for (size_t i = 0; i < points.size(); ++i) {
        Vec3f sum;
        // The brute force sums in its own order: ascending distance, then scrambled rank. So the
        // float rounding must match the Apply's exactly.
        for (const auto& [d2, id] : BruteForceClosest(points, points[i], k))
          sum += points[size_t(id)];
        // The divisor is min(k, count). For example, count + 3 divides by count.
        const Vec3f want = sum * (1.0f / float(std::min(k, count)));
        // The test requires exact float equality here, not a tolerance.
        EXPECT_TRUE(targets[i].x == want.x && targets[i].y == want.y && targets[i].z == want.z)
            << name << " " << k << " " << i;
      }
    }
  }
}

TEST_F(FeatureSmoothing, AveragePointCloudMovesPositionsAndBoundsOnly) {
  MeshData cloud = NoisySphere();
  // With its triangles removed, the sphere is a bare point cloud.
  cloud.triangles.clear();
  LoadModel(cloud);
  // Drops the uploads made during loading, so only the Apply's uploads are checked.
  uploads_.clear();
  SurfaceOptimizationApply(2, 6, 0.5f, false);
  const MeshData now = CurrentModel();
  EXPECT_FALSE(now.positions == cloud.positions);
  // Only the positions buffer is uploaded, because a point cloud has no normals to refresh.
  EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferPositions});
  Vec3f max, min;
  ComputeBoundingBox(max, min, now.positions.data(), int32_t(now.positions.size()));
  EXPECT_EQ(MeshRecord.BoundsMax, max);
  EXPECT_EQ(MeshRecord.BoundsMin, min);
  // The centre must be the midpoint of the recomputed bounds.
  EXPECT_EQ(MeshRecord.Center, (min + max) * 0.5f);
  // Two points are too few: nothing happens.
  MeshData two;
  two.positions = {{0, 0, 0}, {1, 0, 0}};
  LoadModel(two);
  uploads_.clear();
  SurfaceOptimizationApply(2, 6, 0.5f, false);
  EXPECT_TRUE(CurrentModel().positions == two.positions);
  // With two points, nothing must be uploaded either.
  EXPECT_TRUE(uploads_.empty());
}

TEST_F(FeatureSmoothing, WhileScanningEveryToolRefusesWithItsTitle) {
  for (const Tool& tool : kTools) {
    SCOPED_TRACE(tool.name);
    LoadModel(NoisyGrid());
    const MeshData before = CurrentModel();
    // Scanning is turned on only around the Apply, so a refusal leaves it as TearDown expects.
    ScanningActive = 1;
    // Clears earlier boxes, so the log holds only this tool's message.
    dialogs_->boxes.clear();
    tool.apply(false);
    ScanningActive = 0;
    // The average tool refuses under the title "Information"; every other tool uses "Warning".
    const std::string title = std::string(tool.name) == "average" ? "Information" : "Warning";
    EXPECT_EQ(dialogs_->MessageLog(),
              std::vector<std::string>{title +
                                       "|Stop scanning first by pressing 'OFF Scanning' button "
                                       "OR go to Menu->3D Scanning->Triangulate Scanned "
                                       "PointCloud."});
    // The refusal must leave positions untouched and the busy flag clear.
    EXPECT_TRUE(CurrentModel().positions == before.positions);
    EXPECT_EQ(BusyFlags.Smoothing, 0);
  }
}

TEST_F(FeatureSmoothing, MeshAppliesRefreshTheBoundingBox) {
  for (const Tool& tool : kTools) {
    // Face-normal smoothing moves no positions, so the bounds have nothing to follow.
    if (std::string(tool.name) == "face normals") continue;
    SCOPED_TRACE(tool.name);
    LoadModel(NoisySphere());
    tool.apply(false);
    const MeshData now = CurrentModel();
    Vec3f max, min;
    ComputeBoundingBox(max, min, now.positions.data(), int32_t(now.positions.size()));
    EXPECT_EQ(MeshRecord.BoundsMax, max);
    EXPECT_EQ(MeshRecord.BoundsMin, min);
    // Extent is |min| + |max| per axis. For example, min.x = -1 and max.x = 2 give 3.
    EXPECT_EQ(MeshRecord.Extent, AbsVector(min) + AbsVector(max));
    EXPECT_TRUE(AllFinite(now.positions));
    // Both kinds of normals must stay finite after the Apply.
    EXPECT_TRUE(AllFinite(FaceNormalsNow()));
    EXPECT_TRUE(AllFinite(VertexNormalsNow()));
  }
}

}  // namespace
