// The program's own Catmull-Clark and square-root-of-three filters through
// the library's pipeline, on small meshes whose results are known by hand.
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCommand.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"

namespace {

using Cells = std::vector<std::vector<vtkIdType>>;

vtkSmartPointer<vtkPolyData> Mesh(const std::vector<std::array<double, 3>>& points,
                                  const Cells& cells) {
  auto mesh = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> p;
  for (const auto& x : points) p->InsertNextPoint(x.data());
  vtkNew<vtkCellArray> polys;
  for (const auto& c : cells) polys->InsertNextCell(vtkIdType(c.size()), c.data());
  mesh->SetPoints(p);
  mesh->SetPolys(polys);
  return mesh;
}

vtkSmartPointer<vtkPolyData> Octahedron() {
  return Mesh({{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}},
              {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}});
}

vtkSmartPointer<vtkPolyData> Tetrahedron() {
  return Mesh({{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}},
              {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}});
}

// Side 2 around the origin, outward quads.
vtkSmartPointer<vtkPolyData> Cube() {
  return Mesh({{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
               {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
              {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}});
}

// (n + 1) x (n + 1) points on the plane z, two triangles per cell.
vtkSmartPointer<vtkPolyData> Grid(int n, double z) {
  std::vector<std::array<double, 3>> points;
  Cells cells;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) points.push_back({double(i), double(j), z});
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const vtkIdType a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      cells.push_back({a, b, d});
      cells.push_back({a, d, c});
    }
  return Mesh(points, cells);
}

template <typename Filter>
vtkSmartPointer<vtkPolyData> RunFilter(vtkPolyData* input, int levels = 1) {
  vtkNew<Filter> filter;
  filter->SetInputData(input);
  filter->SetNumberOfSubdivisions(levels);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(filter->GetOutput());
  return out;
}

std::array<double, 3> Point(vtkPolyData* mesh, vtkIdType id) {
  std::array<double, 3> x;
  mesh->GetPoint(id, x.data());
  return x;
}

// Six times the enclosed volume, by the divergence theorem over the
// polygons fanned from their first point: its sign tells the orientation.
double SignedVolume6(vtkPolyData* mesh) {
  double sum = 0;
  auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
    vtkIdType n;
    const vtkIdType* p;
    it->GetCurrentCell(n, p);
    for (vtkIdType k = 1; k + 1 < n; ++k) {
      const auto a = Point(mesh, p[0]), b = Point(mesh, p[k]), c = Point(mesh, p[k + 1]);
      sum += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) +
             a[2] * (b[0] * c[1] - b[1] * c[0]);
    }
  }
  return sum;
}

// Every directed edge once and its reverse also present: closed and
// consistently oriented.
bool ClosedAndConsistent(vtkPolyData* mesh) {
  std::set<std::pair<vtkIdType, vtkIdType>> directed;
  auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
  for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
    vtkIdType n;
    const vtkIdType* p;
    it->GetCurrentCell(n, p);
    for (vtkIdType k = 0; k < n; ++k)
      if (!directed.insert({p[k], p[(k + 1) % n]}).second) return false;
  }
  for (const auto& [a, b] : directed)
    if (!directed.count({b, a})) return false;
  return true;
}

void ExpectPoint(vtkPolyData* mesh, vtkIdType id, std::array<double, 3> expected, double tol) {
  const auto x = Point(mesh, id);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(x[a], expected[a], tol) << "point " << id << " axis " << a;
}

// ---------------------------------------------------------------- Catmull-Clark

TEST(CatmullClarkFilter, ClosedMeshesGiveFacesPlusEdgesPlusVertices) {
  struct Case {
    const char* name;
    vtkSmartPointer<vtkPolyData> mesh;
    int levels;
    vtkIdType points, quads;
  };
  const Case cases[] = {
      {"octahedron", Octahedron(), 1, 8 + 12 + 6, 24},
      {"tetrahedron", Tetrahedron(), 1, 4 + 6 + 4, 12},
      {"cube", Cube(), 1, 6 + 12 + 8, 24},
      // 26 points, 48 edges, 24 quads.
      {"octahedron twice", Octahedron(), 2, 24 + 48 + 26, 96},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto out = RunFilter<vtkCatmullClarkFilter>(c.mesh, c.levels);
    EXPECT_EQ(out->GetNumberOfPoints(), c.points);
    EXPECT_EQ(out->GetNumberOfPolys(), c.quads);
    EXPECT_EQ(out->GetPolys()->GetMaxCellSize(), 4);
    EXPECT_EQ(out->GetPointData()->GetNumberOfArrays(), 0);
    EXPECT_TRUE(ClosedAndConsistent(out));
    // The same turning sense as the input: the volume keeps its sign.
    EXPECT_GT(SignedVolume6(out) * SignedVolume6(c.mesh), 0);
  }
}

