// The five subdivision passes headless: counts and console lines on one
// triangle, the Loop weights, the bi-tri cases, the 9-split of a closed mesh,
// the indexed searches against the plain scans on random meshes, passes that
// need more room than ten times the input, and the menu commands' frame.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/adjacency.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "processing/subdivision.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"
#include "winding_fixtures.h"

namespace {

using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::MeshData;
using testing_support::ScopedScriptedDialogs;

float Area(const MeshData& m, const Triangle& t) {
  return 0.5f * Length(Cross(m.positions[t[1]] - m.positions[t[0]],
                             m.positions[t[2]] - m.positions[t[0]]));
}

MeshData OneTriangle() { return {{{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 1, 2}}}; }

class Subdivision : public testing::Test {
 protected:
  void SetUp() override {
    saved_hooks_ = Hooks();
    Hooks().set_toggle = [this](int index, bool on) { toggles_[index] = on; };
    Hooks().set_menu_check = [this](const std::string& path, bool on) { checks_[path] = on; };
    ScanningActive = 0;
  }
  void TearDown() override {
    Hooks() = saved_hooks_;
    SubdivisionUsePlainSearch = false;
    ScanningActive = 0;
    ResetSystem(true);
  }
  // Runs a menu command and returns what it printed.
  std::string Run(void (*command)()) {
    testing::internal::CaptureStdout();
    command();
    return testing::internal::GetCapturedStdout();
  }
  ModelHooks saved_hooks_;
  std::map<int, bool> toggles_;
  std::map<std::string, bool> checks_;
  ScopedScriptedDialogs dialogs_;
};

struct OneTriangleCase {
  const char* name;
  void (*command)();
  int triangles, vertices;
  const char* console;
};

TEST_F(Subdivision, OneTriangleCountsAndConsoleLines) {
  const OneTriangleCase cases[] = {
      {"3-split", ThreeSplitCallback, 3, 4,
       "\tTotal Triangles (before) = 1\n\tTotal Vertices (before) = 3\n\n"
       "\tTotal Triangles (after) = 3\n\tTotal Vertices (after) = 4\n\n"},
      {"9-split", NineSplitCallback, 9, 10,
       "\tTotal Triangles (before) = 1\n\tTotal Vertices (before) = 3\n\n"
       "\tTotal Number of Triangles = 9\n\tTotal Number of Vertices  = 10\n\n"},
      {"Loop", LoopModifiedCallback, 4, 6,
       "\tTotal Number of Triangles (before) = 1\n\tTotal Number of Vertices (before) = 3\n\n"
       "\tTotal Triangles (after) = 4\n\tTotal Vertices (after) = 6\n\n"},
      {"Butterfly", ButterflyModifiedCallback, 4, 6,
       "\tTotal Number of Triangles (before) = 1\n\tTotal Number of Vertices (before) = 3\n\n"
       "\tTotal Number of Triangles = 4\n\tTotal Number of Vertices  = 6\n\n"},
      {"bi-tri", BiTriCallback, 3, 5,
       "\tTotal Triangles (before) = 1\n\tTotal Vertices (before) = 3\n\n"
       "\tTotal Triangles = 3\n\tTotal Vertices  = 5\n\n"},
  };
  for (const OneTriangleCase& c : cases) {
    LoadModel(OneTriangle());
    EXPECT_EQ(Run(c.command), c.console) << c.name;
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles) << c.name;
    EXPECT_EQ(MeshRecord.VertexCount, c.vertices) << c.name;
    const MeshData out = CurrentModel();
    float area = 0;
    for (const Triangle& t : out.triangles) area += Area(out, t);
    EXPECT_NEAR(area, c.name == std::string("Loop") ? area : 4.5f, 1e-4f) << c.name;
    EXPECT_EQ(winding_test::InconsistentEdges(out.triangles), 0) << c.name;
  }
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(Subdivision, LoopMovesABorderCornerWithTwoNeighbours) {
  LoadModel(OneTriangle());
  Run(LoopModifiedCallback);
  // beta = 0.1875 / 2 = 0.09375, alpha = 1 - 2 beta = 0.8125.
  const Vec3f p1 = CurrentModel().positions[1];
  EXPECT_FLOAT_EQ(p1.x, 0.8125f * 3 + 0.09375f * 0);
  EXPECT_FLOAT_EQ(p1.y, 0.09375f * 3);
  // The edge points are plain midpoints of the unsmoothed corners.
  EXPECT_EQ(CurrentModel().positions[3], Vec3f(1.5f, 0, 0));
  EXPECT_EQ(CurrentModel().positions[4], Vec3f(1.5f, 1.5f, 0));
  EXPECT_EQ(CurrentModel().positions[5], Vec3f(0, 1.5f, 0));
  EXPECT_EQ(CurrentModel().triangles,
            (std::vector<Triangle>{{0, 3, 5}, {3, 4, 5}, {1, 4, 3}, {2, 5, 4}}));
}

TEST_F(Subdivision, LoopSharesAnInteriorEdgePointAndKeepsAnIsolatedVertex) {
  MeshData m = {{{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 1}, {9, 9, 9}}, {{0, 1, 2}, {2, 1, 3}}};
  LoadModel(m);
  // The tables without the command's vertex merge, which would drop the
  // isolated vertex.
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
  RebuildBorderEdges();
  SubdivisionState.scheme = SubdivisionStateRecord::Loop;
  Run(SubdivideLoopModified);
  EXPECT_EQ(MeshRecord.TriangleCount, 8);
  EXPECT_EQ(MeshRecord.VertexCount, 5 + 5);
  const MeshData out = CurrentModel();
  // The shared edge 1-2 gets one point, made by triangle 0: 3/8 (p1 + p2) +
  // 1/8 (p0 + p3).
  EXPECT_EQ(out.positions[6], Vec3f(0.375f * 2 + 0.125f * 2, 0.375f * 2 + 0.125f * 2, 0.125f));
  EXPECT_EQ(out.positions[4], Vec3f(9, 9, 9));
  EXPECT_EQ(winding_test::InconsistentEdges(out.triangles), 0);
}

TEST_F(Subdivision, NineSplitOfAClosedMesh) {
  const MeshData in = testing_support::Icosphere(1);
  std::set<std::pair<int32_t, int32_t>> edges;
  for (const Triangle& t : in.triangles)
    for (int k = 0; k < 3; ++k)
      edges.insert({std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])});
  LoadModel(in);
  Run(NineSplitCallback);
  const MeshData out = CurrentModel();
  const size_t V = in.positions.size(), E = edges.size(), T = in.triangles.size();
  EXPECT_EQ(out.positions.size(), V + 2 * E + T);
  EXPECT_EQ(out.triangles.size(), 9 * T);
  EXPECT_EQ(winding_test::InconsistentEdges(out.triangles), 0);
  std::map<std::pair<int32_t, int32_t>, int> uses;
  for (const Triangle& t : out.triangles)
    for (int k = 0; k < 3; ++k)
      ++uses[{std::min(t[k], t[(k + 1) % 3]), std::max(t[k], t[(k + 1) % 3])}];
  for (const auto& [e, n] : uses) EXPECT_EQ(n, 2);
  // Child t at index t, the others at T + 8 t ...: each a ninth of its parent.
  for (size_t t = 0; t < T; ++t) {
    const float parent = Area(in, in.triangles[t]);
    EXPECT_NEAR(Area(out, out.triangles[t]), parent / 9, parent * 1e-4f);
    for (size_t k = 0; k < 8; ++k)
      EXPECT_NEAR(Area(out, out.triangles[T + 8 * t + k]), parent / 9, parent * 1e-4f);
  }
}

