// Cutting planes, rectangle picking, the deletions, the five rules and the
// Mesh Filter, headless through the scripted dialogs.
#include <gtest/gtest.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCellSizeFilter.h>
#include <vtkMeshQuality.h>
#include <vtkDoubleArray.h>
#include <vtkExtractPolyDataGeometry.h>
#include <vtkPlanes.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "processing/cutting_planes.h"
#include "processing/rectangle_picking.h"
#include "processing/state.h"
#include "processing/triangle_deletion.h"
#include "processing/triangle_filter.h"
#include "processing/triangle_rules.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::MeshData;
using testing_support::ScopedScriptedDialogs;

// A grid centred on the Z axis at height 1, jittered so that no corner lies
// on a cutting plane by accident.
MeshData CentredGrid(int n, unsigned seed = 1) {
  // With the third argument as the cell size, 2/n makes the grid 2 units wide; subtracting 1
  // centres it on the axis. For n = 40 the cells are 0.05 wide and the jitter stays within ±0.005,
  // a tenth of a cell.
  MeshData m = testing_support::Grid(n, n, 2.0f / float(n));
  // A fixed seed makes the jittered grid the same on every run.
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> jitter(-0.2f / float(n), 0.2f / float(n));
  // x and y each get their own jitter draw, while z is forced to exactly 1 for every vertex.
  for (Vec3f& p : m.positions) p = {p.x - 1.0f + jitter(random), p.y - 1.0f + jitter(random), 1.0f};
  return m;
}

// Per-vertex attributes that identify each vertex by its position.
ColorRGBA ColourOf(const Vec3f& p) { return {p.x * 0.1f + 0.5f, p.y * 0.1f + 0.5f, p.z * 0.1f, 0.25f}; }
TexCoord UvOf(const Vec3f& p) { return {p.x + 3.0f, p.y - 2.0f}; }

// The colour and UV arrays are zero-allocated at the current vertex count and filled from each
// position. After any deletion, a surviving vertex can then be checked against its own position.
void AddAttributes() {
  MeshRecordState& m = MeshRecord;
  m.Colors = ModelAllocateZeroed<ColorRGBA>(m.VertexCount);
  m.TexCoords = ModelAllocateZeroed<TexCoord>(m.VertexCount);
  for (int32_t v = 0; v < m.VertexCount; ++v) {
    m.Colors[v] = ColourOf(m.Positions[v]);
    m.TexCoords[v] = UvOf(m.Positions[v]);
  }
}

// Both attribute arrays must survive, and each deletion must mark both adjacency structures stale
// with 1.
void ExpectAttributesFollowPositions() {
  const MeshRecordState& m = MeshRecord;
  ASSERT_TRUE(m.Colors && m.TexCoords);
  for (int32_t v = 0; v < m.VertexCount; ++v) {
    EXPECT_EQ(m.Colors[v], ColourOf(m.Positions[v])) << v;
    EXPECT_EQ(m.TexCoords[v], UvOf(m.Positions[v])) << v;
  }
  EXPECT_EQ(m.VertexAdjacencyStale, 1);
  EXPECT_EQ(m.TriangleAdjacencyStale, 1);
}