TEST(CatmullClarkFilter, CubeStencilsByHand) {
  auto out = RunFilter<vtkCatmullClarkFilter>(Cube());
  // First cell (0, 3, 2, 1) on z = -1: its face point, its four edge points,
  // then its four vertex points, in the order they are first needed.
  ExpectPoint(out, 0, {0, 0, -1}, 1e-7);
  // Edge (0, 3) between z = -1 and x = -1: (P0 + P3 + F + Ca) / 4.
  ExpectPoint(out, 1, {-0.75, 0, -0.75}, 1e-7);
  // Vertex of valence 3: S / 9 + P / 3 = (2 / 9 + 3 / 9) of the corner.
  ExpectPoint(out, 5, {-5.0 / 9, -5.0 / 9, -5.0 / 9}, 1e-6);
  // The first quad sits at corner 3 of (0, 3, 2, 1): vertex point of 3,
  // edge point (3, 2), face point, edge point (0, 3).
  vtkNew<vtkIdList> quad;
  out->GetCellPoints(0, quad);
  ASSERT_EQ(quad->GetNumberOfIds(), 4);
  EXPECT_EQ(quad->GetId(0), 6);
  EXPECT_EQ(quad->GetId(1), 2);
  EXPECT_EQ(quad->GetId(2), 0);
  EXPECT_EQ(quad->GetId(3), 1);
}

TEST(CatmullClarkFilter, TetrahedronVertexKeepsAThirdOfItself) {
  auto tet = Tetrahedron();
  auto out = RunFilter<vtkCatmullClarkFilter>(tet);
  // Vertex 0 = (1, 1, 1) of valence 3: its three faces' centroids and three
  // neighbours sum to S; it moves to S / 9 + P / 3.
  std::array<double, 3> s{0, 0, 0};
  const Cells faces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}};
  for (const auto& f : faces)
    for (vtkIdType v : f)
      for (int a = 0; a < 3; ++a) s[a] += Point(tet, v)[a] / 3.0;
  for (vtkIdType v : {1, 2, 3})
    for (int a = 0; a < 3; ++a) s[a] += Point(tet, v)[a];
  // Cell 0 adds its face point and three edge points before its vertices.
  std::array<double, 3> expected;
  for (int a = 0; a < 3; ++a) expected[a] = s[a] / 9.0 + 1.0 / 3.0;
  ExpectPoint(out, 4, expected, 1e-6);
}

TEST(CatmullClarkFilter, OpenMeshRefinesTheSameWhereverItLies) {
  auto low = RunFilter<vtkCatmullClarkFilter>(Grid(3, 0.0));
  auto high = RunFilter<vtkCatmullClarkFilter>(Grid(3, 100.0));
  ASSERT_EQ(low->GetNumberOfPoints(), high->GetNumberOfPoints());
  for (vtkIdType i = 0; i < low->GetNumberOfPoints(); ++i) {
    const auto a = Point(low, i), b = Point(high, i);
    EXPECT_NEAR(a[0], b[0], 1e-4);
    EXPECT_NEAR(a[1], b[1], 1e-4);
    EXPECT_NEAR(b[2] - a[2], 100.0, 1e-4);
    // A flat sheet stays flat.
    EXPECT_NEAR(b[2], 100.0, 1e-4);
  }
  // The corner (0, 0) has border neighbours (1, 0) and (0, 1).
  // Cell 0 = (0, 1, 5): face point, 3 edge points, then vertex 0.
  ExpectPoint(low, 4, {0.125, 0.125, 0}, 1e-7);
  // A border edge's point is its midpoint: edge (0, 1) of cell 0.
  ExpectPoint(low, 1, {0.5, 0, 0}, 1e-7);
}

TEST(CatmullClarkFilter, LevelsAndClassConventions) {
  vtkNew<vtkCatmullClarkFilter> filter;
  EXPECT_EQ(filter->GetNumberOfSubdivisions(), 1);
  EXPECT_STREQ(filter->GetClassName(), "vtkCatmullClarkFilter");
  EXPECT_TRUE(filter->IsA("vtkCatmullClarkFilter"));
  EXPECT_TRUE(filter->IsA("vtkPolyDataAlgorithm"));
  const vtkMTimeType before = filter->GetMTime();
  filter->SetNumberOfSubdivisions(1);
  EXPECT_EQ(filter->GetMTime(), before);
  filter->SetNumberOfSubdivisions(0);
  EXPECT_GT(filter->GetMTime(), before);
  filter->SetInputData(Octahedron());
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPoints(), 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfCells(), 0);
}