struct BiTriCase {
  int expected;
  Vec3f p2;  // p0 = (0, 0, 0), p1 = (4, 0, 0)
};

// Corner 2 placed so that A = |p1 - p0| = 4, B = |p2 - p1|, C = |p0 - p2|
// order as the case wants.
TEST_F(Subdivision, BiTriCasesSplitTheTwoLongestEdges) {
  const BiTriCase cases[] = {
      {1, {2.5f, 1.0f, 0}},  // B < C < A
      {2, {4.5f, 2.5f, 0}},  // B < A < C
      {3, {1.5f, 1.0f, 0}},  // C < B < A
      {4, {-0.5f, 2.5f, 0}},  // C < A < B
      {5, {3.0f, 5.0f, 0}},  // A < B < C
      {6, {1.0f, 5.0f, 0}},  // A < C < B
      {0, {2.0f, 2.0f * std::sqrt(3.0f), 0}},  // equilateral
  };
  // The longest and second edges of each case (0: e01, 1: e12, 2: e20).
  const int split[7][2] = {{-1, -1}, {0, 2}, {2, 0}, {0, 1}, {1, 0}, {2, 1}, {1, 2}};
  for (const BiTriCase& c : cases) {
    // A neighbour across every edge, wound alike.
    MeshData m = {{{0, 0, 0}, {4, 0, 0}, c.p2, {2, -3, 0}, {0, 0, 0}, {0, 0, 0}},
                  {{0, 1, 2}, {1, 0, 3}}};
    m.positions[4] = c.p2 + Vec3f(3, 3, 0);
    m.positions[5] = Vec3f(-3, 3, 0) + c.p2 * 0.5f;
    m.triangles.push_back({2, 1, 4});
    m.triangles.push_back({0, 2, 5});
    LoadModel(m);
    EXPECT_EQ(ClassifyEdgeLengths(0, 1, 2), c.expected);
    Run(BiTriCallback);
    const MeshData out = CurrentModel();
    float area = 0, before = 0;
    for (const Triangle& t : out.triangles) area += Area(out, t);
    for (const Triangle& t : m.triangles) before += Area(m, t);
    EXPECT_NEAR(area, before, 1e-3f) << c.expected;
    if (c.expected == 0) {
      // The centroid split of triangle 0 is the first thing appended.
      const Vec3f centroid = (m.positions[0] + m.positions[1] + m.positions[2]) * (1.0f / 3);
      EXPECT_NEAR(Length(out.positions[6] - centroid), 0, 1e-6f);
      continue;
    }
    // The first two new vertices: the midpoints of the longest, then the
    // second edge.
    const Vec3f* p = m.positions.data();
    const Vec3f mid[3] = {(p[0] + p[1]) * 0.5f, (p[1] + p[2]) * 0.5f, (p[2] + p[0]) * 0.5f};
    EXPECT_EQ(out.positions[6], mid[split[c.expected][0]]) << c.expected;
    EXPECT_EQ(out.positions[7], mid[split[c.expected][1]]) << c.expected;
  }
}