using TriangleCorners = std::tuple<float, float, float, float, float, float, float, float, float>;
// Triangles are compared by their corner positions rather than by indices. Two routes that number
// vertices differently match only if they keep the same triangles in the same order, with corners
// in the same order.
std::vector<TriangleCorners> CornersOf(const MeshData& m) {
  std::vector<TriangleCorners> out;
  for (const Triangle& t : m.triangles) {
    const Vec3f &a = m.positions[size_t(t[0])], &b = m.positions[size_t(t[1])],
                &c = m.positions[size_t(t[2])];
    out.emplace_back(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
  }
  return out;
}

// The library's extraction of the cells inside three planes (each keeping
// the side its normal points away from), corners read back as a mesh.
MeshData ExtractWithVtk(const MeshData& mesh, const Vec3f& n0, const Vec3f& n1, float depth) {
  // The two side planes pass through the origin with the given normals; the third lies at z =
  // depth with normal −z, so it keeps z > depth. With ExtractInsideOn and boundary cells off, a
  // cell is kept only if all its points lie on the far side of all three normals.
  vtkSmartPointer<vtkPolyData> input;
  EXPECT_TRUE(PolyDataFromMesh(nullptr, input, mesh.positions.data(), mesh.triangles.data(),
                               int32_t(mesh.positions.size()), int32_t(mesh.triangles.size())));
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto normals = vtkSmartPointer<vtkDoubleArray>::New();
  normals->SetNumberOfComponents(3);
  points->InsertNextPoint(0, 0, 0);
  normals->InsertNextTuple3(n0.x, n0.y, n0.z);
  points->InsertNextPoint(0, 0, 0);
  normals->InsertNextTuple3(n1.x, n1.y, n1.z);
  points->InsertNextPoint(0, 0, depth);
  normals->InsertNextTuple3(0, 0, -1);
  auto planes = vtkSmartPointer<vtkPlanes>::New();
  planes->SetPoints(points);
  planes->SetNormals(normals);
  auto extract = vtkSmartPointer<vtkExtractPolyDataGeometry>::New();
  extract->SetInputData(input);
  extract->SetImplicitFunction(planes);
  extract->ExtractInsideOn();
  extract->ExtractBoundaryCellsOff();
  extract->Update();
  vtkPolyData* out = extract->GetOutput();
  MeshData m;
  m.positions.resize(size_t(out->GetNumberOfPoints()));
  m.triangles.resize(size_t(out->GetNumberOfPolys()));
  // The output arrays are sized from the filter's point and polygon counts before MeshFromPolyData
  // fills them.
  MeshFromPolyData(out, nullptr, m.positions.data(), m.triangles.data());
  return m;
}

// SetUp marks a cut point as picked and sets a 0.15 radian plane angle, so cutting tests run by
// default. TearDown clears the model, the pick flag and both pick counts.
class DataReduction : public ::testing::Test {
 protected:
  void SetUp() override {
    CutPointPicked = 1;
    CutPlaneAngle = 0.15;
    ScanningActive = 0;
  }
  void TearDown() override {
    ResetSystem(true);
    CutPointPicked = 0;
    PickedTriangleCount = PickedVertexCount = 0;
  }
  ScopedScriptedDialogs dialogs;
};

// ---- cutting planes ----

TEST_F(DataReduction, CutKeepsTheWedgeOnEachSideOfTheGreenPlane) {
  // The pick at (1, 0, 1) with depth 0 keeps a thin wedge. For +0.15, kept points have 0 < y <
  // x·tan 0.15; for −0.15 the wedge is mirrored below y = 0. All kept points have x > 0.
  const MeshData grid = CentredGrid(40);
  const float tan15 = std::tan(0.15f);
  for (double angle : {0.15, -0.15}) {
    LoadModel(grid);
    CutPlaneAngle = angle;
    CuttingPlanesApply({1.0f, 0.0f, 1.0f}, 0.0f);
    const MeshData kept = CurrentModel();
    ASSERT_GT(kept.triangles.size(), 0u) << angle;
    for (const Vec3f& p : kept.positions) {
      EXPECT_GT(p.x, 0.0f);
      if (angle > 0) {
        EXPECT_GT(p.y, 0.0f);
        // The 1e-6 slack absorbs float rounding at the slanted plane.
        EXPECT_LT(p.y, p.x * tan15 + 1e-6f);
      } else {
        EXPECT_LT(p.y, 0.0f);
        EXPECT_GT(p.y, -p.x * tan15 - 1e-6f);
      }
    }
    // A cut that succeeds opens no dialog.
    EXPECT_TRUE(dialogs->boxes.empty());
  }
}

TEST_F(DataReduction, CornersOnAPlaneOrAtTheDepthAreNotKept) {
  // Three triangles in the wedge 0 < y < x tan 0.15 above depth 0: one whole,
  // one with a corner on the green plane (y = 0), one with a corner at z = 0.
  MeshData m;
  m.positions = {{1, 0.01f, 1}, {2, 0.02f, 1}, {2, 0.1f, 1}, {3, 0.0f, 1},
                 {1, 0.01f, 0}, {2, 0.02f, 2}};
  m.triangles = {{0, 1, 2}, {1, 3, 2}, {4, 1, 2}, {5, 1, 2}};
  LoadModel(m);
  CuttingPlanesApply({1.0f, 0.0f, 1.0f}, 0.0f);
  const MeshData kept = CurrentModel();
  // Triangles {0,1,2} and {5,1,2} survive. Vertex 3 lies on y = 0, and vertex 4 lies at z = 0, the
  // depth.
  ASSERT_EQ(kept.triangles.size(), 2u);
  EXPECT_EQ(kept.positions.size(), 4u);
  // New vertex r is the old vertex with the r-th smallest used index (0, 1,
  // 2, 5), and the triangles keep their corner order.
  EXPECT_EQ(kept.positions[3], m.positions[5]);
  EXPECT_EQ(kept.triangles[0], Triangle(0, 1, 2));
  EXPECT_EQ(kept.triangles[1], Triangle(3, 1, 2));
}

// Without a pick and on a point cloud, the same Ctrl-click error appears. A pick on the Z axis
// itself leaves no triangles between the planes. In all three cases the positions stay as loaded.
TEST_F(DataReduction, CutRefusalsAndTheirBoxes) {
  const std::string ctrl_click =
      "Error|Why don't you press [Ctrl_Key+Left_Mouse_Btn] on model profile first? It only "
      "works on triangular mesh model.";
  const MeshData grid = CentredGrid(8);
  struct Case {
    const char* name;
    int picked;
    bool point_cloud;
    Vec3f pick;
    std::string box;
  } cases[] = {
      {"before a pick", 0, false, {1, 0, 1}, ctrl_click},
      {"point cloud", 1, true, {1, 0, 1}, ctrl_click},
      {"pick on the Z axis", 1, false, {0, 0, 1},
       "Error|Triangles are not detected inside of cutting planes. Try again..."},
  };
  for (const Case& c : cases) {
    MeshData m = grid;
    if (c.point_cloud) m.triangles.clear();
    LoadModel(m);
    CutPointPicked = c.picked;
    dialogs->Clear();
    CuttingPlanesApply(c.pick, 0.0f);
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{c.box}) << c.name;
    EXPECT_EQ(CurrentModel().positions, m.positions) << c.name;
    // Only the axis-pick case checks ModelLoaded, which must stay 1; the other cases compare the
    // flag with itself.
    EXPECT_EQ(ModelLoaded, c.picked && !c.point_cloud ? 1 : ModelLoaded) << c.name;
  }
}