TEST(CatmullClarkFilter, CollectNeighborVertices) {
  auto octahedron = Octahedron();
  vtkIdList* ids = vtkCatmullClarkFilter::CollectNeighborVertices(octahedron, 4);
  std::set<vtkIdType> got;
  for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i) got.insert(ids->GetId(i));
  EXPECT_EQ(ids->GetNumberOfIds(), 4);
  EXPECT_EQ(got, (std::set<vtkIdType>{0, 1, 2, 3}));
  ids->Delete();
}

// ------------------------------------------------------------------- sqrt(3)

TEST(Sqrt3Filter, ClosedMeshesTripleTheirTriangles) {
  auto tet = RunFilter<vtkSQ3SubdivisionFilter>(Tetrahedron());
  EXPECT_EQ(tet->GetNumberOfPoints(), 8);
  EXPECT_EQ(tet->GetNumberOfPolys(), 12);
  EXPECT_TRUE(ClosedAndConsistent(tet));
  EXPECT_GT(SignedVolume6(tet), 0);
  // Two levels: 8 + 12 points, 36 triangles.
  auto twice = RunFilter<vtkSQ3SubdivisionFilter>(Tetrahedron(), 2);
  EXPECT_EQ(twice->GetNumberOfPoints(), 20);
  EXPECT_EQ(twice->GetNumberOfPolys(), 36);
  EXPECT_TRUE(ClosedAndConsistent(twice));
  auto zero = RunFilter<vtkSQ3SubdivisionFilter>(Tetrahedron(), 0);
  EXPECT_EQ(zero->GetNumberOfPoints(), 4);
  EXPECT_EQ(zero->GetNumberOfPolys(), 4);
}

