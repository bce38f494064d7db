#include "model/adjacency.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/poly_data_bridge.h"
#include "support/model_fixtures.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

class Adjacency : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override { ResetSystem(true); }
};

std::vector<int32_t> List(const int32_t* p, int32_t n) { return std::vector<int32_t>(p, p + n); }

// A fan of `n` triangles (0, i, i + 1) around vertex 0, closed when asked.
MeshData Fan(int n, bool closed) {
  MeshData m;
  m.positions.push_back({0, 0, 0});
  for (int i = 0; i <= n; ++i) m.positions.push_back({float(i), 1.0f + float(i % 2), 0});
  for (int i = 1; i <= n; ++i) m.triangles.push_back({0, i, i + 1});
  if (closed) {
    m.positions.pop_back();
    m.triangles.back()[2] = 1;
  }
  return m;
}

// Three triangles on the edge (0, 1) and one more hanging off the last.
MeshData NonManifold() {
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {1, 1, 1}};
  m.triangles = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {4, 1, 5}};
  return m;
}

// Builds both tables of the current model the way the tools do.
void BuildBothTables() {
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
  RebuildBorderEdges();
}

TEST_F(Adjacency, FanNeighbourOrderIncidenceAndBorders) {
  LoadModel(Fan(4, false));  // vertices 0..5, triangles (0,1,2) .. (0,4,5)
  BuildBothTables();
  const VertexAdjacency* t = MeshRecord.VertexAdjacencyTable;
  EXPECT_EQ(List(t[0].Neighbors, t[0].NeighborCount), (std::vector<int32_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(List(t[0].IncidentTriangles, t[0].IncidentTriangleCount),
            (std::vector<int32_t>{0, 1, 2, 3}));
  // At corner c2 of triangle 0: c1 then c0; at corner c1 of triangle 1: c0 then c2.
  EXPECT_EQ(List(t[2].Neighbors, t[2].NeighborCount), (std::vector<int32_t>{1, 0, 3}));
  EXPECT_EQ(List(t[5].Neighbors, t[5].NeighborCount), (std::vector<int32_t>{4, 0}));
  // An open fan: every vertex is on the border; 4 rim edges + 2 spokes.
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 6);
  for (int v = 0; v < 6; ++v) EXPECT_EQ(t[v].IsBorder, 1) << v;
  EXPECT_EQ(MeshRecord.TriangleNeighborTable[1].Neighbor[0], 0);  // (0, 2) shared with (0,1,2)
  EXPECT_EQ(MeshRecord.TriangleNeighborTable[1].Opposite[0], 1);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable[1].Neighbor[2], 2);  // (3, 0) shared with (0,3,4)
  EXPECT_EQ(MeshRecord.TriangleNeighborTable[1].Opposite[2], 4);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable[0].Neighbor[1], -1);  // rim (1, 2)

  LoadModel(Fan(5, true));  // closed: the centre is interior
  BuildBothTables();
  t = MeshRecord.VertexAdjacencyTable;
  EXPECT_EQ(t[0].IsBorder, 0);
  EXPECT_EQ(t[1].IsBorder, 1);
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 5);
}

TEST_F(Adjacency, StripBordersAndNeighbours) {
  LoadModel(testing_support::Grid(3, 1));  // 8 vertices, 6 triangles, a 3 x 1 strip
  BuildBothTables();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 8);
  for (int v = 0; v < 8; ++v) EXPECT_EQ(MeshRecord.VertexAdjacencyTable[v].IsBorder, 1);
  // Triangles 0 = (0,1,5), 1 = (0,5,4), 2 = (1,2,6), 3 = (1,6,5).
  const TriangleNeighbors* n = MeshRecord.TriangleNeighborTable;
  EXPECT_EQ(n[0].Neighbor[0], -1);
  EXPECT_EQ(n[0].Neighbor[1], 3);
  EXPECT_EQ(n[0].Opposite[1], 6);
  EXPECT_EQ(n[0].Neighbor[2], 1);
  EXPECT_EQ(n[0].Opposite[2], 4);
  EXPECT_EQ(List(MeshRecord.VertexAdjacencyTable[5].IncidentTriangles,
                 MeshRecord.VertexAdjacencyTable[5].IncidentTriangleCount),
            (std::vector<int32_t>{0, 1, 3}));
}