// The reference orients the library's planes by the angle's sign. For 0.4 it uses normal 0 as
// computed and normal 1 reversed; for −0.7 it does the opposite. Comparing corners in order
// demands the same triangle order as the library's output.
TEST_F(DataReduction, CutEqualsTheLibraryExtraction) {
  // vtkExtractPolyDataGeometry with the two planes and z = depth, inside,
  // no boundary cells: the same triangles, corner for corner, in order.
  const MeshData grid = CentredGrid(60, 7);
  for (double angle : {0.4, -0.7}) {
    LoadModel(grid);
    CutPlaneAngle = angle;
    const Vec3f pick{0.8f, 0.3f, 1.0f};
    Vec3f normals[2];
    ComputeCutPlaneNormals(pick, 0.5f, MeshRecord.BoundsMax.z, float(angle), normals);
    const float sign = angle > 0 ? 1.0f : -1.0f;
    const MeshData reference = ExtractWithVtk(grid, normals[0] * sign, normals[1] * -sign, 0.5f);
    CuttingPlanesApply(pick, 0.5f);
    EXPECT_EQ(CornersOf(CurrentModel()), CornersOf(reference)) << angle;
  }
}

// Equal values share one rank, and ranks count distinct values in order: 2, 2, 5, 7, 7, 7, 9 give
// 0, 0, 1, 2, 2, 2, 3. The return value is the number of distinct values, here 4. An empty input
// returns 0.
TEST(CutRanks, RankSortedIntsGivesDistinctRanks) {
  const int32_t sorted[] = {2, 2, 5, 7, 7, 7, 9};
  int32_t ranks[7];
  EXPECT_EQ(RankSortedInts(7, sorted, ranks), 4);
  EXPECT_EQ(std::vector<int32_t>(ranks, ranks + 7), (std::vector<int32_t>{0, 0, 1, 2, 2, 2, 3}));
  EXPECT_EQ(RankSortedInts(0, sorted, ranks), 0);
}

// ---- rectangle picking ----

// A camera looking down -Z at the grid from z = 5, 200 x 100 pixels.
PickingView TestView() {
  PickingView v;
  // The projection is a perspective with a 60° vertical field, aspect 2, near 0.1 and far 100,
  // stored column by column as OpenGL reads it. f is the cotangent of half the field.
  const double aspect = 2.0, f = 1.0 / std::tan(30.0 * M_PI / 180.0), n = 0.1, far = 100.0;
  const double proj[16] = {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, (far + n) / (n - far), -1,
                           0, 0, 2 * far * n / (n - far), 0};
  // This model view moves the scene 5 units down −Z, so the camera sits at z = 5.
  const double mv[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1};
  std::copy(proj, proj + 16, v.projection);
  std::copy(mv, mv + 16, v.model_view);
  // The viewport starts at (10, 20), so window coordinates include that offset.
  const int vp[4] = {10, 20, 200, 100};
  std::copy(vp, vp + 4, v.viewport);
  return v;
}

// x and y must match gluProject within a thousandth of a pixel, and depth within 1e-6.
TEST(RectanglePicking, ProjectionEqualsGluProject) {
  const PickingView v = TestView();
  for (const Vec3f& p : {Vec3f{0, 0, 0}, Vec3f{1.5f, -0.3f, 0.7f}, Vec3f{-2, 1, -3}}) {
    double x, y, z;
    ASSERT_EQ(gluProject(p.x, p.y, p.z, v.model_view, v.projection, v.viewport, &x, &y, &z),
              GL_TRUE);
    const Vec3f w = ProjectToWindow(p, v);
    EXPECT_NEAR(w.x, x, 1e-3);
    EXPECT_NEAR(w.y, y, 1e-3);
    EXPECT_NEAR(w.z, z, 1e-6);
  }
}