TEST(Sqrt3Filter, OneTriangleBordersAndFacePointWeights) {
  auto out = RunFilter<vtkSQ3SubdivisionFilter>(Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
  ASSERT_EQ(out->GetNumberOfPoints(), 4);
  EXPECT_EQ(out->GetNumberOfPolys(), 3);
  // Border vertices: 1/8 of each border neighbour, 3/4 of themselves.
  ExpectPoint(out, 0, {0.125, 0.125, 0}, 1e-7);
  ExpectPoint(out, 1, {0.75, 0.125, 0}, 1e-7);
  ExpectPoint(out, 2, {0.125, 0.75, 0}, 1e-7);
  // The face point's weights are 0.33333, 0.33333, 0.33334.
  ExpectPoint(out, 3, {0.33333, 0.33334, 0}, 1e-7);
  // Border edges (2, 0), (0, 1), (1, 2) each give (a, b, F).
  vtkNew<vtkIdList> ids;
  out->GetCellPoints(0, ids);
  EXPECT_EQ(ids->GetId(0), 2);
  EXPECT_EQ(ids->GetId(1), 0);
  EXPECT_EQ(ids->GetId(2), 3);
}

TEST(Sqrt3Filter, LoopWeightsByValence) {
  // A hexagon fan (centre 0 of valence 6, interior) and the tetrahedron
  // (valence 3).
  std::vector<std::array<double, 3>> points{{0, 0, 0}};
  Cells fan;
  for (int k = 0; k < 6; ++k)
    points.push_back({std::cos(k * M_PI / 3), std::sin(k * M_PI / 3), 0});
  for (vtkIdType k = 0; k < 6; ++k) fan.push_back({0, 1 + k, 1 + (k + 1) % 6});
  struct Case {
    const char* name;
    vtkSmartPointer<vtkPolyData> mesh;
    int neighbours;
    double beta, own;
  };
  const Case cases[] = {{"valence 6", Mesh(points, fan), 6, 0.0625, 0.625},
                        {"valence 3", Tetrahedron(), 3, 0.1875, 0.4375}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vtkNew<vtkSQ3SubdivisionFilter> filter;
    vtkNew<vtkIdList> ids;
    std::vector<double> weights;
    filter->ComputeVertexStencil(0, c.mesh, ids, weights);
    ASSERT_EQ(ids->GetNumberOfIds(), c.neighbours + 1);
    ASSERT_EQ(weights.size(), size_t(c.neighbours + 1));
    for (int i = 0; i < c.neighbours; ++i) EXPECT_FLOAT_EQ(weights[i], c.beta);
    EXPECT_EQ(ids->GetId(c.neighbours), 0);
    EXPECT_FLOAT_EQ(weights.back(), c.own);
  }
}

TEST(Sqrt3Filter, StencilOfThreeHundredNeighbours) {
  // A closed cone: apex 0 over a ring of 300, capped by centre 301.
  const int n = 300;
  std::vector<std::array<double, 3>> points{{0, 0, 1}};
  for (int k = 0; k < n; ++k)
    points.push_back({std::cos(2 * M_PI * k / n), std::sin(2 * M_PI * k / n), 0});
  points.push_back({0, 0, 0});
  Cells cells;
  for (vtkIdType k = 0; k < n; ++k) {
    cells.push_back({0, 1 + k, 1 + (k + 1) % n});
    cells.push_back({n + 1, 1 + (k + 1) % n, 1 + k});
  }
  auto cone = Mesh(points, cells);
  auto out = RunFilter<vtkSQ3SubdivisionFilter>(cone);
  EXPECT_EQ(out->GetNumberOfPoints(), n + 2 + 2 * n);
  EXPECT_EQ(out->GetNumberOfPolys(), 3 * 2 * n);
  EXPECT_TRUE(ClosedAndConsistent(out));
  // The apex keeps 1 - 300 beta of itself on the axis.
  const auto apex = Point(out, 0);
  EXPECT_NEAR(apex[0], 0, 1e-6);
  EXPECT_NEAR(apex[1], 0, 1e-6);
  EXPECT_GT(apex[2], 0.3);
}

TEST(Sqrt3Filter, ColoursFollowAndQuadsAreDropped) {
  auto mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 0, 0}, {2, 1, 0}},
                   {{0, 1, 2}, {1, 4, 5, 3}});
  vtkNew<vtkFloatArray> colors;
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  for (float v : {0.0f, 0.5f, 1.0f, 0.2f, 0.3f, 0.4f}) colors->InsertNextTuple3(v, 1 - v, 0.25);
  mesh->GetPointData()->SetScalars(colors);
  auto out = RunFilter<vtkSQ3SubdivisionFilter>(mesh);
  // Only the triangle is refined; the quad's points stay (unused, in place).
  EXPECT_EQ(out->GetNumberOfPolys(), 3);
  ASSERT_EQ(out->GetNumberOfPoints(), 7);
  ExpectPoint(out, 4, {2, 0, 0}, 0);
  auto* c = vtkFloatArray::SafeDownCast(out->GetPointData()->GetArray("Colors"));
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->GetNumberOfTuples(), 7);
  // The relaxed vertices keep their colours; the face point mixes them.
  EXPECT_FLOAT_EQ(c->GetComponent(1, 0), 0.5f);
  EXPECT_NEAR(c->GetComponent(6, 0), 0.33333 * 0 + 0.33333 * 0.5 + 0.33334 * 1.0, 1e-6);
  EXPECT_NEAR(c->GetComponent(6, 2), 0.25, 1e-6);
}

TEST(Sqrt3Filter, UnusedPointStaysAfterAWarning) {
  auto mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 6, 7}}, {{0, 1, 2}});
  vtkNew<vtkSQ3SubdivisionFilter> filter;
  int warnings = 0;
  vtkNew<vtkCallbackCommand> count;
  count->SetClientData(&warnings);
  count->SetCallback([](vtkObject*, unsigned long, void* data, void*) { ++*static_cast<int*>(data); });
  filter->AddObserver(vtkCommand::WarningEvent, count);
  filter->SetInputData(mesh);
  filter->Update();
  EXPECT_EQ(warnings, 1);
  ExpectPoint(filter->GetOutput(), 3, {5, 6, 7}, 0);
  EXPECT_EQ(filter->GetOutput()->GetNumberOfPolys(), 3);
}

TEST(Sqrt3Filter, ClassConventions) {
  vtkNew<vtkSQ3SubdivisionFilter> filter;
  EXPECT_EQ(filter->GetNumberOfSubdivisions(), 1);
  EXPECT_STREQ(filter->GetClassName(), "vtkSQ3SubdivisionFilter");
  EXPECT_TRUE(filter->IsA("vtkPolyDataAlgorithm"));
  std::ostringstream os;
  filter->Print(os);
  EXPECT_NE(os.str().find("Number of subdivisions: 1"), std::string::npos);
}

}  // namespace
