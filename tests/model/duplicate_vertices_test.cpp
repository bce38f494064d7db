#include "model/duplicate_vertices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "support/model_fixtures.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

class DuplicateVertices : public testing::Test {
 protected:
  void SetUp() override {
    saved_hooks_ = Hooks();
    ResetSystem(true);
  }
  void TearDown() override {
    Hooks() = saved_hooks_;
    ResetSystem(true);
  }
  ModelHooks saved_hooks_;
};

// Every triangle with its own three vertices, as an STL file gives them.
MeshData Soup(const MeshData& m) {
  MeshData s;
  for (const Triangle& t : m.triangles) {
    const int32_t base = int32_t(s.positions.size());
    for (int k = 0; k < 3; ++k) s.positions.push_back(m.positions[t[k]]);
    s.triangles.push_back({base, base + 1, base + 2});
  }
  return s;
}

std::vector<ColorRGBA> SomeColors(size_t n) {
  std::vector<ColorRGBA> c(n);
  for (size_t i = 0; i < n; ++i) c[i] = ColorRGBA((i % 7) / 7.0f, (i % 5) / 5.0f, (i % 3) / 3.0f, 0.5f);
  return c;
}

struct MergeResult {
  int ok = 0;
  std::vector<Vec3f> positions;
  std::vector<ColorRGBA> colors;
  std::vector<Triangle> triangles;
};

// The reference: the library's cleaning filter at tolerance 0 with the
// degenerate-cell conversions on, read back through the bridge.
MergeResult LibraryMerge(const MeshData& m, const std::vector<ColorRGBA>& colors) {
  vtkSmartPointer<vtkPolyData> pd;
  EXPECT_TRUE(PolyDataFromMesh(colors.data(), pd, m.positions.data(), m.triangles.data(),
                               int32_t(m.positions.size()), int32_t(m.triangles.size())));
  if (m.triangles.empty()) {  // a cloud: one poly-vertex cell, as a point source makes
    vtkNew<vtkCellArray> verts;
    verts->InsertNextCell(vtkIdType(m.positions.size()));
    for (size_t i = 0; i < m.positions.size(); ++i) verts->InsertCellPoint(vtkIdType(i));
    pd->SetVerts(verts);
  }
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(pd);
  clean->SetTolerance(0.0);
  clean->ConvertLinesToPointsOn();
  clean->ConvertPolysToLinesOn();
  clean->ConvertStripsToPolysOn();
  clean->PointMergingOn();
  clean->Update();
  vtkPolyData* out = clean->GetOutput();
  MergeResult r;
  r.ok = 1;
  r.positions.resize(size_t(out->GetNumberOfPoints()));
  r.colors.assign(r.positions.size(), ColorRGBA(0, 0, 0, 0.5f));
  r.triangles.resize(size_t(out->GetNumberOfPolys()));
  const int32_t written = MeshFromPolyData(out, r.colors.data(), r.positions.data(), r.triangles.data());
  r.triangles.resize(size_t(written));
  return r;
}

MergeResult OurMerge(const MeshData& m, const std::vector<ColorRGBA>& colors) {
  MergeResult r;
  r.positions = m.positions;
  r.colors = colors;
  r.triangles = m.triangles;
  int32_t nv = -1, nt = -1;
  // In place, as the model's own merge runs it.
  r.ok = MergeDuplicatePoints(r.positions.data(), int32_t(r.positions.size()), r.colors.data(),
                              r.triangles.empty() ? nullptr : r.triangles.data(),
                              int32_t(r.triangles.size()), r.positions.data(), r.colors.data(),
                              r.triangles.data(), nv, nt);
  if (r.ok) {
    r.positions.resize(size_t(nv));
    r.colors.resize(size_t(nv));
    if (!r.triangles.empty()) r.triangles.resize(size_t(nt));
  }
  return r;
}