// Grid(4, 4, 0.5) has 5 × 5 vertices 0.5 apart; shifted by −1 it spans −1 to 1, with its centre
// vertex at the origin. The extra vertex is 7 units from the camera instead of 5, so it projects
// at about 0.25·5/7 ≈ 0.18. That falls inside the ±0.3 rectangle, and it is picked although it
// lies behind the surface.
TEST_F(DataReduction, BothDragDirectionsPickAlikeHiddenVerticesToo) {
  MeshData m = testing_support::Grid(4, 4, 0.5f);
  for (Vec3f& p : m.positions) p = p - Vec3f{1, 1, 0};
  m.positions.push_back({0.25f, 0.25f, -2.0f});  // behind the surface
  LoadModel(m);
  const PickingView v = TestView();
  const Vec3f lo = ProjectToWindow({-0.3f, -0.3f, 0}, v), hi = ProjectToWindow({0.3f, 0.3f, 0}, v);
  // The far corner gets +1 so truncating to int does not cut off the projected ±0.3 bounds.
  const PickRectangle forward{int(lo.x), int(lo.y), int(hi.x) + 1, int(hi.y) + 1};
  // The backward rectangle swaps anchor and current, as if the drag ran the other way.
  const PickRectangle backward{forward.current_x, forward.current_y, forward.anchor_x,
                               forward.anchor_y};
  std::vector<Vec3f> picks[2];
  std::vector<int32_t> triangles[2];
  int i = 0;
  for (const PickRectangle& r : {forward, backward}) {
    PickVerticesInRectangle(r, v);
    PickTrianglesInRectangle(r, v);
    // The picks are copied out of the global arrays before the next rectangle overwrites them.
    picks[i].assign(PickedVertexPositions.begin(), PickedVertexPositions.begin() + PickedVertexCount);
    triangles[i].assign(PickedTriangleIndices.begin(),
                        PickedTriangleIndices.begin() + PickedTriangleCount);
    ++i;
  }
  EXPECT_EQ(picks[0], picks[1]);
  EXPECT_EQ(triangles[0], triangles[1]);
  // The grid's centre vertex and the hidden one, in index order.
  EXPECT_EQ(picks[0], (std::vector<Vec3f>{{0, 0, 0}, {0.25f, 0.25f, -2.0f}}));
  // A triangle needs all three corners inside, and each cell at the centre has corners at ±0.5,
  // outside ±0.3.
  EXPECT_TRUE(triangles[0].empty());  // no triangle has all corners inside
  // A wider rectangle takes the four cells around the centre: 8 triangles.
  const Vec3f lo2 = ProjectToWindow({-0.55f, -0.55f, 0}, v), hi2 = ProjectToWindow({0.55f, 0.55f, 0}, v);
  // ±0.55 takes the 3 × 3 vertices from −0.5 to 0.5. Their four cells give 8 triangles, and this
  // rectangle is given from its high corner to its low one.
  PickTrianglesInRectangle({int(hi2.x), int(hi2.y), int(lo2.x), int(lo2.y)}, v);
  EXPECT_EQ(PickedTriangleCount, 8);
}

// Grid(2, 1) has vertices 0–2 in one row and 3–5 in the next. The two added vertices belong to no
// triangle. Vertices 4 and 6 go, leaving 8 − 2 = 6, and vertex 7 becomes the last one.
TEST_F(DataReduction, VertexDeletionTakesCoincidentVerticesAndTheirTriangles) {
  MeshData m = testing_support::Grid(2, 1);  // 6 vertices, 4 triangles
  m.positions.push_back(m.positions[4] + Vec3f{5e-5f, 0, 0});  // within the tolerance of 4
  m.positions.push_back(m.positions[4] + Vec3f{2e-4f, 0, 0});  // outside it
  LoadModel(m);
  AddAttributes();
  PickedVertexPositions = {m.positions[4]};
  PickedVertexCount = 1;
  DeletePickedVertices();
  const MeshData after = CurrentModel();
  EXPECT_EQ(after.positions.size(), 6u);
  EXPECT_EQ(std::count(after.positions.begin(), after.positions.end(), m.positions[4]), 0);
  EXPECT_EQ(after.positions.back(), m.positions[7]);
  // The triangles that used vertex 4 are gone; the others keep their
  // corners' positions, in order.
  MeshData expected = m;
  expected.triangles.clear();
  for (const Triangle& t : m.triangles)
    if (t[0] != 4 && t[1] != 4 && t[2] != 4) expected.triangles.push_back(t);
  ASSERT_FALSE(expected.triangles.empty());
  EXPECT_EQ(CornersOf(after), CornersOf(expected));
  // Deletion uses up the pick, so the pick count returns to 0.
  EXPECT_EQ(PickedVertexCount, 0);
  ExpectAttributesFollowPositions();
}

// ---- the deletion routes ----

// Triangles with coincident vertices (a soup corner) and a coloured model.
MeshData SoupyGrid() {
  // Grid(6, 5) has 42 vertices and 60 triangles. Triangle 3 is moved onto three new vertices,
  // 42–44, which duplicate its old corners' positions.
  MeshData m = testing_support::Grid(6, 5);
  // Triangle 3 gets its own copies of its corners: the clean pass merges them.
  const Triangle t = m.triangles[3];
  for (int k = 0; k < 3; ++k) {
    m.positions.push_back(m.positions[size_t(t[k])]);
    m.triangles[3][k] = int32_t(m.positions.size() - 1);
  }
  return m;
}