TEST_F(Adjacency, NonManifoldEdgeTakesTheLowestOtherTriangle) {
  LoadModel(NonManifold());
  BuildBothTables();
  const TriangleNeighbors* n = MeshRecord.TriangleNeighborTable;
  EXPECT_EQ(n[0].Neighbor[0], 1);
  EXPECT_EQ(n[0].Opposite[0], 3);
  EXPECT_EQ(n[1].Neighbor[0], 0);
  EXPECT_EQ(n[1].Opposite[0], 2);
  EXPECT_EQ(n[2].Neighbor[0], 0);
  EXPECT_EQ(n[2].Neighbor[1], 3);  // (1, 4) shared with (4, 1, 5)
  EXPECT_EQ(n[2].Opposite[1], 5);
  const VertexAdjacency& v0 = MeshRecord.VertexAdjacencyTable[0];
  EXPECT_EQ(List(v0.Neighbors, v0.NeighborCount), (std::vector<int32_t>{1, 2, 3, 4}));
  // Two triangles with the same three vertices face each other on every edge.
  MeshData twin;
  twin.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  twin.triangles = {{0, 1, 2}, {0, 2, 1}};
  LoadModel(twin);
  BuildBothTables();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(MeshRecord.TriangleNeighborTable[0].Neighbor[k], 1);
    EXPECT_EQ(MeshRecord.TriangleNeighborTable[1].Neighbor[k], 0);
  }
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 0);
}

TEST_F(Adjacency, ListsOverTheCapAreNotStored) {
  // 9999 triangles at the centre: stored; its 10000 neighbours: not.
  LoadModel(Fan(9999, false));
  BuildBothTables();
  const VertexAdjacency& c = MeshRecord.VertexAdjacencyTable[0];
  EXPECT_EQ(c.IncidentTriangleCount, 9999);
  ASSERT_NE(c.IncidentTriangles, nullptr);
  EXPECT_EQ(c.IncidentTriangles[9998], 9998);
  EXPECT_EQ(c.NeighborCount, 0);
  EXPECT_EQ(c.Neighbors, nullptr);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[1].NeighborCount, 2);

  LoadModel(Fan(10000, false));
  BuildBothTables();
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[0].IncidentTriangleCount, 0);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[0].IncidentTriangles, nullptr);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[0].NeighborCount, 0);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[10000].IncidentTriangleCount, 2);
}

TEST_F(Adjacency, ClosedTetrahedronAndSingleTriangle) {
  MeshData tet;
  tet.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  tet.triangles = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
  LoadModel(tet);
  BuildBothTables();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 0);
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(MeshRecord.VertexAdjacencyTable[v].NeighborCount, 3);
    EXPECT_EQ(MeshRecord.VertexAdjacencyTable[v].IncidentTriangleCount, 3);
    EXPECT_EQ(MeshRecord.VertexAdjacencyTable[v].IsBorder, 0);
  }
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_GE(MeshRecord.TriangleNeighborTable[t].Neighbor[k], 0);

  MeshData one;
  one.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};  // vertex 3 is isolated
  one.triangles = {{2, 0, 1}};
  LoadModel(one);
  BuildBothTables();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(MeshRecord.TriangleNeighborTable[0].Neighbor[k], -1);
    EXPECT_EQ(MeshRecord.TriangleNeighborTable[0].Opposite[k], 0);
  }
  const Vec3f* s = MeshRecord.BorderEdgeSegments;
  const std::vector<Vec3f> expected = {{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  EXPECT_EQ(std::vector<Vec3f>(s, s + 6), expected);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[3].NeighborCount, 0);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[3].IncidentTriangleCount, 0);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable[3].IsBorder, 0);
  std::vector<Vec3f> border(4, Vec3f(9, 9, 9));
  CopyBorderVertexPositions(border.data());
  EXPECT_EQ(border[2], Vec3f(0, 1, 0));
  EXPECT_EQ(border[3], Vec3f(9, 9, 9));
}

