// The program's own subdivision filters beside CGAL's on CGAL's sample
// meshes: Catmull-Clark (whose border rules are the same: edge midpoints,
// 3/4 of a border vertex and 1/8 of its two border neighbours) and sqrt(3)
// with a mask that holds this program's weights (Loop's beta for the
// vertices, 0.33333/0.33333/0.33334 for the face points). And hole filling
// on the sample meshes with holes, beside the library's filter called
// directly.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include <CGAL/Simple_cartesian.h>
#include <CGAL/Subdivision_method_3/subdivision_masks_3.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkFillHolesFilter.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkMath.h>
#include <vtkStaticPointLocator.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"
#include "reconstruction/library_smoothing.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

std::string Sample(const std::string& name) { return std::string(SORVANE_CGAL_MESHES) + "/" + name; }

Mesh Read(const std::string& name) {
  Mesh mesh;
  std::ifstream in(Sample(name));
  EXPECT_TRUE(in && CGAL::IO::read_OFF(in, mesh)) << name;
  return mesh;
}

// The same points and faces, in the same order.
vtkSmartPointer<vtkPolyData> ToPolyData(const Mesh& mesh) {
  vtkNew<vtkPoints> points;
  for (Mesh::Vertex_index v : mesh.vertices()) {
    const auto& p = mesh.point(v);
    points->InsertNextPoint(p.x(), p.y(), p.z());
  }
  vtkNew<vtkCellArray> polys;
  for (Mesh::Face_index f : mesh.faces()) {
    std::vector<vtkIdType> ids;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
      ids.push_back(vtkIdType(v));
    polys->InsertNextCell(vtkIdType(ids.size()), ids.data());
  }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

double Diagonal(vtkPolyData* poly) {
  double b[6];
  poly->GetBounds(b);
  return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                   (b[5] - b[4]) * (b[5] - b[4]));
}

// The largest distance from a point of ours to the nearest point of CGAL's.
double FarthestMiss(vtkPolyData* ours, const Mesh& theirs) {
  auto reference = ToPolyData(theirs);
  vtkNew<vtkStaticPointLocator> locator;
  locator->SetDataSet(reference);
  locator->BuildLocator();
  double worst = 0;
  for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
    double x[3], y[3];
    ours->GetPoint(i, x);
    reference->GetPoint(locator->FindClosestPoint(x), y);
    worst = std::max(worst, std::sqrt(vtkMath::Distance2BetweenPoints(x, y)));
  }
  return worst;
}

template <typename Filter>
vtkSmartPointer<vtkPolyData> Ours(vtkPolyData* input) {
  vtkNew<Filter> filter;
  filter->SetInputData(input);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  out->ShallowCopy(filter->GetOutput());
  return out;
}

TEST(SubdivisionCrossCheck, CatmullClarkBesideCgal) {
  for (const char* name : {"elephant.off", "elephant-with-holes.off"}) {
    SCOPED_TRACE(name);
    Mesh mesh = Read(name);
    auto input = ToPolyData(mesh);
    auto ours = Ours<vtkCatmullClarkFilter>(input);
    CGAL::Subdivision_method_3::CatmullClark_subdivision(
        mesh, CGAL::parameters::number_of_iterations(1));
    EXPECT_EQ(ours->GetNumberOfPoints(), vtkIdType(mesh.number_of_vertices()));
    EXPECT_EQ(ours->GetNumberOfPolys(), vtkIdType(mesh.number_of_faces()));
    const double miss = FarthestMiss(ours, mesh) / Diagonal(input);
    EXPECT_LT(miss, 1e-6);
    // And the other way round: every CGAL point is one of ours.
    auto theirs = ToPolyData(mesh);
    Mesh ours_mesh;
    for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
      double x[3];
      ours->GetPoint(i, x);
      ours_mesh.add_vertex(Kernel::Point_3(x[0], x[1], x[2]));
    }
    EXPECT_LT(FarthestMiss(theirs, ours_mesh) / Diagonal(input), 1e-6);
    std::printf("%s: Catmull-Clark beside CGAL, farthest point %.2g of the diagonal\n", name, miss);
  }
}

// CGAL's sqrt(3) with this program's weights.
class ProgramSqrt3Mask : public CGAL::Sqrt3_mask_3<Mesh> {
 public:
  explicit ProgramSqrt3Mask(Mesh* mesh)
      : CGAL::Sqrt3_mask_3<Mesh>(mesh, get(CGAL::vertex_point, *mesh)), mesh_(mesh) {}
  void face_node(Mesh::Face_index f, Kernel::Point_3& pt) {
    static const double w[3] = {0.33333, 0.33333, 0.33334};
    double s[3] = {0, 0, 0};
    int k = 0;
    for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh_->halfedge(f), *mesh_)) {
      const auto& p = mesh_->point(v);
      s[0] += w[k] * p.x();
      s[1] += w[k] * p.y();
      s[2] += w[k] * p.z();
      ++k;
    }
    pt = Kernel::Point_3(s[0], s[1], s[2]);
  }
  void vertex_node(Mesh::Vertex_index v, Kernel::Point_3& pt) {
    const int n = int(mesh_->degree(v));
    float beta = 0.1875f;
    if (n > 3) {
      const float t = 0.375f + 0.25f * std::cos(6.28318530717958f / float(n));
      beta = (0.625f - t * t) / float(n);
    }
    const auto& p = mesh_->point(v);
    const double own = 1.0 - double(n) * double(beta);
    double s[3] = {own * p.x(), own * p.y(), own * p.z()};
    for (Mesh::Vertex_index u : CGAL::vertices_around_target(mesh_->halfedge(v), *mesh_)) {
      const auto& q = mesh_->point(u);
      s[0] += beta * q.x();
      s[1] += beta * q.y();
      s[2] += beta * q.z();
    }
    pt = Kernel::Point_3(s[0], s[1], s[2]);
  }

 private:
  Mesh* mesh_;
};

