// The winding repairs headless: the shared-edge flip, the view-point and
// normal-based fixes on small cases, the edge-winding fix on closed and open
// meshes, the step budget on long chains and Moebius strips (the "#E0" box
// through the scripted dialogs), and the neighbour table left stale after
// flips.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/adjacency.h"
#include "model/duplicate_vertices.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "processing/triangle_winding.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"
#include "winding_fixtures.h"

namespace {

using namespace winding_test;
using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::ScopedScriptedDialogs;

struct SharedEdgeCase {
  Triangle a, b;
  bool flipped;
  Triangle b_after;
};

TEST(SharedEdgeFlip, SwapsTheFirstEdgeRunningTheSameWay) {
  const SharedEdgeCase cases[] = {
      {{0, 1, 2}, {1, 2, 3}, true, {2, 1, 3}},  // b0->b1 equals a1->a2
      {{0, 1, 2}, {3, 1, 2}, true, {3, 2, 1}},  // b1->b2
      {{0, 1, 2}, {0, 3, 2}, true, {2, 3, 0}},  // b2->b0 = 2->0
      {{0, 1, 2}, {2, 0, 3}, true, {0, 2, 3}},  // b0->b1 = 2->0
      {{0, 1, 2}, {2, 1, 3}, false, {2, 1, 3}},  // already opposite
      {{0, 1, 2}, {3, 4, 5}, false, {3, 4, 5}},  // no shared edge
  };
  for (const SharedEdgeCase& c : cases) {
    Triangle b = c.b;
    EXPECT_EQ(FlipSharedEdge(c.a, b), c.flipped) << c.b[0] << c.b[1] << c.b[2];
    EXPECT_EQ(b, c.b_after) << c.b[0] << c.b[1] << c.b[2];
  }
}

TEST(SharedEdgeFlip, TheStepBackFindsNoEdge) {
  Triangle a{0, 1, 2}, b{1, 2, 3};
  ASSERT_TRUE(FlipSharedEdge(a, b));
  EXPECT_EQ(b, Triangle(2, 1, 3));
  EXPECT_FALSE(FlipSharedEdge(b, a));
  EXPECT_EQ(a, Triangle(0, 1, 2));
}

TEST(OrientTowardViewer, ClockwiseBecomesReversedAndFlatStays) {
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 5}, {0, 0, 3}};
  std::vector<Triangle> t = {{0, 2, 1}, {0, 1, 2}, {0, 3, 4}, {1, 1, 2}};
  OrientTrianglesTowardViewer(p.data(), t.data(), int32_t(t.size()));
  EXPECT_EQ(t[0], Triangle(1, 2, 0));  // clockwise seen from +Z
  EXPECT_EQ(t[1], Triangle(0, 1, 2));  // counter-clockwise stays
  EXPECT_EQ(t[2], Triangle(0, 3, 4));  // zero projected area
  EXPECT_EQ(t[3], Triangle(1, 1, 2));  // degenerate
  // Absent arrays or no triangles: nothing.
  OrientTrianglesTowardViewer(nullptr, t.data(), 4);
  OrientTrianglesTowardViewer(p.data(), nullptr, 4);
  t[0] = {0, 2, 1};
  OrientTrianglesTowardViewer(p.data(), t.data(), 0);
  EXPECT_EQ(t[0], Triangle(0, 2, 1));
}

// A fan of eight triangles on a gently curved cap, one of them flipped.
MeshData CapWithOneFlipped(int flipped) {
  MeshData m;
  m.positions.push_back({0, 0, 0.3f});
  for (int k = 0; k < 8; ++k) {
    const double a = 2 * M_PI * k / 8;
    m.positions.push_back({float(std::cos(a)), float(std::sin(a)), 0.0f});
  }
  for (int k = 0; k < 8; ++k) m.triangles.push_back({0, 1 + k, 1 + (k + 1) % 8});
  Flip(m.triangles[size_t(flipped)]);
  return m;
}