// The lists must be those the geometry library's point links give, on meshes
// with fans, strips, a non-manifold edge and a degenerate triangle.
TEST_F(Adjacency, VertexListsEqualTheLibrarysPointLinks) {
  MeshData degenerate = NonManifold();
  degenerate.triangles.push_back({2, 5, 2});
  for (const MeshData& mesh : {testing_support::Icosphere(2), testing_support::Grid(5, 4),
                               NonManifold(), Fan(7, true), degenerate}) {
    LoadModel(mesh);
    AllocateVertexAdjacency(MeshRecord.VertexCount);
    BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                         MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
    vtkSmartPointer<vtkPolyData> pd;
    ASSERT_TRUE(PolyDataFromMesh(nullptr, pd, MeshRecord.Positions, MeshRecord.Triangles,
                                 MeshRecord.VertexCount, MeshRecord.TriangleCount));
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
      vtkNew<vtkIdList> neighbors, cells;
      GetVertexNeighbors(v, pd, neighbors, cells);
      const VertexAdjacency& r = MeshRecord.VertexAdjacencyTable[v];
      std::vector<int32_t> want_n, want_c;
      for (vtkIdType i = 0; i < neighbors->GetNumberOfIds(); ++i) want_n.push_back(int32_t(neighbors->GetId(i)));
      for (vtkIdType i = 0; i < cells->GetNumberOfIds(); ++i) want_c.push_back(int32_t(cells->GetId(i)));
      EXPECT_EQ(List(r.Neighbors, r.NeighborCount), want_n) << "vertex " << v;
      EXPECT_EQ(List(r.IncidentTriangles, r.IncidentTriangleCount), want_c) << "vertex " << v;
    }
  }
}

// Few vertices and many triangles: edges shared by several triangles,
// repeated triangles (some turned the other way), one long list (vertex 0)
// and, when asked, corners named twice.
MeshData DenseRandomMesh(unsigned seed, bool corners_named_twice = true) {
  std::mt19937 rng(seed);
  MeshData m;
  for (int i = 0; i < 24; ++i) m.positions.push_back({float(i % 5), float(i / 5), float(i % 3)});
  std::uniform_int_distribution<int32_t> vertex(0, 23);
  for (int i = 0; i < 400; ++i) {
    Triangle t(vertex(rng), vertex(rng), vertex(rng));
    if (i % 11 == 0) t[2] = 0;                         // vertex 0 in many triangles
    if (!corners_named_twice)
      while (t[0] == t[1] || t[1] == t[2] || t[2] == t[0])
        t = Triangle(vertex(rng), vertex(rng), 0);
    if (corners_named_twice && i % 7 == 0) t[1] = t[0];  // a corner named twice
    if (i % 13 == 0 && i > 0) t = m.triangles.back();    // a repeat
    if (i % 17 == 0 && i > 0)
      t = Triangle(m.triangles.back()[2], m.triangles.back()[1],
                   m.triangles.back()[0]);  // a repeat turned over
    m.triangles.push_back(t);
  }
  return m;
}

// The vertex of b off its shared edge with a, by the literal rule: the first
// of b's corner pairs (B0, B1), (B1, B2), (B2, B0) found at two different
// corners of a gives the third corner.
int32_t LiteralOpposite(const Triangle& A, const Triangle& B) {
  auto on_two_corners = [&](int32_t x, int32_t y) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        if (i != j && A[i] == x && A[j] == y) return true;
    return false;
  };
  if (on_two_corners(B[0], B[1])) return B[2];
  if (on_two_corners(B[1], B[2])) return B[0];
  if (on_two_corners(B[2], B[0])) return B[1];
  return -1;
}