// DeleteTrianglesWithVtk works on copies with third argument 1 and returns counts plus compacted
// arrays. The model's own deletion must match them: the same positions, the same triangles, and
// colours equal in r and g. The list {3} removes exactly the triangle that has its own duplicated
// corners.
TEST_F(DataReduction, ArrayDeletionEqualsTheLibraryRoute) {
  const MeshData m = SoupyGrid();
  const std::vector<int32_t> lists[] = {{0, 5, 17, 59}, {3}, {1, 2, 4, 5, 6, 7}};
  for (const std::vector<int32_t>& list : lists) {
    LoadModel(m);
    AddAttributes();
    std::vector<Vec3f> p(m.positions);
    std::vector<Triangle> t(m.triangles);
    std::vector<ColorRGBA> c(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount);
    int32_t nv = -1, nt = -1;
    ASSERT_EQ(DeleteTrianglesWithVtk(list.data(), int32_t(list.size()), 1, p.data(), t.data(),
                                     c.data(), int32_t(p.size()), int32_t(t.size()), &nv, &nt),
              1);
    ASSERT_EQ(DeleteModelTriangles(list.data(), int32_t(list.size())), 1);
    const MeshData after = CurrentModel();
    ASSERT_EQ(after.positions.size(), size_t(nv));
    EXPECT_EQ(after.positions, std::vector<Vec3f>(p.begin(), p.begin() + nv));
    EXPECT_EQ(after.triangles, std::vector<Triangle>(t.begin(), t.begin() + nt));
    for (int32_t v = 0; v < nv; ++v) {
      EXPECT_EQ(MeshRecord.Colors[v].r, c[size_t(v)].r);
      EXPECT_EQ(MeshRecord.Colors[v].g, c[size_t(v)].g);
      // Colours that come through the library route have alpha 1 rather than the 0.25 given by
      // ColourOf.
      EXPECT_EQ(c[size_t(v)].a, 1.0f);
    }
    ExpectAttributesFollowPositions();
  }
  // An empty list changes nothing and writes nothing.
  int32_t nv = -7, nt = -7;
  // An empty list returns 0 and does not write the counts, so nv keeps its −7.
  EXPECT_EQ(DeleteTrianglesWithVtk(nullptr, 0, 1, MeshRecord.Positions, MeshRecord.Triangles,
                                   nullptr, MeshRecord.VertexCount, MeshRecord.TriangleCount, &nv,
                                   &nt),
            0);
  EXPECT_EQ(nv, -7);
}

// With third argument 0, no vertex is merged or dropped: the vertex count stays at 45. The
// triangles must match the in-place compaction that keeps points, entry for entry.
TEST_F(DataReduction, WithoutCleaningTheLibraryRouteEqualsTheScannerCompaction) {
  const MeshData m = SoupyGrid();
  const std::vector<int32_t> list = {0, 3, 8, 9, 40};
  std::vector<Vec3f> p(m.positions);
  std::vector<Triangle> t(m.triangles), compacted(m.triangles);
  int32_t nv = 0, nt = 0;
  ASSERT_EQ(DeleteTrianglesWithVtk(list.data(), 5, 0, p.data(), t.data(), nullptr,
                                   int32_t(p.size()), int32_t(t.size()), &nv, &nt),
            1);
  const int32_t kept = DeleteTrianglesKeepingPoints(list.data(), 5, compacted.data(),
                                                    int32_t(compacted.size()), nullptr, 0);
  EXPECT_EQ(nv, int32_t(m.positions.size()));
  ASSERT_EQ(nt, kept);
  EXPECT_EQ(std::vector<Triangle>(t.begin(), t.begin() + nt),
            std::vector<Triangle>(compacted.begin(), compacted.begin() + kept));
}

// A cut, a triangle pick, a vertex pick and a rule each run in turn on the same coloured, textured
// model. After each one, every survivor must keep its own colour and UV.
TEST_F(DataReduction, TexturedColouredModelKeepsItsAttributesAfterEachDeletion) {
  const MeshData grid = CentredGrid(10);
  // Cut, picked triangles, picked vertices, a rule.
  LoadModel(grid);
  AddAttributes();
  CuttingPlanesApply({1.0f, 0.2f, 1.0f}, 0.0f);
  ASSERT_GT(MeshRecord.TriangleCount, 0);
  ExpectAttributesFollowPositions();

  LoadModel(grid);
  AddAttributes();
  PickedTriangleIndices = {0, 7, 33, 90};
  PickedTriangleCount = 4;
  DeletePickedTriangles();
  EXPECT_EQ(MeshRecord.TriangleCount, int32_t(grid.triangles.size()) - 4);
  EXPECT_EQ(PickedTriangleCount, 0);
  ExpectAttributesFollowPositions();

  PickedVertexPositions = {MeshRecord.Positions[3], MeshRecord.Positions[50]};
  PickedVertexCount = 2;
  DeletePickedVertices();
  ExpectAttributesFollowPositions();

  // CentredGrid(10) has 0.2-wide cells, so unjittered triangles have area 0.2·0.2/2 = 0.02. The
  // jitter pushes some of them above this threshold.
  dialogs->prompt_answers = {std::string("0.02")};
  RemoveTrianglesByAreaCallback();
  EXPECT_GT(PickedTriangleCount, 0);
  ExpectAttributesFollowPositions();
}

// ---- the rules ----

// Five triangles: 0 small and facing the viewer; 1 large (area 8, edges 4);
// 2 standing upright; 3 a sliver (a corner of about 3 degrees); 4 with a
// zero-length edge.
MeshData RuleFixture() {
  // Triangle 3, from (30,0) and (32,0) to (32,0.1), has an angle at its first corner of
  // atan(0.1/2) ≈ 2.9°. Vertices 12 and 13 coincide.
  MeshData m;
  m.positions = {{0, 0, 0},  {1, 0, 0},    {0, 1, 0},  {10, 0, 0}, {14, 0, 0}, {10, 4, 0},
                 {20, 0, 0}, {21, 0, 0},   {20, 0, 1}, {30, 0, 0}, {32, 0, 0}, {32, 0.1f, 0},
                 {40, 0, 0}, {40, 0, 0},   {40, 1, 0}};
  m.triangles = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}, {12, 13, 14}};
  return m;
}