TEST(FlipAgainstVertexNormals, FixesOneFlippedTriangleOfAFan) {
  for (int flipped : {0, 3, 7}) {
    MeshData m = CapWithOneFlipped(flipped);
    std::vector<Vec3f> fn(m.triangles.size()), vn(m.positions.size());
    ComputeFaceNormals(fn.data(), int32_t(fn.size()), m.positions.data(), m.triangles.data());
    ComputeVertexNormals(fn.data(), m.triangles.data(), int32_t(vn.size()), int32_t(fn.size()),
                         vn.data());
    FlipTrianglesAgainstVertexNormals(5, m.positions.data(), fn.data(), vn.data(),
                                      m.triangles.data(), int32_t(vn.size()), int32_t(fn.size()));
    EXPECT_EQ(InconsistentEdges(m.triangles), 0) << flipped;
    for (const Vec3f& n : fn) EXPECT_GT(n.z, 0.9f) << flipped;
    // The normals were recomputed from the repaired triangles.
    EXPECT_GT(vn[0].z, 0.99f);
  }
}

TEST(FlipAgainstVertexNormals, DoesNothingWithoutItsInputs) {
  MeshData m = CapWithOneFlipped(2);
  const std::vector<Triangle> before = m.triangles;
  std::vector<Vec3f> fn(m.triangles.size()), vn(m.positions.size());
  ComputeFaceNormals(fn.data(), int32_t(fn.size()), m.positions.data(), m.triangles.data());
  ComputeVertexNormals(fn.data(), m.triangles.data(), int32_t(vn.size()), int32_t(fn.size()),
                       vn.data());
  const int32_t nv = int32_t(vn.size()), nt = int32_t(fn.size());
  FlipTrianglesAgainstVertexNormals(0, m.positions.data(), fn.data(), vn.data(),
                                    m.triangles.data(), nv, nt);
  FlipTrianglesAgainstVertexNormals(5, m.positions.data(), fn.data(), nullptr,
                                    m.triangles.data(), nv, nt);
  FlipTrianglesAgainstVertexNormals(5, m.positions.data(), nullptr, vn.data(),
                                    m.triangles.data(), nv, nt);
  FlipTrianglesAgainstVertexNormals(5, nullptr, fn.data(), vn.data(), m.triangles.data(), nv, nt);
  FlipTrianglesAgainstVertexNormals(5, m.positions.data(), fn.data(), vn.data(),
                                    m.triangles.data(), nv, 0);
  EXPECT_EQ(m.triangles, before);
}

class WindingFix : public testing::Test {
 protected:
  void SetUp() override { ScanningActive = 0; }
  void TearDown() override {
    ScanningActive = 0;
    ResetSystem(true);
  }
  ScopedScriptedDialogs dialogs_;
};

TEST_F(WindingFix, MakesAClosedSurfaceConsistent) {
  MeshData m = testing_support::Icosphere(3);
  std::mt19937 rng(11);
  for (size_t i = 1; i < m.triangles.size(); ++i)
    if (rng() % 3 == 0) Flip(m.triangles[i]);
  ASSERT_GT(InconsistentEdges(m.triangles), 0);
  LoadModel(m);
  FixEdgesWinding3DCallback();
  const MeshData out = CurrentModel();
  EXPECT_EQ(InconsistentEdges(out.triangles), 0);
  // Triangle 0 was outward and the flood follows it: every face points out.
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = out.triangles[size_t(t)];
    const Vec3f c = (out.positions[tri[0]] + out.positions[tri[1]]) + out.positions[tri[2]];
    EXPECT_GT(Dot(MeshRecord.FaceNormals[t], c), 0.0f) << t;
  }
  EXPECT_TRUE(dialogs_->boxes.empty());
  // The flips reordered edges: the table is rebuilt before its next use.
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
}

TEST_F(WindingFix, AConsistentMeshIsLeftAloneWithItsTable) {
  LoadModel(Torus(8, 6));
  RemoveDuplicateVertices();  // the fix's own first step renumbers
  const MeshData before = CurrentModel();
  FixEdgesWinding3DCallback();
  EXPECT_EQ(CurrentModel().triangles, before.triangles);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 0);
  ASSERT_NE(MeshRecord.TriangleNeighborTable, nullptr);
}