TEST_F(Adjacency, OppositeVertexEqualsTheLiteralRuleOnRandomTriangles) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> corner(0, 4);  // few values: many shared and repeated
  for (int i = 0; i < 20000; ++i) {
    const Triangle tris[2] = {Triangle(corner(rng), corner(rng), corner(rng)),
                              Triangle(corner(rng), corner(rng), corner(rng))};
    ASSERT_EQ(OppositeVertexAcrossEdge(0, tris, 1), LiteralOpposite(tris[0], tris[1]))
        << "a = (" << tris[0][0] << ", " << tris[0][1] << ", " << tris[0][2] << "), b = ("
        << tris[1][0] << ", " << tris[1][1] << ", " << tris[1][2] << ")";
  }
}

// Neighbours across each edge as the library's cell-neighbour query gives
// them (lowest other cell using both ends).
TEST_F(Adjacency, TriangleNeighboursEqualTheLibrarysCellNeighbours) {
  MeshData degenerate = NonManifold();
  degenerate.triangles.push_back({2, 5, 2});
  // The stale-table rebuild builds the triangle table from the vertex table
  // it has just built, unless a list over the cap was left out (the fan).
  for (const bool through_stale_rebuild : {false, true})
    for (const MeshData& mesh :
         {testing_support::Icosphere(1), testing_support::Grid(4, 3), NonManifold(), degenerate,
          Fan(10000, false), DenseRandomMesh(1), DenseRandomMesh(2), DenseRandomMesh(3, false),
          DenseRandomMesh(4, false)}) {
      LoadModel(mesh);
      int32_t borders = -1;
      if (through_stale_rebuild) {
        MeshRecord.VertexAdjacencyStale = 1;
        MeshRecord.TriangleAdjacencyStale = 1;
        RebuildStaleAdjacencyTables();
        borders = MeshRecord.BorderEdgeCount;
      } else {
        AllocateTriangleAdjacency();
        BuildTriangleNeighbors(borders);
      }
      SCOPED_TRACE(::testing::Message() << "through the stale rebuild " << through_stale_rebuild
                                        << ", " << MeshRecord.TriangleCount << " triangles");
      vtkSmartPointer<vtkPolyData> pd;
      ASSERT_TRUE(PolyDataFromMesh(nullptr, pd, MeshRecord.Positions, MeshRecord.Triangles,
                                   MeshRecord.VertexCount, MeshRecord.TriangleCount));
      pd->BuildLinks();
      int32_t want_borders = 0;
      for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
          vtkNew<vtkIdList> ends, found;
          ends->InsertNextId(MeshRecord.Triangles[t][k]);
          ends->InsertNextId(MeshRecord.Triangles[t][(k + 1) % 3]);
          pd->GetCellNeighbors(t, ends, found);
          const int32_t want = found->GetNumberOfIds() > 0 ? int32_t(found->GetId(0)) : -1;
          if (want < 0) ++want_borders;
          const TriangleNeighbors& r = MeshRecord.TriangleNeighborTable[t];
          EXPECT_EQ(r.Neighbor[k], want) << t << " " << k;
          if (want >= 0)
            EXPECT_EQ(r.Opposite[k],
                      LiteralOpposite(MeshRecord.Triangles[t], MeshRecord.Triangles[want]))
                << t << " " << k;
        }
      EXPECT_EQ(borders, want_borders);
    }
}

// The current model's neighbour table built in a caller's block first
// filled with the byte `fill`; the border count the build reports.
int32_t BuildTableIn(std::vector<TriangleNeighbors>& table, int fill) {
  table.resize(static_cast<size_t>(MeshRecord.TriangleCount));
  std::memset(static_cast<void*>(table.data()), fill, sizeof(TriangleNeighbors) * table.size());
  MeshRecord.TriangleNeighborTable = table.data();
  int32_t borders = -1;
  BuildTriangleNeighbors(borders);
  MeshRecord.TriangleNeighborTable = nullptr;
  return borders;
}

