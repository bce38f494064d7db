// The pass after greedy projection against the library's normals and clean
// filters it stands in for: the same points, triangles and colours on
// meshes with scrambled windings, several components, ties in x, non-manifold
// edges and unused points, and the meshes it hands to the filters.
#include "reconstruction/greedy_surface_pass.h"

#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

namespace {

// Cells are id lists of any length, so quads and cells with repeated ids can be built as well as
// triangles.
struct Mesh {
  std::vector<float> xyz;                 // 3 per point
  std::vector<std::vector<vtkIdType>> cells;
};

// Points are stored as floats. Each point gets a colour from (i mod 7, i mod 11, i mod 13), which
// repeats only every 1001 points, and a normal (0, 0, 1).
vtkSmartPointer<vtkPolyData> ToPolyData(const Mesh& m) {
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  const vtkIdType n = vtkIdType(m.xyz.size() / 3);
  for (vtkIdType i = 0; i < n; ++i) points->InsertNextPoint(&m.xyz[std::size_t(3 * i)]);
  poly->SetPoints(points);
  vtkNew<vtkCellArray> polys;
  for (const auto& c : m.cells) polys->InsertNextCell(vtkIdType(c.size()), c.data());
  poly->SetPolys(polys);
  // Colours that tell the points apart, and normals the pass must replace.
  vtkNew<vtkFloatArray> colors;
  colors->SetName("Colors");
  colors->SetNumberOfComponents(3);
  vtkNew<vtkFloatArray> normals;
  normals->SetNumberOfComponents(3);
  for (vtkIdType i = 0; i < n; ++i) {
    colors->InsertNextTuple3(double(i % 7) / 7, double(i % 11) / 11, double(i % 13) / 13);
    normals->InsertNextTuple3(0, 0, 1);
  }
  // Colors becomes the active scalars; ExpectSame checks that the fast pass keeps it so.
  poly->GetPointData()->SetScalars(colors);
  poly->GetPointData()->SetNormals(normals);
  return poly;
}

// Every cell is read in order whatever its type, so verts or lines in an output show up as cells
// too.
Mesh FromPolyData(vtkPolyData* poly) {
  Mesh m;
  for (vtkIdType i = 0; i < poly->GetNumberOfPoints(); ++i) {
    double p[3];
    poly->GetPoint(i, p);
    m.xyz.insert(m.xyz.end(), {float(p[0]), float(p[1]), float(p[2])});
  }
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < poly->GetNumberOfCells(); ++c) {
    poly->GetCellPoints(c, ids);
    m.cells.emplace_back(ids->begin(), ids->end());
  }
  return m;
}

Mesh Sphere(double radius, double x, int resolution) {
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(radius);
  sphere->SetCenter(x, 0.25 * x, 0);
  sphere->SetThetaResolution(resolution);
  sphere->SetPhiResolution(resolution);
  sphere->Update();
  return FromPolyData(sphere->GetOutput());
}

// About a third of the triangles reversed, and `extra` unused points at the
// front and the back, so that the used points move.
Mesh Scrambled(Mesh m, unsigned seed, int extra = 5) {
  // Each cell has a one-in-three chance of swapping its first and last ids, which reverses its
  // winding; the seed fixes which cells.
  std::mt19937 random(seed);
  for (auto& c : m.cells)
    if (random() % 3 == 0) std::swap(c.front(), c.back());
  std::uniform_real_distribution<float> far(100, 200);
  Mesh out;
  // Unused points with coordinates from 100 to 200 go before the mesh (z = 0) and after it (y =
  // 0), so every used id shifts by extra.
  for (int i = 0; i < extra; ++i) out.xyz.insert(out.xyz.end(), {far(random), far(random), 0});
  out.xyz.insert(out.xyz.end(), m.xyz.begin(), m.xyz.end());
  for (int i = 0; i < extra; ++i) out.xyz.insert(out.xyz.end(), {far(random), 0, far(random)});
  for (auto c : m.cells) {
    // Cell ids shift by the number of points placed in front.
    for (auto& id : c) id += extra;
    out.cells.push_back(c);
  }
  return out;
}

Mesh Joined(const Mesh& a, const Mesh& b) {
  Mesh out = a;
  // b's ids shift by a's point count.
  const vtkIdType base = vtkIdType(a.xyz.size() / 3);
  out.xyz.insert(out.xyz.end(), b.xyz.begin(), b.xyz.end());
  for (auto c : b.cells) {
    for (auto& id : c) id += base;
    out.cells.push_back(c);
  }
  return out;
}