// Traced against the fixture: area 5 takes only triangle 1 (area 8). Edge length 2 takes triangle
// 1 and triangle 3, whose hypotenuse is just over 2. Orientation 85 takes upright triangle 2 and
// degenerate 4, but 90 takes none, since triangle 2 stands at exactly 90. Edge angle 60 takes all
// five, since the right triangles have 45° corners. Index 5 is past the last triangle, and
// 99999999999 does not fit in 32 bits.
TEST_F(DataReduction, RulesPromptsDefaultsAndSelections) {
  struct Case {
    void (*command)();
    const char* text;
    const char* default_value;
    std::optional<std::string> answer;
    std::vector<int32_t> removed;  // old triangle indices
  } cases[] = {
      {RemoveTrianglesByAreaCallback,
       "Specify the triangle/face area!\nAll triangles having more than this value will be "
       "removed.",
       "5.0", std::string("5.0"), {1}},
      {RemoveTrianglesByEdgeLengthCallback,
       "Specify the triangle/face edge length!\nAll triangles having more than this value will "
       "be removed.",
       "5.0", std::string("2"), {1, 3}},
      {RemoveTrianglesByFaceOrientationCallback,
       "Specify the triangle/face angle! this angle will be compared with the eye (0,0,1) "
       "(z-axis).\nAll triangles having more than this value will be removed.",
       "85.0", std::string("85.0"), {2, 4}},
      {RemoveTrianglesByFaceOrientationCallback, nullptr, "85.0", std::string("90"), {}},
      {RemoveTrianglesByEdgeAngleCallback,
       "Specify the angle between two edges!\nIf one of the three angles of a triangle in less "
       "than this value,\n then that triangle will be removed.",
       "10.0", std::string("10.0"), {3, 4}},
      {RemoveTrianglesByEdgeAngleCallback, nullptr, "10.0", std::string("60"), {0, 1, 2, 3, 4}},
      {RemoveTriangleByIndexCallback, "Specify the triangle id number you want to remove.", "-1",
       std::string("2"), {2}},
      // Refused, empty, cancelled and out-of-range answers remove nothing.
      {RemoveTriangleByIndexCallback, nullptr, "-1", std::string("-1"), {}},
      {RemoveTriangleByIndexCallback, nullptr, "-1", std::string("5"), {}},
      {RemoveTriangleByIndexCallback, nullptr, "-1", std::string("99999999999"), {}},
      {RemoveTrianglesByAreaCallback, nullptr, "5.0", std::string(""), {}},
      {RemoveTrianglesByAreaCallback, nullptr, "5.0", std::nullopt, {}},
      {RemoveTrianglesByEdgeLengthCallback, nullptr, "5.0", std::string("x"), {}},
  };
  const MeshData fixture = RuleFixture();
  for (const Case& c : cases) {
    LoadModel(fixture);
    dialogs->Clear();
    dialogs->prompt_answers = {c.answer};
    // The −1 marker shows that any count checked later was written by the command.
    PickedTriangleCount = -1;
    c.command();
    ASSERT_GE(dialogs->boxes.size(), 1u);
    const testing_support::RecordedBox& prompt = dialogs->boxes[0];
    EXPECT_EQ(prompt.kind, testing_support::RecordedBox::Prompt);
    if (c.text) {
      EXPECT_EQ(prompt.text, c.text);
    }
    EXPECT_EQ(prompt.default_value, c.default_value);
    std::vector<TriangleCorners> expected;
    const std::vector<TriangleCorners> all = CornersOf(fixture);
    // Any deletion's clean pass also drops triangle 4, whose two corners
    // merge.
    std::vector<int32_t> gone = c.removed;
    // Triangle 4 may appear twice in gone, which does not matter for the membership test.
    // PickedTriangleCount still counts only the rule's own selection.
    if (!gone.empty()) gone.push_back(4);
    for (size_t t = 0; t < all.size(); ++t)
      if (std::find(gone.begin(), gone.end(), int32_t(t)) == gone.end())
        expected.push_back(all[t]);
    EXPECT_EQ(CornersOf(CurrentModel()), expected) << prompt.text << " " << c.answer.value_or("-");
    if (!c.removed.empty()) {
      EXPECT_EQ(PickedTriangleCount, int32_t(c.removed.size()));
    }
  }
}

// While scanning, both the area rule and the Mesh Filter refuse with one message box each, and all
// 5 triangles remain.
TEST_F(DataReduction, RulesRefuseWhileScanning) {
  LoadModel(RuleFixture());
  ScanningActive = 1;
  RemoveTrianglesByAreaCallback();
  MeshFilterApply();
  ScanningActive = 0;
  EXPECT_EQ(dialogs->MessageLog().size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].title, "Warning");
  EXPECT_EQ(MeshRecord.TriangleCount, 5);
}

// ---- the Mesh Filter ----