// Corners out of range (which the library cannot take) by the literal rule:
// an edge with an end out of range is a border edge; otherwise the lowest
// other triangle naming both ends. Built in a block full of stale bytes, so
// every field must be written.
TEST_F(Adjacency, TriangleNeighboursWithCornersOutOfRangeFollowTheLiteralRule) {
  MeshData with_distinct_corners = DenseRandomMesh(5, false);
  MeshData with_a_corner_named_twice = DenseRandomMesh(6, false);
  with_a_corner_named_twice.triangles[9] = Triangle(3, 3, 4);
  for (const MeshData& mesh :
       {with_distinct_corners, with_a_corner_named_twice, testing_support::Grid(4, 3)}) {
    LoadModel(mesh);
    const int32_t nt = MeshRecord.TriangleCount, nv = MeshRecord.VertexCount;
    Triangle* const tris = MeshRecord.Triangles;
    // Put out of range after the load, which computes normals.
    for (int32_t t = 0; t < nt; t += 5) tris[t][t % 3] = t % 2 ? -1 : nv + 2;
    tris[1] = Triangle(-7, 0, -7);  // two equal corners, both out of range
    std::vector<TriangleNeighbors> table;
    const int32_t borders = BuildTableIn(table, 0x5a);
    auto valid = [&](int32_t v) { return v >= 0 && v < nv; };
    auto names = [&](int32_t s, int32_t v) {
      return tris[s][0] == v || tris[s][1] == v || tris[s][2] == v;
    };
    int32_t want_borders = 0;
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) {
        const int32_t a = tris[t][k], b = tris[t][(k + 1) % 3];
        int32_t want = -1;
        for (int32_t s = 0; s < nt && want < 0 && valid(a) && valid(b); ++s)
          if (s != t && names(s, a) && names(s, b)) want = s;
        SCOPED_TRACE(::testing::Message() << nt << " triangles, " << t << " " << k);
        EXPECT_EQ(table[size_t(t)].Neighbor[k], want);
        EXPECT_EQ(table[size_t(t)].Opposite[k],
                  want < 0 ? 0 : LiteralOpposite(tris[t], tris[want]));
        want_borders += want < 0;
      }
    EXPECT_EQ(borders, want_borders);
  }
}

std::multiset<std::array<float, 6>> SegmentSet(const Vec3f* points, int64_t n_points) {
  std::multiset<std::array<float, 6>> set;
  for (int64_t i = 0; i + 1 < n_points; i += 2) {
    Vec3f a = points[i], b = points[i + 1];
    if (std::tie(b.x, b.y, b.z) < std::tie(a.x, a.y, a.z)) std::swap(a, b);
    set.insert({a.x, a.y, a.z, b.x, b.y, b.z});
  }
  return set;
}

// The table is usually built in the block of the table it replaces, full of
// that table's entries: every field must come out as in a zeroed block,
// borders (Opposite 0) and repeated or degenerate triangles included.
TEST_F(Adjacency, TableBuiltInAReusedBlockEqualsOneBuiltInAZeroedBlock) {
  MeshData degenerate = NonManifold();
  degenerate.triangles.push_back({2, 5, 2});
  degenerate.triangles.push_back({0, 1, 2});
  for (const MeshData& mesh :
       {testing_support::Grid(5, 4), testing_support::Icosphere(1), degenerate, Fan(12, false)}) {
    LoadModel(mesh);
    const int32_t nt = MeshRecord.TriangleCount;
    SCOPED_TRACE(::testing::Message() << nt << " triangles");
    std::vector<TriangleNeighbors> zeroed;
    const int32_t want_borders = BuildTableIn(zeroed, 0);

    RebuildBorderEdges();
    TriangleNeighbors* const first = MeshRecord.TriangleNeighborTable;
    std::memset(static_cast<void*>(first), 0x5a, sizeof(TriangleNeighbors) * size_t(nt));
    RebuildBorderEdges();
    ASSERT_EQ(MeshRecord.TriangleNeighborTable, first) << "the block was not reused";
    EXPECT_EQ(MeshRecord.BorderEdgeCount, want_borders);
    for (int32_t t = 0; t < nt; ++t)
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(first[t].Neighbor[k], zeroed[size_t(t)].Neighbor[k]) << t << " " << k;
        EXPECT_EQ(first[t].Opposite[k], zeroed[size_t(t)].Opposite[k]) << t << " " << k;
      }
  }
}