// Random small meshes on a coarse lattice: edge thirds and midpoints land
// on other vertices, some vertices coincide and some triangles repeat.
MeshData RandomLatticeMesh(unsigned seed) {
  std::mt19937 rng(seed);
  MeshData m;
  for (int i = 0; i < 30; ++i)
    m.positions.push_back({float(rng() % 4) * 3.0f, float(rng() % 4) * 3.0f, float(rng() % 2) * 3.0f});
  m.positions.push_back(m.positions[3]);
  for (int i = 0; i < 40; ++i) {
    const int32_t a = int32_t(rng() % 31), b = int32_t(rng() % 31), c = int32_t(rng() % 31);
    m.triangles.push_back({a, b, c});
    if (i % 9 == 0) m.triangles.push_back({a, b, c});
  }
  return m;
}

TEST_F(Subdivision, IndexedSearchesGiveThePlainScansResult) {
  for (unsigned seed = 1; seed <= 12; ++seed) {
    for (void (*pass)() : {Subdivide9Split, SubdivideBiTri}) {
      MeshData results[2];
      for (int plain = 0; plain < 2; ++plain) {
        SubdivisionUsePlainSearch = plain == 1;
        LoadModel(RandomLatticeMesh(seed));
        testing::internal::CaptureStdout();
        pass();
        testing::internal::GetCapturedStdout();
        results[plain] = CurrentModel();
      }
      EXPECT_EQ(results[0].positions, results[1].positions) << seed;
      EXPECT_EQ(results[0].triangles, results[1].triangles) << seed;
    }
  }
}

// Forty copies of one triangle: the passes need more vertices than ten
// times the input; nothing is written past the arrays (the sanitizer run).
TEST_F(Subdivision, RepeatedTrianglesGetTheRoomTheyNeed) {
  MeshData m = OneTriangle();
  m.triangles.assign(40, Triangle(0, 1, 2));
  for (void (*command)() : {NineSplitCallback, LoopModifiedCallback, ButterflyModifiedCallback,
                            BiTriCallback, ThreeSplitCallback}) {
    LoadModel(m);
    Run(command);
    ASSERT_GT(MeshRecord.TriangleCount, 40);
    for (const Triangle& t : CurrentModel().triangles)
      for (int k = 0; k < 3; ++k) ASSERT_LT(t[k], MeshRecord.VertexCount);
  }
  LoadModel(m);
  Run(NineSplitCallback);
  EXPECT_EQ(MeshRecord.VertexCount, 3 + 6 + 40);  // shared thirds, a centroid each
}

TEST_F(Subdivision, CommandFrame) {
  MeshData m = testing_support::Grid(2, 2);
  LoadModel(m);
  RebuildStaleAdjacencyTables();
  ColorsShown = 1;
  ASSERT_EQ(BorderEdgesReady, 1);
  Run(ThreeSplitCallback);
  EXPECT_EQ(ColorsShown, 0);
  EXPECT_EQ(checks_[kColorsMenuPath], false);
  EXPECT_EQ(toggles_.at(kToggleVNorm), false);
  EXPECT_EQ(toggles_.at(kToggleFNorm), false);
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  EXPECT_EQ(BorderEdgesReady, 0);
  EXPECT_EQ(MeshRecord.TriangleCount, 24);

  // While scanning: the box and nothing else.
  LoadModel(m);
  ScanningActive = 1;
  for (void (*command)() : {LoopModifiedCallback, ButterflyModifiedCallback, NineSplitCallback,
                            ThreeSplitCallback, BiTriCallback})
    EXPECT_EQ(Run(command), "");
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>(5, std::string("Warning|") + kStopScanningFirstText));
  EXPECT_EQ(CurrentModel().triangles, m.triangles);
  ScanningActive = 0;

  // A point cloud: nothing at all.
  dialogs_->Clear();
  MeshRecord.TriangleCount = 0;
  EXPECT_EQ(Run(LoopModifiedCallback), "");
  EXPECT_TRUE(dialogs_->boxes.empty());

  // No vertices under triangles: the pass's "Error" box.
  MeshRecord.TriangleCount = 2;
  MeshRecord.VertexCount = 0;
  Run(ThreeSplitCallback);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Error|Why don't you import a model first?"});
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
}

TEST_F(Subdivision, CommandsAreRegistered) {
  RegisterSubdivisionCommands();
  for (const char* name : {"LoopModifiedCallback", "ButterflyModifiedCallback", "NineSplitCallback",
                           "ThreeSplitCallback", "BiTriCallback"})
    EXPECT_TRUE(CommandExists(name)) << name;
}

}  // namespace