TEST_F(DuplicateVertices, MergeEqualsTheLibrarysCleaningFilter) {
  // A grid whose last row is stored twice, with an unused vertex, a triangle
  // collapsing onto an edge, and a signed zero.
  MeshData seam = testing_support::Grid(4, 3);
  const int32_t top = int32_t(seam.positions.size());
  for (int x = 0; x <= 4; ++x) seam.positions.push_back({float(x), 4.0f, 0.0f});
  for (int x = 0; x < 4; ++x) {
    seam.triangles.push_back({15 + x, 16 + x, top + x + 1});
    seam.triangles.push_back({15 + x, top + x + 1, top + x});
  }
  seam.positions.push_back({7, 7, 7});                 // used by nothing
  seam.positions.push_back({-0.0f, 0.0f, 0.0f});       // coincides with vertex 0
  seam.triangles.push_back({int32_t(seam.positions.size()) - 1, 1, 0});  // collapses
  MeshData reversed = testing_support::Icosphere(1);
  std::reverse(reversed.triangles.begin(), reversed.triangles.end());
  // No two vertices coincide (the merge only renumbers), but one is unused
  // and one triangle names a corner twice and is dropped.
  MeshData distinct = testing_support::Grid(3, 2);
  std::reverse(distinct.triangles.begin(), distinct.triangles.end());
  distinct.positions.push_back({9, 9, 9});
  distinct.triangles.insert(distinct.triangles.begin() + 3, Triangle(5, 2, 5));
  for (const MeshData& mesh : {Soup(testing_support::Icosphere(2)), seam, reversed,
                               Soup(testing_support::Grid(3, 2)), distinct}) {
    const auto colors = SomeColors(mesh.positions.size());
    const MergeResult want = LibraryMerge(mesh, colors);
    const MergeResult got = OurMerge(mesh, colors);
    ASSERT_EQ(got.ok, 1);
    ASSERT_EQ(got.positions.size(), want.positions.size());
    ASSERT_EQ(got.triangles.size(), want.triangles.size());
    for (size_t i = 0; i < want.positions.size(); ++i) {
      EXPECT_EQ(got.positions[i], want.positions[i]) << i;
      EXPECT_EQ(got.colors[i].r, want.colors[i].r) << i;
      EXPECT_EQ(got.colors[i].g, want.colors[i].g) << i;
      EXPECT_EQ(got.colors[i].b, want.colors[i].b) << i;
      EXPECT_EQ(got.colors[i].a, 0.5f) << "alpha travels with its vertex";
    }
    for (size_t i = 0; i < want.triangles.size(); ++i) EXPECT_EQ(got.triangles[i], want.triangles[i]) << i;
  }
}

TEST_F(DuplicateVertices, PointCloudMergeEqualsTheLibraryAndRefusesFewerThanTwo) {
  MeshData cloud;
  for (int i = 0; i < 40; ++i) cloud.positions.push_back({float(i % 13), float(i % 4), 0.5f});
  const auto colors = SomeColors(cloud.positions.size());
  const MergeResult want = LibraryMerge(cloud, colors);
  const MergeResult got = OurMerge(cloud, colors);
  ASSERT_EQ(got.ok, 1);
  EXPECT_EQ(got.positions, want.positions);

  MeshData three;
  three.positions = {{1, 2, 3}, {4, 5, 6}, {1, 2, 3}};
  EXPECT_EQ(OurMerge(three, SomeColors(3)).positions, (std::vector<Vec3f>{{1, 2, 3}, {4, 5, 6}}));

  MeshData two;
  two.positions = {{1, 2, 3}, {1, 2, 3}};
  Vec3f p[2] = {{1, 2, 3}, {1, 2, 3}};
  int32_t nv = 99, nt = 99;
  EXPECT_EQ(MergeDuplicatePoints(p, 2, nullptr, nullptr, 0, p, nullptr, nullptr, nv, nt), 0);
  EXPECT_EQ(nv, 99);
  EXPECT_EQ(nt, 99);
}