TEST_F(WindingFix, RefusesWhileScanningAndNeedsAMesh) {
  MeshData m = testing_support::Grid(2, 2);
  Flip(m.triangles[3]);
  LoadModel(m);
  ScanningActive = 1;
  FixEdgesWinding3DCallback();
  ASSERT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{std::string("Warning|") + kStopScanningFirstText});
  EXPECT_EQ(CurrentModel().triangles, m.triangles);
  ScanningActive = 0;
  // A point cloud: nothing.
  MeshRecord.TriangleCount = 0;
  FixEdgesWinding3DCallback();
  MeshRecord.TriangleCount = int32_t(m.triangles.size());
  EXPECT_EQ(CurrentModel().triangles, m.triangles);
  FixEdgesWinding3DCallback();
  EXPECT_EQ(InconsistentEdges(CurrentModel().triangles), 0);
}

// An open band of 150,000 quads, every triangle but the first wound the
// other way: the chain is longer than the step budget, so the first flood
// stops silently and the visited passes finish the rest.
TEST_F(WindingFix, ALongChainEndsConsistentWithoutABox) {
  MeshData m = Band(150001, false);
  for (size_t i = 1; i < m.triangles.size(); ++i) Flip(m.triangles[i]);
  ASSERT_GT(int64_t(m.triangles.size()), kWindingStepBudget);
  LoadModel(m);
  FixEdgesWinding3DCallback();
  const MeshData out = CurrentModel();
  EXPECT_EQ(InconsistentEdges(out.triangles), 0);
  // The merge renumbers the vertices; triangle 0 keeps its corners' order.
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(out.positions[out.triangles[0][k]], m.positions[m.triangles[0][k]]);
  EXPECT_TRUE(dialogs_->boxes.empty());
}

// The same chain with every triangle listed four times: the copies are each
// other's neighbours. Nothing is written outside the arrays (the sanitizer
// run checks) and the fix ends.
TEST_F(WindingFix, RepeatedTrianglesOfALongChain) {
  MeshData band = Band(150001, false);
  for (size_t i = 1; i < band.triangles.size(); ++i) Flip(band.triangles[i]);
  MeshData m;
  m.positions = band.positions;
  for (int copy = 0; copy < 4; ++copy)
    m.triangles.insert(m.triangles.end(), band.triangles.begin(), band.triangles.end());
  LoadModel(m);
  FixEdgesWinding3DCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, int32_t(m.triangles.size()));
  for (const Triangle& t : CurrentModel().triangles)
    for (int k = 0; k < 3; ++k) ASSERT_LT(t[k], MeshRecord.VertexCount);
}