TEST(SubdivisionCrossCheck, Sqrt3BesideCgalWithTheProgramsWeights) {
  Mesh mesh = Read("elephant.off");
  auto input = ToPolyData(mesh);
  auto ours = Ours<vtkSQ3SubdivisionFilter>(input);
  CGAL::Subdivision_method_3::Sqrt3(mesh, ProgramSqrt3Mask(&mesh),
                                    CGAL::parameters::number_of_iterations(1));
  EXPECT_EQ(ours->GetNumberOfPoints(), vtkIdType(mesh.number_of_vertices()));
  EXPECT_EQ(ours->GetNumberOfPolys(), vtkIdType(mesh.number_of_faces()));
  const double miss = FarthestMiss(ours, mesh) / Diagonal(input);
  EXPECT_LT(miss, 1e-6);
  std::printf("elephant.off: sqrt(3) beside CGAL, farthest point %.2g of the diagonal\n", miss);
}

// Edges used by one triangle, and edges of two triangles that both run it
// the same way (one turned against the other). The few edges the filler
// leaves with three triangles can turn no way right and are not counted.
std::pair<int, int> BorderAndMisturnedEdges() {
  std::map<std::pair<int32_t, int32_t>, int> directed, undirected;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int k = 0; k < 3; ++k) {
      const int32_t a = MeshRecord.Triangles[t].v[k], b = MeshRecord.Triangles[t].v[(k + 1) % 3];
      ++directed[{a, b}];
      ++undirected[{std::min(a, b), std::max(a, b)}];
    }
  int border = 0, misturned = 0;
  for (const auto& [edge, count] : undirected) {
    border += count == 1 ? 1 : 0;
    if (count == 2 && (directed[edge] == 2 || directed[{edge.second, edge.first}] == 2)) ++misturned;
  }
  return {border, misturned};
}

double ModelVolume() {
  double sum = 0;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Vec3f a = MeshRecord.Positions[MeshRecord.Triangles[t].v[0]];
    const Vec3f b = MeshRecord.Positions[MeshRecord.Triangles[t].v[1]];
    const Vec3f c = MeshRecord.Positions[MeshRecord.Triangles[t].v[2]];
    sum += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
           double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
           double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return sum / 6.0;
}

TEST(HoleFillingCrossCheck, SampleMeshesBesideTheLibrary) {
  testing_support::ScopedScriptedDialogs dialogs;
  struct Case {
    const char* name;
    double size;
    int border_after;
    double volume;  // 0: not checked
  };
  const Case cases[] = {
      {"cube-ouvert.off", 70, 0, 8.0},
      {"elephant-with-holes.off", 1e6, 281, 0},
      {"mech-holes-shark.off", 1e6, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = Read(c.name);
    testing_support::MeshData data;
    for (Mesh::Vertex_index v : mesh.vertices()) {
      const auto& p = mesh.point(v);
      data.positions.push_back({float(p.x()), float(p.y()), float(p.z())});
    }
    for (Mesh::Face_index f : mesh.faces()) {
      Triangle t;
      int k = 0;
      for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh))
        if (k < 3) t.v[k++] = int32_t(v);
      data.triangles.push_back(t);
    }
    testing_support::LoadModel(data);
    const int border_before = BorderAndMisturnedEdges().first;

    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(ToPolyData(mesh));
    clean->SetTolerance(0);
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputConnection(clean->GetOutputPort());
    fill->SetHoleSize(c.size);
    fill->Update();

    FillMeshHoles(c.size);
    EXPECT_EQ(MeshRecord.VertexCount, fill->GetOutput()->GetNumberOfPoints());
    EXPECT_EQ(MeshRecord.TriangleCount, fill->GetOutput()->GetNumberOfPolys());
    const auto [border_after, misturned] = BorderAndMisturnedEdges();
    EXPECT_LT(border_after, border_before);
    if (c.border_after >= 0) EXPECT_EQ(border_after, c.border_after);
    EXPECT_EQ(misturned, 0);
    if (c.volume > 0) EXPECT_NEAR(std::fabs(ModelVolume()), c.volume, 1e-4);
    std::printf("%s: border edges %d -> %d, none turned against its neighbours\n", c.name,
                border_before, border_after);
    EXPECT_TRUE(dialogs->MessageLog().empty());
  }
  ResetSystem(true);
}

}  // namespace