// The merge before a rebuild frees the table, and a second free (of no
// table) must not lose the block held for the rebuild.
TEST_F(Adjacency, FreeingAnAbsentTableKeepsTheBlockForTheNextBuild) {
  LoadModel(testing_support::Grid(5, 4));
  RebuildBorderEdges();
  const TriangleNeighbors* const first = MeshRecord.TriangleNeighborTable;
  FreeTriangleAdjacency();
  FreeTriangleAdjacency();
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  RebuildBorderEdges();
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, first);
}

TEST_F(Adjacency, BorderSegmentsEqualTheLibrarysBoundaryEdges) {
  MeshData holed = testing_support::Grid(6, 5);
  holed.triangles.erase(holed.triangles.begin() + 20, holed.triangles.begin() + 24);
  MeshData open_sphere = testing_support::Icosphere(2);
  open_sphere.triangles.resize(open_sphere.triangles.size() - 7);
  for (const MeshData& mesh : {holed, open_sphere, Fan(6, false), NonManifold()}) {
    LoadModel(mesh);
    RebuildBorderEdges();
    vtkSmartPointer<vtkPolyData> pd;
    ASSERT_TRUE(PolyDataFromMesh(nullptr, pd, MeshRecord.Positions, MeshRecord.Triangles,
                                 MeshRecord.VertexCount, MeshRecord.TriangleCount));
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(pd);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->ManifoldEdgesOff();
    edges->Update();
    vtkPolyData* out = edges->GetOutput();
    std::vector<Vec3f> library;
    vtkIdType npts;
    const vtkIdType* ids;
    for (out->GetLines()->InitTraversal(); out->GetLines()->GetNextCell(npts, ids);) {
      ASSERT_EQ(npts, 2);
      for (int i = 0; i < 2; ++i) {
        double p[3];
        out->GetPoint(ids[i], p);
        library.push_back(Vec3f(float(p[0]), float(p[1]), float(p[2])));
      }
    }
    EXPECT_EQ(MeshRecord.BorderEdgeCount, int32_t(library.size() / 2));
    EXPECT_EQ(SegmentSet(MeshRecord.BorderEdgeSegments, 2 * int64_t(MeshRecord.BorderEdgeCount)),
              SegmentSet(library.data(), int64_t(library.size())));
    EXPECT_EQ(BorderEdgesReady, 1);
  }
}

TEST_F(Adjacency, RebuiltVertexTableKeepsItsBorderFlags) {
  LoadModel(testing_support::Grid(3, 3));
  BuildBothTables();
  MeshRecord.VertexAdjacencyStale = 0;
  MeshRecord.TriangleAdjacencyStale = 0;
  // A tool freed only the vertex table; the caller pattern rebuilds it.
  FreeVertexAdjacency();
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  RebuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                         MeshRecord.TriangleCount);
  // The rebuild's merge renumbers the vertices (first use), so judge by position.
  int borders = 0;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f p = MeshRecord.Positions[v];
    const bool rim = p.x == 0 || p.x == 3 || p.y == 0 || p.y == 3;
    EXPECT_EQ(MeshRecord.VertexAdjacencyTable[v].IsBorder, rim ? 1 : 0) << v;
    borders += rim;
  }
  EXPECT_EQ(borders, 12);
}

TEST_F(Adjacency, RebuildMergesCoincidentVerticesFirst) {
  // A 2 x 1 strip whose two squares do not share their middle vertices.
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}, {4, 6, 7}};
  LoadModel(m);
  RebuildBorderEdges();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 8);
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  RebuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                         MeshRecord.TriangleCount);
  ASSERT_EQ(MeshRecord.VertexCount, 6);
  EXPECT_EQ(RemovedVertexCount, 2);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const VertexAdjacency& r = MeshRecord.VertexAdjacencyTable[v];
    for (int32_t i = 0; i < r.NeighborCount; ++i) EXPECT_LT(r.Neighbors[i], 6);
  }
  // The merge renumbered the vertices: the triangle table is stale.
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  RebuildBorderEdges();
  EXPECT_EQ(MeshRecord.BorderEdgeCount, 6);
}