// A sloped sheet on integer x: whole columns of points tie in x.
Mesh Sheet(int nx, int ny) {
  Mesh m;
  // Point (i, j) is id j * nx + i with x = i, so each column of ny points shares one x value; each
  // grid square becomes two triangles.
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i)
      m.xyz.insert(m.xyz.end(), {float(i), float(j) * 0.7f, 0.3f * float(i) + 0.1f * float(j)});
  for (int j = 0; j + 1 < ny; ++j)
    for (int i = 0; i + 1 < nx; ++i) {
      const vtkIdType a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
      m.cells.push_back({a, b, d});
      m.cells.push_back({a, d, c});
    }
  return m;
}

// Three triangles on one edge, plus a fan with a flipped blade.
Mesh NonManifold() {
  // Cells (0, 1, 2), (1, 0, 3) and (0, 1, 4) all use edge 0-1; cells 3 and 4 share edge 2-5.
  Mesh m;
  m.xyz = {0, 0, 0, 0, 0, 1, 1, 0, 0.5f, -1, 0.2f, 0.5f, 0.1f, 1, 0.5f, 2, 1, 0, 2, -1, 0.3f};
  m.cells = {{0, 1, 2}, {1, 0, 3}, {0, 1, 4}, {2, 1, 5}, {5, 6, 2}};
  return m;
}

// The two outputs must match in counts, in point coordinates and cell ids in order, and in every
// colour component exactly.
void ExpectSame(vtkPolyData* fast, vtkPolyData* filters) {
  ASSERT_EQ(fast->GetNumberOfPoints(), filters->GetNumberOfPoints());
  ASSERT_EQ(fast->GetNumberOfPolys(), filters->GetNumberOfPolys());
  EXPECT_EQ(fast->GetNumberOfLines(), filters->GetNumberOfLines());
  EXPECT_EQ(fast->GetNumberOfVerts(), filters->GetNumberOfVerts());
  const Mesh a = FromPolyData(fast), b = FromPolyData(filters);
  EXPECT_EQ(a.xyz, b.xyz);
  EXPECT_EQ(a.cells, b.cells);
  vtkDataArray* ca = fast->GetPointData()->GetArray("Colors");
  vtkDataArray* cb = filters->GetPointData()->GetArray("Colors");
  ASSERT_TRUE(ca && cb);
  for (vtkIdType i = 0; i < ca->GetNumberOfTuples(); ++i)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(ca->GetComponent(i, k), cb->GetComponent(i, k)) << i;
  // The fast pass's scalars must be the very Colors array, not some other array.
  EXPECT_EQ(fast->GetPointData()->GetScalars(), ca) << "colours stay the scalars";
}

TEST(GreedySurfacePass, SameAsTheLibraryFilters) {
  // A copy of point 0 is appended, and a triangle uses it with points 1 and 2, so the mesh has a
  // coincident pair.
  Mesh duplicate = Sphere(1, 0, 12);
  duplicate.xyz.insert(duplicate.xyz.end(), duplicate.xyz.begin(), duplicate.xyz.begin() + 3);
  duplicate.cells.push_back({vtkIdType(duplicate.xyz.size() / 3 - 1), 1, 2});
  Mesh quad = Sheet(4, 4);
  // A four-id cell among the triangles.
  quad.cells.push_back({0, 1, 5, 4});
  Mesh repeated = Sheet(4, 4);
  // A cell that names point 1 twice.
  repeated.cells.push_back({0, 1, 1});
  // The sheet case passes extra = 0: with no unused points, only the ties in x are under test.
  const std::vector<std::pair<std::string, Mesh>> cases = {
      {"scrambled sphere", Scrambled(Sphere(10, 0, 40), 1)},
      {"two spheres, one inside out",
       Joined(Scrambled(Sphere(5, 0, 20), 2), [] {
         Mesh m = Sphere(3, 20, 16);
         // Swapping the first and third ids reverses every cell of the small sphere, turning it
         // inside out.
         for (auto& c : m.cells) std::swap(c[0], c[2]);
         return m;
       }())},
      {"sheet with ties in x", Scrambled(Sheet(30, 20), 3, 0)},
      {"non-manifold edge", NonManifold()},
      {"coincident points (filters)", duplicate},
      {"a quad (filters)", quad},
      {"a repeated corner (filters)", repeated},
  };
  for (const auto& [name, mesh] : cases) {
    SCOPED_TRACE(name);
    const auto raw = ToPolyData(mesh);
    const vtkIdType before = raw->GetNumberOfPolys();
    // raw goes to both passes; the poly count check afterwards shows that neither changes its
    // input.
    ExpectSame(OrientAndCleanGreedySurface(raw), OrientAndCleanWithFilters(raw));
    EXPECT_EQ(raw->GetNumberOfPolys(), before) << "input kept";
  }
}

}  // namespace