TEST_F(DataReduction, MeshFilterDefaultsKeepTheInteriorAndDropAnIsolatedTriangle) {
  // Grid(8, 8) has 128 triangles; one far triangle at x = 20 is added to it. Every triangle the
  // filter picks is removed, so the count after equals 129 minus the picks.
  MeshData m = testing_support::Grid(8, 8);
  const int32_t grid_triangles = int32_t(m.triangles.size());
  const int32_t base = int32_t(m.positions.size());
  m.positions.insert(m.positions.end(), {{20, 20, 0}, {21, 20, 0}, {20, 21, 0}});
  m.triangles.push_back({base, base + 1, base + 2});
  LoadModel(m);
  MeshFilterAlpha = 80.0f;
  MeshFilterEdgeAngle = 10.0f;
  MeshFilterMinNeighbors = 11;
  MeshFilterApply();
  // Interior triangles share 18 triangles among their corners; the isolated
  // one 3; border triangles fewer than 11 go as well.
  const MeshData after = CurrentModel();
  EXPECT_GT(PickedTriangleCount, 1);
  EXPECT_EQ(int32_t(after.triangles.size()), grid_triangles + 1 - PickedTriangleCount);
  for (const Vec3f& p : after.positions) {
    EXPECT_LT(p.x, 9.0f);
    EXPECT_GE(p.x, 0.0f);
  }
  // The centre cell stays.
  EXPECT_NE(std::find(after.positions.begin(), after.positions.end(), Vec3f{4, 4, 0}),
            after.positions.end());
  // The filtering busy flag must be cleared again once the filter returns.
  EXPECT_EQ(BusyFlags.Filtering, 0);
}

// The model is a 2-triangle grid, and each scene object is a Grid(6, 6) of 72 triangles, the
// second moved 10 units along x. The filter must leave the model holding only the two objects'
// remaining triangles, 2 × per_object, without the original 2.
TEST_F(DataReduction, MeshFilterOnSceneObjectsMakesTheFilteredJoinTheModel) {
  LoadModel(testing_support::Grid(1, 1));
  NewSceneObjectList(2);
  for (int i = 0; i < 2; ++i) {
    MeshData m = testing_support::Grid(6, 6);
    for (Vec3f& p : m.positions) p.x += 10.0f * float(i);
    SceneObject& o = SceneObjectList[i];
    ASSERT_TRUE(PolyDataFromMesh(nullptr, o.PolyData, m.positions.data(), m.triangles.data(),
                                 int32_t(m.positions.size()), int32_t(m.triangles.size())));
    o.Normals->SetInputData(o.PolyData);
    o.Normals->Update();
  }
  SceneObjectCount = 2;
  MeshFilterMinNeighbors = 11;
  MeshFilterApply();
  // Both objects are the same shape, so each loses half of the picked triangles.
  const int32_t per_object = 72 - PickedTriangleCount / 2;
  EXPECT_GT(PickedTriangleCount, 0);
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * per_object);
  // Updating the objects again brings nothing back.
  for (int i = 0; i < 2; ++i) {
    // Re-running each normals filter from its input still yields the reduced count, so the
    // filtered mesh is what that filter now reads.
    SceneObjectList[i].Normals->Modified();
    SceneObjectList[i].Normals->Update();
    EXPECT_EQ(SceneObjectList[i].Normals->GetOutput()->GetNumberOfPolys(), per_object);
  }
  // The scene objects are released and the count zeroed before the fixture's reset runs.
  FreeSceneObjectList();
  SceneObjectCount = 0;
}

// ---- the rules beside the geometry library's measures ----

// CGAL's elephant (2775 vertices, 5558 triangles) from libcgal-dev's data,
// or nothing.
const MeshData* Elephant() {
  // The mesh is loaded once and cached in a static. A missing archive or failed extraction is
  // cached as nullptr, so every later call also returns nullptr.
  static const MeshData* elephant = []() -> const MeshData* {
    const char* archive = "/usr/share/doc/libcgal-dev/data.tar.gz";
    char pattern[] = "/tmp/sorvane-reduction-check-XXXXXX";
    // mkdtemp replaces the X's in place, giving each run its own extraction directory.
    if (access(archive, R_OK) != 0 || !mkdtemp(pattern)) return nullptr;
    const std::string dir = pattern;
    const std::string command = std::string("tar xzf ") + archive + " -C '" + dir +
                                "' data/meshes/elephant.off 2>/dev/null";
    auto* m = new MeshData;
    bool ok = std::system(command.c_str()) == 0;
    std::ifstream in(dir + "/data/meshes/elephant.off");
    std::string magic;
    int nv = 0, nf = 0, ne = 0;
    // The header gives the magic word and then the vertex, face and edge counts; the edge count is
    // read but not used.
    ok = ok && (in >> magic >> nv >> nf >> ne) && magic == "OFF";
    if (ok) m->positions.resize(size_t(nv));
    for (Vec3f& p : m->positions) ok = ok && (in >> p.x >> p.y >> p.z);
    for (int f = 0; ok && f < nf; ++f) {
      int n = 0, a = 0, b = 0, c = 0;
      // Any face that is not a triangle fails the load.
      ok = (in >> n >> a >> b >> c) && n == 3;
      m->triangles.push_back({a, b, c});
    }
    // The temporary directory is removed whether or not parsing succeeded.
    std::system(("rm -rf '" + dir + "'").c_str());
    if (!ok) {
      delete m;
      return nullptr;
    }
    return m;
  }();
  return elephant;
}