TEST_F(Adjacency, OppositeVertexAndTriangleAtPosition) {
  const Triangle tris[] = {{0, 1, 2}, {2, 1, 3}, {4, 5, 6}, {1, 0, 2}};
  EXPECT_EQ(OppositeVertexAcrossEdge(0, tris, 1), 3);  // B0, B1 = 2, 1 are on a: B2
  EXPECT_EQ(OppositeVertexAcrossEdge(1, tris, 0), 0);
  EXPECT_EQ(OppositeVertexAcrossEdge(0, tris, 2), -1);
  EXPECT_EQ(OppositeVertexAcrossEdge(0, tris, 3), 2);  // all three shared: rule 1 gives B2

  // Vertices 1 and 4 coincide but are numbered apart.
  MeshData m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}, {2, 0, 0}};
  m.triangles = {{0, 1, 2}, {1, 3, 2}, {4, 5, 3}, {3, 1, 0}};
  LoadModel(m);
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
  int32_t found = -7;
  FindTriangleAtVertexPosition(4, 3, -1, found);  // triangles at 3: 1, 2, 3; 1 and 3 hold vertex 1
  EXPECT_EQ(found, 3);
  found = -7;
  FindTriangleAtVertexPosition(4, 3, 3, found);
  EXPECT_EQ(found, 2) << "triangle 2 holds vertex 4 itself";
  found = -7;
  FindTriangleAtVertexPosition(5, 0, 0, found);
  EXPECT_EQ(found, -7) << "no match leaves the output alone";
}

TEST_F(Adjacency, TriangleAtVertexPositionEqualsTheLiteralScan) {
  // A small random mesh on a coarse lattice, so that many vertices share a
  // position or lie within 1e-4 of one, with a NaN and an infinite vertex:
  // every target, scanned vertex and skip against the literal forward scan
  // that keeps the last match.
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> cell(0, 3), vertex(0, 29);
  MeshData m;
  for (int i = 0; i < 30; ++i)
    m.positions.push_back({float(cell(rng)), float(cell(rng)) + (i % 3 ? 0.0f : 5e-5f), 0.0f});
  m.positions[7].x = std::nanf("");
  m.positions[8].y = std::numeric_limits<float>::infinity();
  for (int t = 0; t < 60; ++t) m.triangles.push_back({vertex(rng), vertex(rng), vertex(rng)});
  LoadModel(m);
  AllocateVertexAdjacency(MeshRecord.VertexCount);
  BuildVertexAdjacency(MeshRecord.Positions, MeshRecord.Triangles, MeshRecord.VertexCount,
                       MeshRecord.TriangleCount, MeshRecord.VertexAdjacencyTable);
  const VertexAdjacency* table = MeshRecord.VertexAdjacencyTable;
  for (int32_t target = 0; target < 30; ++target)
    for (int32_t scanned = 0; scanned < 30; ++scanned)
      for (int32_t skip = -1; skip < 60; skip += 7) {
        const Vec3f p = MeshRecord.Positions[target];
        int32_t want = -7;
        for (int32_t i = 0; i < table[scanned].IncidentTriangleCount; ++i) {
          const int32_t t = table[scanned].IncidentTriangles[i];
          bool match = false;
          for (int k = 0; k < 3; ++k) {
            const Vec3f& q = MeshRecord.Positions[MeshRecord.Triangles[t][k]];
            match = match || (std::fabs(q.x - p.x) < 1e-4f && std::fabs(q.y - p.y) < 1e-4f &&
                              std::fabs(q.z - p.z) < 1e-4f);
          }
          if (match && t != skip) want = t;
        }
        int32_t found = -7;
        FindTriangleAtVertexPosition(target, scanned, skip, found);
        EXPECT_EQ(found, want) << target << " " << scanned << " " << skip;
      }
}

}  // namespace