// The fix against the flood written out literally: every triangle edge in
// table order, a step wherever the neighbour's flip would find an edge, on
// the triangles as the earlier steps left them; past the step budget, the
// three passes that visit each triangle once. The tangled meshes (edges
// shared by many triangles, corners named twice) reach the budget on some.
TEST_F(WindingFix, EqualsTheLiteralFloodOnTangledMeshes) {
  std::vector<MeshData> meshes = {Band(40, true)};
  for (unsigned seed = 1; seed <= 6; ++seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> vertex(0, 11);
    MeshData m;
    for (int i = 0; i < 12; ++i) m.positions.push_back({float(i % 4), float(i / 4), float(i % 3)});
    for (int i = 0; i < 120; ++i) {
      Triangle t(vertex(rng), vertex(rng), vertex(rng));
      while (t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
        t = Triangle(vertex(rng), vertex(rng), i % 12);
      if (seed % 2 == 0 && i % 9 == 0) t[1] = t[0];  // a corner named twice
      m.triangles.push_back(t);
    }
    meshes.push_back(m);
  }
  for (const MeshData& mesh : meshes) {
    LoadModel(mesh);
    RemoveDuplicateVertices(false);
    RebuildBorderEdges();
    const int32_t nt = MeshRecord.TriangleCount;
    std::vector<Triangle> want(MeshRecord.Triangles, MeshRecord.Triangles + nt);
    const std::vector<TriangleNeighbors> table(MeshRecord.TriangleNeighborTable,
                                               MeshRecord.TriangleNeighborTable + nt);
    int steps = 0;
    auto flood = [&](auto&& step) {
      for (int32_t i = 0; i < nt; ++i)
        for (int k = 0; k < 3; ++k) {
          const int32_t n = table[size_t(i)].Neighbor[k];
          if (n < 0) continue;
          Triangle probe = want[size_t(n)];
          if (!FlipSharedEdge(want[size_t(i)], probe)) continue;
          step(i, n);
          ++steps;
          if (!WindingPropagationActive) return;
        }
    };
    WindingPropagationActive = 1;
    flood(
        [&](int32_t i, int32_t n) { PropagateWindingRecursive(i, n, want.data(), table.data()); });
    // Past the budget: three passes that visit each triangle once.
    const bool past_budget = !WindingPropagationActive;
    for (int pass = 0; pass < 3 && past_budget; ++pass) {
      std::vector<int32_t> visited(size_t(nt), 0);
      WindingPropagationActive = 1;
      flood([&](int32_t i, int32_t n) {
        PropagateWindingVisited(i, n, want.data(), table.data(), visited.data());
      });
    }
    ASSERT_GT(steps, 0);
    FixTriangleEdgesWinding();
    EXPECT_EQ(std::vector<Triangle>(MeshRecord.Triangles, MeshRecord.Triangles + nt), want)
        << nt << " triangles";
  }
}

TEST_F(WindingFix, BudgetTripsOncePerVisitedPassOnALongMoebiusStrip) {
  MeshData m = Band(120000, true);
  ASSERT_GT(int64_t(m.triangles.size()), kWindingStepBudget);
  LoadModel(m);
  FixEdgesWinding3DCallback();
  const std::string box = std::string("Information|") + kWindingTooDeepText + " 14777216.000000 ";
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>(3, box));
  EXPECT_EQ(WindingPropagationActive, 0);
  EXPECT_EQ(kWindingStepBudget * kWindingStepFrameBytes, kWindingStackGuardBytes);
}

TEST_F(WindingFix, AShortMoebiusStripEndsSilently) {
  LoadModel(Band(500, true));
  FixEdgesWinding3DCallback();
  EXPECT_TRUE(dialogs_->boxes.empty());
  // A Moebius strip cannot be wound consistently: one seam stays.
  EXPECT_GT(InconsistentEdges(CurrentModel().triangles), 0);
}

TEST_F(WindingFix, ViewPointAndNormalButtonsMarkTheTableStaleOnlyAfterFlips) {
  MeshData grid = testing_support::Grid(3, 3);
  LoadModel(grid);
  RebuildStaleAdjacencyTables();
  const MeshData merged = CurrentModel();
  FixWindingToViewPointCallback();
  EXPECT_EQ(CurrentModel().triangles, merged.triangles);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 0);

  MeshData flipped = grid;
  Flip(flipped.triangles[4]);
  LoadModel(flipped);
  FixWindingToViewPointCallback();
  EXPECT_EQ(CurrentModel().triangles, grid.triangles);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    EXPECT_FLOAT_EQ(MeshRecord.FaceNormals[t].z, 1.0f);

  LoadModel(grid);
  RebuildStaleAdjacencyTables();
  FixWindingByNormalsCallback();
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 0);
  LoadModel(flipped);
  RebuildStaleAdjacencyTables();
  FixWindingByNormalsCallback();
  EXPECT_EQ(InconsistentEdges(CurrentModel().triangles), 0);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
}

TEST_F(WindingFix, FlipMeshMarksTheTableStale) {
  LoadModel(testing_support::Grid(2, 2));
  RebuildStaleAdjacencyTables();
  ASSERT_EQ(MeshRecord.TriangleAdjacencyStale, 0);
  FlipTriangles();
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
}

}  // namespace