TEST_F(DuplicateVertices, EveryPerVertexArrayMovesWithItsVertex) {
  // A textured grid stored as a soup: every copy of a position has the same
  // texture coordinates, which must stay with the position after the merge.
  const MeshData soup = Soup(testing_support::Grid(5, 4));
  LoadModel(soup);
  const int32_t n = MeshRecord.VertexCount;
  auto uv_of = [](const Vec3f& p) { return TexCoord{p.x / 5.0f, p.y / 4.0f}; };
  MeshRecord.TexCoords = static_cast<TexCoord*>(std::malloc(sizeof(TexCoord) * size_t(n)));
  MeshRecord.GeneratedTexCoords = static_cast<Vec3f*>(std::malloc(sizeof(Vec3f) * size_t(n)));
  MeshRecord.OffsetSurface = static_cast<Vec3f*>(std::malloc(sizeof(Vec3f) * size_t(n)));
  MeshRecord.Colors = static_cast<ColorRGBA*>(std::malloc(sizeof(ColorRGBA) * size_t(n)));
  for (int32_t i = 0; i < n; ++i) {
    const Vec3f p = MeshRecord.Positions[i];
    MeshRecord.TexCoords[i] = uv_of(p);
    MeshRecord.GeneratedTexCoords[i] = p * 2.0f;
    MeshRecord.OffsetSurface[i] = p + Vec3f(0, 0, 1);
    MeshRecord.Colors[i] = ColorRGBA(p.x / 5.0f, p.y / 4.0f, 0.0f, 0.25f + p.x / 10.0f);
  }
  AllocateVertexAdjacency(n);
  RebuildBorderEdges();
  MeshRecord.VertexAdjacencyStale = 0;
  MeshRecord.TriangleAdjacencyStale = 0;
  std::vector<unsigned> uploads;
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };

  RemoveDuplicateVertices();
  ASSERT_EQ(MeshRecord.VertexCount, 30);
  EXPECT_EQ(MeshRecord.TriangleCount, 40);
  EXPECT_EQ(RemovedVertexCount, n - 30);
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    const Vec3f p = MeshRecord.Positions[i];
    EXPECT_EQ(MeshRecord.TexCoords[i], uv_of(p)) << i;
    EXPECT_EQ(MeshRecord.GeneratedTexCoords[i], p * 2.0f) << i;
    EXPECT_EQ(MeshRecord.OffsetSurface[i], p + Vec3f(0, 0, 1)) << i;
    EXPECT_EQ(MeshRecord.Colors[i], ColorRGBA(p.x / 5.0f, p.y / 4.0f, 0.0f, 0.25f + p.x / 10.0f)) << i;
  }
  // Normals recomputed for the merged mesh: a flat grid faces +z everywhere.
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) EXPECT_EQ(MeshRecord.VertexNormals[i], Vec3f(0, 0, 1));
  // Tables of the old numbering are gone.
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[0].NeighborCount, 0);
  EXPECT_EQ(uploads, (std::vector<unsigned>{kBufferMesh | kBufferOffsetSurface, kBufferColors,
                                            kBufferTexCoords | kBufferGeneratedTexCoords}));
}

TEST_F(DuplicateVertices, RemovedVertexCountAndRefusals) {
  // All distinct and all used: nothing removed (the numbering may change).
  LoadModel(testing_support::UnitCube());
  RemoveDuplicateVertices();
  EXPECT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(RemovedVertexCount, 0);
  // A vertex that no triangle uses is removed and counted.
  MeshData cube = testing_support::UnitCube();
  cube.positions.push_back({5, 5, 5});
  LoadModel(cube);
  RemoveDuplicateVertices();
  EXPECT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(RemovedVertexCount, 1);
  // Two coincident points: the merge is refused, nothing changes.
  MeshData two;
  two.positions = {{1, 1, 1}, {1, 1, 1}};
  LoadModel(two);
  RemovedVertexCount = 5;
  RemoveDuplicateVertices();
  EXPECT_EQ(MeshRecord.VertexCount, 2);
  EXPECT_EQ(RemovedVertexCount, 0);
  // A mesh whose every triangle collapses keeps its triangles.
  MeshData flat;
  flat.positions = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  flat.triangles = {{0, 1, 2}, {1, 0, 3}};
  LoadModel(flat);
  RemoveDuplicateVertices();
  EXPECT_EQ(MeshRecord.VertexCount, 4);
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(RemovedVertexCount, 0);
}

TEST_F(DuplicateVertices, BaseCountsFollowTheFirstPart) {
  // An appended model: a soup square (first part) and a soup square beside
  // it sharing one edge (second part).
  MeshData a = Soup(testing_support::Grid(1, 1));
  MeshData b = Soup(testing_support::Grid(1, 1));
  for (auto& p : b.positions) p.x += 1.0f;
  MeshData both = a;
  for (auto& t : b.triangles) both.triangles.push_back({t[0] + 6, t[1] + 6, t[2] + 6});
  both.positions.insert(both.positions.end(), b.positions.begin(), b.positions.end());
  LoadModel(both);
  MeshRecord.BaseVertexCount = 6;
  MeshRecord.BaseTriangleCount = 2;
  RemoveDuplicateVertices();
  EXPECT_EQ(MeshRecord.VertexCount, 6);
  EXPECT_EQ(MeshRecord.TriangleCount, 4);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 4);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 2);
  for (int32_t v = 0; v < 4; ++v) EXPECT_LE(MeshRecord.Positions[v].x, 1.0f);
  for (int32_t v = 4; v < 6; ++v) EXPECT_EQ(MeshRecord.Positions[v].x, 2.0f);
}

}  // namespace