// The rule returns an allocated array of n indices. It is copied into the vector and freed with
// ModelFree. The binary_search calls below rely on these indices coming back in ascending order.
std::vector<int32_t> RuleSelection(TriangleRule rule, float value, const MeshData& m) {
  int32_t n = 0;
  int32_t* s = SelectTrianglesByRule(rule, value, int32_t(m.positions.size()), m.positions.data(),
                                     m.triangles.data(), nullptr, int32_t(m.triangles.size()), &n);
  std::vector<int32_t> out(s, s + n);
  ModelFree(s);
  return out;
}

// The filter runs first, and the named cell array is then read from its first output. A missing
// array gives null, which the caller asserts against.
vtkSmartPointer<vtkDataArray> CellMeasure(vtkAlgorithm* filter, const char* name) {
  filter->Update();
  auto* out = vtkDataSet::SafeDownCast(filter->GetOutputDataObject(0));
  return out->GetCellData()->GetArray(name);
}

// The library supplies each cell's area, smallest angle and largest angle, with both angles in
// degrees, for the elephant's 5558 triangles.
TEST(DataReductionCrossCheck, AreaAndAngleRulesSelectAsTheLibraryMeasures) {
  const MeshData* elephant = Elephant();
  if (!elephant) GTEST_SKIP() << "libcgal-dev's data is not installed";
  vtkSmartPointer<vtkPolyData> poly;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, poly, elephant->positions.data(),
                               elephant->triangles.data(), int32_t(elephant->positions.size()),
                               int32_t(elephant->triangles.size())));
  auto sizes = vtkSmartPointer<vtkCellSizeFilter>::New();
  sizes->SetInputData(poly);
  sizes->ComputeAreaOn();
  vtkSmartPointer<vtkDataArray> area = CellMeasure(sizes, "Area");
  auto min_quality = vtkSmartPointer<vtkMeshQuality>::New();
  min_quality->SetInputData(poly);
  min_quality->SetTriangleQualityMeasureToMinAngle();
  vtkSmartPointer<vtkDataArray> min_angle = CellMeasure(min_quality, "Quality");
  auto max_quality = vtkSmartPointer<vtkMeshQuality>::New();
  max_quality->SetInputData(poly);
  max_quality->SetTriangleQualityMeasureToMaxAngle();
  vtkSmartPointer<vtkDataArray> max_angle = CellMeasure(max_quality, "Quality");
  ASSERT_TRUE(area && min_angle && max_angle);
  const vtkIdType n = poly->GetNumberOfCells();
  // Thresholds inside the data's range; triangles within rounding of one are
  // left out of the comparison.
  std::vector<double> areas(size_t(n), 0.0);
  for (vtkIdType c = 0; c < n; ++c) areas[size_t(c)] = area->GetTuple1(c);
  std::vector<double> sorted = areas;
  std::sort(sorted.begin(), sorted.end());
  for (double q : {0.25, 0.5, 0.9}) {
    // Thresholds sit at the 25th, 50th and 90th percentile areas; for q = 0.5 that is sorted entry
    // 2779. Each is scaled by 1.0001 so it is not exactly some cell's area.
    const float value = float(sorted[size_t(q * double(n))]) * 1.0001f;
    const std::vector<int32_t> ours = RuleSelection(TriangleRule::Area, value, *elephant);
    size_t compared = 0;
    for (vtkIdType c = 0; c < n; ++c) {
      // Cells within a relative 1e-5 of the threshold are skipped, so rounding on either side
      // cannot decide the result.
      if (std::fabs(areas[size_t(c)] - value) <= 1e-5 * value) continue;
      const bool library = areas[size_t(c)] >= value;
      const bool selected = std::binary_search(ours.begin(), ours.end(), int32_t(c));
      EXPECT_EQ(selected, library) << "area " << value << " cell " << c;
      ++compared;
    }
    // At least nine tenths of the cells must still be compared, so the skipped band cannot empty
    // the check.
    EXPECT_GT(compared, size_t(n) * 9 / 10);
  }
  // A largest angle above 180 − d leaves the other two summing below d, so both tests mark narrow
  // triangles. Cells within 1e-3° of either bound are skipped.
  for (float degrees : {35.0f, 45.0f, 55.0f}) {
    const std::vector<int32_t> ours = RuleSelection(TriangleRule::EdgeAngle, degrees, *elephant);
    // Each threshold must select some triangles but not every one.
    EXPECT_FALSE(ours.empty()) << degrees;
    EXPECT_LT(ours.size(), elephant->triangles.size()) << degrees;
    for (vtkIdType c = 0; c < n; ++c) {
      const double lo = min_angle->GetTuple1(c), hi = max_angle->GetTuple1(c);
      if (std::fabs(lo - degrees) < 1e-3 || std::fabs(hi - (180.0 - degrees)) < 1e-3) continue;
      const bool library = lo < degrees || hi > 180.0 - degrees;
      const bool selected = std::binary_search(ours.begin(), ours.end(), int32_t(c));
      EXPECT_EQ(selected, library) << "angle " << degrees << " cell " << c;
    }
  }
}

}  // namespace
