// The program's own subdivision filters beside CGAL's on CGAL's sample
// meshes: Catmull-Clark (whose border rules are the same: edge midpoints,
// 3/4 of a border vertex and 1/8 of its two border neighbours) and sqrt(3)
// with a mask that holds this program's weights (Loop's beta for the
// vertices, 0.33333/0.33333/0.33334 for the face points). Hole filling on
// the sample meshes with holes, beside the library's filter called directly
// and CGAL's triangulate_hole; quadric decimation beside Open3D's and
// MeshLab's, Taubin smoothing beside Open3D's.
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Subdivision_method_3/subdivision_masks_3.h>
#include <CGAL/Subdivision_method_3/subdivision_methods_3.h>
#include <CGAL/Surface_mesh.h>
#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFeatureEdges.h>
#include <vtkFillHolesFilter.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>
#ifdef SORVANE_HAVE_OPEN3D
#include <open3d/geometry/TriangleMesh.h>
#endif

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"
#include "reconstruction/decimation.h"
#include "reconstruction/library_smoothing.h"
#include "reconstruction/surface_gap.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using Kernel = CGAL::Simple_cartesian<double>;
using Mesh = CGAL::Surface_mesh<Kernel::Point_3>;

// Path of a sample under the directory the build passes in SORVANE_CGAL_MESHES.
std::string Sample(const std::string& name) { return std::string(SORVANE_CGAL_MESHES) + "/" + name; }

Mesh Read(const std::string& name) {
  Mesh mesh;
  std::ifstream in(Sample(name));
  // A missing or unreadable file fails the test through EXPECT and still yields an empty mesh.
  EXPECT_TRUE(in && CGAL::IO::read_OFF(in, mesh)) << name;
  return mesh;
}

// The same points and faces, in the same order.
vtkSmartPointer<vtkPolyData> ToPolyData(const Mesh& mesh) {
  // Vertex indices are used as point ids, which match insertion order only while the mesh holds no
  // removed vertices.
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

// Length of the bounding-box diagonal; gaps are divided by it so one tolerance fits meshes of any
// size.
double Diagonal(vtkPolyData* poly) {
  double b[6];
  poly->GetBounds(b);
  return std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                   (b[5] - b[4]) * (b[5] - b[4]));
}

// The largest distance from a point of ours to the nearest point of CGAL's.
double FarthestMiss(vtkPolyData* ours, const Mesh& theirs) {
  // Only vertices are compared: the locator finds the nearest reference point, not the nearest
  // spot on a face, so identical point sets give 0.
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

// Runs one of the program's filters once on the input.
template <typename Filter>
vtkSmartPointer<vtkPolyData> Ours(vtkPolyData* input) {
  vtkNew<Filter> filter;
  filter->SetInputData(input);
  filter->Update();
  auto out = vtkSmartPointer<vtkPolyData>::New();
  // ShallowCopy keeps the output alive after vtkNew releases the filter at return.
  out->ShallowCopy(filter->GetOutput());
  return out;
}

TEST(SubdivisionCrossCheck, CatmullClarkBesideCgal) {
  // The mesh with holes brings the border rules into play.
  for (const char* name : {"elephant.off", "elephant-with-holes.off"}) {
    SCOPED_TRACE(name);
    Mesh mesh = Read(name);
    auto input = ToPolyData(mesh);
    auto ours = Ours<vtkCatmullClarkFilter>(input);
    // CGAL subdivides mesh in place, so from here mesh is the refined one, while input keeps the
    // original for the diagonal.
    CGAL::Subdivision_method_3::CatmullClark_subdivision(
        mesh, CGAL::parameters::number_of_iterations(1));
    EXPECT_EQ(ours->GetNumberOfPoints(), vtkIdType(mesh.number_of_vertices()));
    EXPECT_EQ(ours->GetNumberOfPolys(), vtkIdType(mesh.number_of_faces()));
    // Relative to the original's diagonal: the gap must stay under 1e-6 of it.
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
  // The base mask gets the point map; mesh_ is kept for walking faces and neighbours.
  explicit ProgramSqrt3Mask(Mesh* mesh)
      : CGAL::Sqrt3_mask_3<Mesh>(mesh, get(CGAL::vertex_point, *mesh)), mesh_(mesh) {}
  // Expects triangles. The three weights go to the face's corners in CGAL's order and sum to 1;
  // corners at x = 0, 3, 6 give 0 + 0.99999 + 2.00004 = 3.00003.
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
  // Loop's beta is 3/16 = 0.1875 for three neighbours, else (5/8 - t²)/n with t = 3/8 +
  // cos(2π/n)/4, taken in single precision. For n = 6, t = 0.5 and beta = (0.625 - 0.25)/6 =
  // 0.0625.
  void vertex_node(Mesh::Vertex_index v, Kernel::Point_3& pt) {
    const int n = int(mesh_->degree(v));
    float beta = 0.1875f;
    if (n > 3) {
      const float t = 0.375f + 0.25f * std::cos(6.28318530717958f / float(n));
      beta = (0.625f - t * t) / float(n);
    }
    const auto& p = mesh_->point(v);
    // The vertex keeps 1 - n·beta and each of its n neighbours adds beta, so the weights sum to 1;
    // for n = 6 the vertex keeps 0.625.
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
  // Edge uses are counted both by direction and by sorted pair; the loop over sorted pairs then
  // classifies each edge.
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
    // Two consistently turned triangles run a shared edge once each way, so a direction used twice
    // means one is flipped: (0,1,2) with (1,0,3) passes, (0,1,2) with (0,1,3) counts.
    if (count == 2 && (directed[edge] == 2 || directed[{edge.second, edge.first}] == 2)) ++misturned;
  }
  return {border, misturned};
}

// Signed volume as the sum of a · (b × c) / 6 over the triangles, each a tetrahedron with the
// origin as apex; the sign follows the orientation, so the test takes its absolute value.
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

// The mesh's triangles (its faces' first three corners) as the model.
testing_support::MeshData ModelOf(const Mesh& mesh) {
  // Vertex indices serve as point ids, as in ToPolyData.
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
  return data;
}

using Corner = std::array<float, 3>;
using Edge = std::pair<Corner, Corner>;  // the smaller corner first

// Orders the corners lexicographically, so both directions of an edge give one key.
Edge EdgeOf(Corner a, Corner b) { return a < b ? Edge{a, b} : Edge{b, a}; }

// Half the length of the cross product of two edge vectors, computed in double.
double TriangleArea(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  const double u[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
  const double w[3] = {double(c.x) - a.x, double(c.y) - a.y, double(c.z) - a.z};
  double n[3];
  vtkMath::Cross(u, w, n);
  return 0.5 * vtkMath::Norm(n);
}

// The model's triangles and border edges by corner positions (the fill
// renumbers the points).
using Face = std::array<Corner, 3>;  // sorted
struct ModelFaces {
  std::set<Face> faces;
  std::set<Edge> border;
};
// Faces are keyed by corner positions, sorted so the key ignores the starting corner and the
// orientation; an edge used by only one triangle is a border edge.
ModelFaces Faces() {
  ModelFaces out;
  std::map<Edge, int> uses;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    Face f;
    for (int k = 0; k < 3; ++k) {
      const Vec3f p = MeshRecord.Positions[MeshRecord.Triangles[t].v[k]];
      f[std::size_t(k)] = {p.x, p.y, p.z};
    }
    for (int k = 0; k < 3; ++k) ++uses[EdgeOf(f[std::size_t(k)], f[std::size_t(k + 1) % 3])];
    std::sort(f.begin(), f.end());
    out.faces.insert(f);
  }
  for (const auto& [edge, count] : uses)
    if (count == 1) out.border.insert(edge);
  return out;
}

double FaceArea(const Face& f) {
  return TriangleArea({f[0][0], f[0][1], f[0][2]}, {f[1][0], f[1][1], f[1][2]},
                      {f[2][0], f[2][1], f[2][2]});
}

// CGAL's hole triangulation (the patch that minimises the largest dihedral
// angle, then the area) of every hole of the mesh: per hole its rim edges
// and the patch area, corners in single precision as the model holds them.
struct CgalHole {
  std::vector<Edge> rim;
  double area = 0;
};
// Takes the mesh by value: triangulate_hole adds faces, and the caller's mesh stays as read.
std::vector<CgalHole> CgalHoles(Mesh mesh) {
  std::vector<Mesh::Halfedge_index> starts;
  std::set<Mesh::Halfedge_index> seen;
  // Each cycle of border halfedges is one hole; marking its halfedges as seen keeps the cycle from
  // being started again at another of its edges.
  for (Mesh::Halfedge_index h : mesh.halfedges())
    if (mesh.is_border(h) && !seen.count(h)) {
      starts.push_back(h);
      for (Mesh::Halfedge_index g : CGAL::halfedges_around_face(h, mesh)) seen.insert(g);
    }
  auto corner = [&](Mesh::Vertex_index v) {
    const auto& p = mesh.point(v);
    return Corner{float(p.x()), float(p.y()), float(p.z())};
  };
  std::vector<CgalHole> holes;
  for (Mesh::Halfedge_index h : starts) {
    CgalHole hole;
    // The rim is recorded before filling, while h still walks the open hole.
    for (Mesh::Halfedge_index g : CGAL::halfedges_around_face(h, mesh))
      hole.rim.push_back(EdgeOf(corner(mesh.source(g)), corner(mesh.target(g))));
    std::vector<Mesh::Face_index> patch;
    // The exhaustive search: the Delaunay-restricted one trips on the
    // elephant's holes.
    CGAL::Polygon_mesh_processing::triangulate_hole(
        mesh, h, std::back_inserter(patch), CGAL::parameters::use_delaunay_triangulation(false));
    // Only the faces triangulate_hole added make up the patch area.
    for (Mesh::Face_index f : patch) {
      std::vector<Vec3f> p;
      for (Mesh::Vertex_index v : CGAL::vertices_around_face(mesh.halfedge(f), mesh)) {
        const Corner c = corner(v);
        p.push_back({c[0], c[1], c[2]});
      }
      hole.area += TriangleArea(p[0], p[1], p[2]);
    }
    holes.push_back(hole);
  }
  return holes;
}

TEST(HoleFillingCrossCheck, SampleMeshesBesideTheLibrary) {
  testing_support::ScopedScriptedDialogs dialogs;
  struct Case {
    const char* name;
    double size;
    int border_after;
    double volume;  // 0: not checked
  };
  // size is the hole-size bound handed to both fills; border_after is the border-edge count
  // expected after filling, and a negative value would skip that check.
  const Case cases[] = {
      {"cube-ouvert.off", 70, 0, 8.0},
      {"elephant-with-holes.off", 1e6, 281, 0},
      {"mech-holes-shark.off", 1e6, 12, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mesh mesh = Read(c.name);
    testing_support::LoadModel(ModelOf(mesh));
    // Border edges of the loaded model before filling.
    const int border_before = BorderAndMisturnedEdges().first;
    const ModelFaces before = Faces();

    // Clean with tolerance 0 merges only exactly coincident points before the library's fill; the
    // program's fill must end with this chain's point and triangle counts.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(ToPolyData(mesh));
    clean->SetTolerance(0);
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputConnection(clean->GetOutputPort());
    fill->SetHoleSize(c.size);
    fill->Update();

    // The program's fill on the loaded model, with the same size bound.
    FillMeshHoles(c.size);
    EXPECT_EQ(MeshRecord.VertexCount, fill->GetOutput()->GetNumberOfPoints());
    EXPECT_EQ(MeshRecord.TriangleCount, fill->GetOutput()->GetNumberOfPolys());
    const auto [border_after, misturned] = BorderAndMisturnedEdges();
    // Some border must have closed; with a count given, it must match exactly.
    EXPECT_LT(border_after, border_before);
    if (c.border_after >= 0) {
      EXPECT_EQ(border_after, c.border_after);
    }
    // No filled triangle may run a shared edge the same way as its neighbour.
    EXPECT_EQ(misturned, 0);
    if (c.volume > 0) {
      EXPECT_NEAR(std::fabs(ModelVolume()), c.volume, 1e-4);
    }
    std::printf("%s: border edges %d -> %d, none turned against its neighbours\n", c.name,
                border_before, border_after);
    EXPECT_TRUE(dialogs->MessageLog().empty());

    // Beside CGAL's triangulate_hole: each hole the fill closed (no rim
    // edge left on the border) gets a patch of triangles on its rim's
    // corners.
    const ModelFaces after = Faces();
    // low starts above any ratio and high at 0, so the first closed hole sets both.
    double ours = 0, theirs = 0, low = 1e9, high = 0;
    int closed = 0;
    for (const CgalHole& hole : CgalHoles(mesh)) {
      std::set<Corner> rim;
      bool open = false;
      for (const Edge& e : hole.rim) {
        rim.insert(e.first);
        rim.insert(e.second);
        // An edge of this rim still on the border means the fill left the hole open.
        open = open || after.border.count(e) > 0;
      }
      if (open) continue;
      ++closed;
      double patch = 0;
      // The patch is the new faces whose three corners all lie on this hole's rim; a new face
      // reaching a corner off the rim is not counted.
      for (const Face& f : after.faces)
        if (!before.faces.count(f) && rim.count(f[0]) && rim.count(f[1]) && rim.count(f[2]))
          patch += FaceArea(f);
      ours += patch;
      theirs += hole.area;
      // Per-hole ratio of our patch area to CGAL's.
      low = std::min(low, patch / hole.area);
      high = std::max(high, patch / hole.area);
    }
    // With no closed hole, low and high would keep their start values and both sums would be 0.
    ASSERT_GT(closed, 0);
    std::printf("%s: %d holes closed, patch area %.6g beside CGAL's %.6g (per hole %.3f to %.3f "
                "of CGAL's)\n",
                c.name, closed, ours, theirs, low, high);
    // CGAL's patch weighs dihedral angles before area, the library's is cut
    // from the rim polygon: single patches differ (up to 2.8x measured on
    // the elephant), their sum stays near (85%).
    EXPECT_GT(low, 0.3);
    EXPECT_LT(high, 2.0);
    EXPECT_GT(ours, 0.8 * theirs);
    EXPECT_LT(ours, 1.05 * theirs);
  }
  ResetSystem(true);
}

// Points and triangles are copied in order into poly data, with ids unchanged.
vtkSmartPointer<vtkPolyData> PolyDataOf(const testing_support::MeshData& data) {
  vtkNew<vtkPoints> points;
  for (const Vec3f& p : data.positions) points->InsertNextPoint(p.x, p.y, p.z);
  vtkNew<vtkCellArray> polys;
  for (const Triangle& t : data.triangles) {
    const vtkIdType ids[3] = {t.v[0], t.v[1], t.v[2]};
    polys->InsertNextCell(3, ids);
  }
  auto poly = vtkSmartPointer<vtkPolyData>::New();
  poly->SetPoints(points);
  poly->SetPolys(polys);
  return poly;
}

// The larger of the two one-sided distances between the vertices of each
// surface and the other surface.
double Hausdorff(vtkPolyData* a, vtkPolyData* b) {
  // Each GapToSurface measures one way; the larger of the two maxima makes the measure symmetric.
  return std::max(testing_support::GapToSurface(a, b).max, testing_support::GapToSurface(b, a).max);
}

#ifdef SORVANE_HAVE_OPEN3D
// An Open3D mesh with the same vertices and triangles in the same order.
open3d::geometry::TriangleMesh Open3DMesh(const testing_support::MeshData& data) {
  open3d::geometry::TriangleMesh mesh;
  for (const Vec3f& p : data.positions) mesh.vertices_.emplace_back(p.x, p.y, p.z);
  for (const Triangle& t : data.triangles) mesh.triangles_.emplace_back(t.v[0], t.v[1], t.v[2]);
  return mesh;
}

vtkSmartPointer<vtkPolyData> PolyDataOf(const open3d::geometry::TriangleMesh& mesh) {
  testing_support::MeshData data;
  for (const auto& p : mesh.vertices_) data.positions.push_back({float(p.x()), float(p.y()), float(p.z())});
  for (const auto& t : mesh.triangles_) data.triangles.push_back(Triangle(t[0], t[1], t[2]));
  return PolyDataOf(data);
}

// Quadric decimation at 70% (the dialog's default) beside Open3D's quadric
// simplification at the same triangle count: about as close to the
// original.
TEST(DecimationCrossCheck, QuadricStaysAsNearAsOpen3Ds) {
  testing_support::ScopedScriptedDialogs dialogs;
  for (const char* name : {"elephant.off", "bunny00.off"}) {
    SCOPED_TRACE(name);
    const testing_support::MeshData original = ModelOf(Read(name));
    testing_support::LoadModel(original);
    // The program's quadric decimation on the loaded model with default parameters.
    DecimateMesh(0, 0, 1, DecimationParameters{});
    const testing_support::MeshData ours = testing_support::CurrentModel();
    // Removing 70% leaves about 30%: for 1000 triangles the count must lie strictly between 250
    // and 350, by integer division.
    ASSERT_LT(ours.triangles.size(), original.triangles.size() * 35 / 100);
    ASSERT_GT(ours.triangles.size(), original.triangles.size() * 25 / 100);
    // Open3D is given our triangle count as its target, no error cap (infinity) and boundary
    // weight 1.
    const auto theirs = Open3DMesh(original).SimplifyQuadricDecimation(
        int(ours.triangles.size()), std::numeric_limits<double>::infinity(), 1.0);
    auto reference = PolyDataOf(original);
    const double diagonal = Diagonal(reference);
    // Both gaps are measured to the original and divided by its diagonal, so they compare
    // directly.
    const double ours_gap = Hausdorff(PolyDataOf(ours), reference) / diagonal;
    const double their_gap = Hausdorff(PolyDataOf(*theirs), reference) / diagonal;
    std::printf("%s: %zu of %zu triangles; Hausdorff %.4f, Open3D's (%zu triangles) %.4f of the "
                "diagonal\n",
                name, ours.triangles.size(), original.triangles.size(), ours_gap,
                theirs->triangles_.size(), their_gap);
    // Ours may be at most 1.5 times as far from the original as Open3D's.
    EXPECT_LE(ours_gap, 1.5 * their_gap);
    EXPECT_TRUE(dialogs->MessageLog().empty());
  }
  ResetSystem(true);
}

// Taubin smoothing with the dialog's values (20 steps, pass band 0.01) on a
// noisy sphere beside Open3D's Taubin filter of 20 steps: the radius error
// cut at least as far, the volume kept.
TEST(SmoothingCrossCheck, TaubinDenoisesAtLeastAsFarAsOpen3Ds) {
  testing_support::ScopedScriptedDialogs dialogs;
  const testing_support::MeshData sphere = testing_support::NoisySphere();
  // Root mean square of each vertex's distance from the origin minus 50, the radius this measure
  // takes for the sphere.
  const auto rms = [](const std::vector<Eigen::Vector3d>& points) {
    double sum = 0;
    for (const auto& p : points) sum += (p.norm() - 50) * (p.norm() - 50);
    return std::sqrt(sum / double(points.size()));
  };
  const open3d::geometry::TriangleMesh noisy = Open3DMesh(sphere);
  const double before = rms(noisy.vertices_);
  // Open3D's filter runs on a separate copy of the same noisy mesh.
  const auto theirs = noisy.FilterSmoothTaubin(20);

  testing_support::LoadModel(sphere);
  VtkSmoothingParameters p;
  p.iterations = 20;
  p.factor = 0.01;
  SmoothMeshVtk(false, p);
  const open3d::geometry::TriangleMesh ours = Open3DMesh(testing_support::CurrentModel());
  std::printf("RMS radius error %.4f: ours %.4f, Open3D's %.4f\n", before, rms(ours.vertices_),
              rms(theirs->vertices_));
  // Ours must end no farther from radius 50 than Open3D's.
  EXPECT_LE(rms(ours.vertices_), rms(theirs->vertices_));
  // The volume may change by at most 1%.
  EXPECT_NEAR(ours.GetVolume() / noisy.GetVolume(), 1.0, 0.01);
  EXPECT_TRUE(dialogs->MessageLog().empty());
  ResetSystem(true);
}
#endif

// A scratch folder, removed with what it holds.
struct ScratchFolder {
  std::string dir;
  ScratchFolder() {
    char pattern[] = "/tmp/sorvane-decimation-check-XXXXXX";
    // mkdtemp replaces XXXXXX with a unique suffix and creates the folder; on failure dir stays
    // empty, which the test asserts against and the destructor skips.
    if (mkdtemp(pattern)) dir = pattern;
  }
  ~ScratchFolder() {
    // Removes the folder and everything in it.
    if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
  }
};

// The whole file as one string; a file that cannot be opened gives an empty string.
std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Quadric decimation at 70% beside MeshLab's "Quadric Edge Collapse
// Decimation" (its defaults: optimal placement, no boundary or normal
// preservation) at the face count ours leaves: at most 1.5 times as far from
// the original. meshlabserver needs an OpenGL context even without a window,
// hence the virtual display; both files go through one of them.
TEST(DecimationCrossCheck, QuadricStaysAsNearAsMeshLabs) {
  // command -v finds each tool on the PATH; the test is skipped when either is missing.
  if (std::system("command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null") != 0)
    GTEST_SKIP() << "meshlabserver or xvfb-run is not installed";
  ScratchFolder scratch;
  ASSERT_FALSE(scratch.dir.empty());
  testing_support::ScopedScriptedDialogs dialogs;
  struct Case {
    const char* name;
    testing_support::MeshData original, ours;
  };
  std::vector<Case> cases;
  std::string runs;
  for (const char* name : {"elephant.off", "bunny00.off"}) {
    // ours is filled in after the program's decimation below.
    Case c{name, ModelOf(Read(name)), {}};
    testing_support::LoadModel(c.original);
    DecimateMesh(0, 0, 1, DecimationParameters{});
    c.ours = testing_support::CurrentModel();
    ASSERT_LT(c.ours.triangles.size(), c.original.triangles.size() * 35 / 100) << name;
    ASSERT_GT(c.ours.triangles.size(), c.original.triangles.size() * 25 / 100) << name;
    EXPECT_TRUE(dialogs->MessageLog().empty());

    // k numbers this case's files: in0.off, quadric0.mlx and out0.ply for the first mesh.
    const std::string k = std::to_string(cases.size());
    std::ofstream off(scratch.dir + "/in" + k + ".off");
    // Nine significant digits write each float so that it reads back as the same value.
    off.precision(9);
    off << "OFF\n" << c.original.positions.size() << " " << c.original.triangles.size() << " 0\n";
    for (const Vec3f& p : c.original.positions) off << p.x << " " << p.y << " " << p.z << "\n";
    for (const Triangle& t : c.original.triangles)
      off << "3 " << t.v[0] << " " << t.v[1] << " " << t.v[2] << "\n";
    // TargetFaceNum is our triangle count and TargetPerc is 0, so MeshLab aims at the same size as
    // ours.
    std::ofstream(scratch.dir + "/quadric" + k + ".mlx")
        << "<!DOCTYPE FilterScript>\n<FilterScript>\n"
           " <filter name=\"Simplification: Quadric Edge Collapse Decimation\">\n"
           "  <Param type=\"RichInt\" value=\""
        << c.ours.triangles.size()
        << "\" name=\"TargetFaceNum\"/>\n"
           "  <Param type=\"RichFloat\" value=\"0\" name=\"TargetPerc\"/>\n"
           "  <Param type=\"RichFloat\" value=\"0.3\" name=\"QualityThr\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"PreserveBoundary\"/>\n"
           "  <Param type=\"RichFloat\" value=\"1\" name=\"BoundaryWeight\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"PreserveNormal\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"PreserveTopology\"/>\n"
           "  <Param type=\"RichBool\" value=\"true\" name=\"OptimalPlacement\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"PlanarQuadric\"/>\n"
           "  <Param type=\"RichFloat\" value=\"0.001\" name=\"PlanarWeight\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"QualityWeight\"/>\n"
           "  <Param type=\"RichBool\" value=\"true\" name=\"AutoClean\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"Selected\"/>\n"
           " </filter>\n</FilterScript>\n";
    // Runs are joined with &&, so a failed run stops the rest; the "true" appended to the command
    // closes the final &&.
    runs += "meshlabserver -i in" + k + ".off -o out" + k + ".ply -s quadric" + k + ".mlx && ";
    cases.push_back(std::move(c));
  }
  // The model is cleared before the external runs, which need only the files.
  ResetSystem(true);

  // One xvfb-run serves both runs. -a picks a free display, XDG_RUNTIME_DIR points into the
  // scratch folder, and all output goes to meshlab.log, which is shown when the command fails.
  const std::string command = "cd '" + scratch.dir + "' && XDG_RUNTIME_DIR='" + scratch.dir +
                              "' xvfb-run -a -s '-screen 0 640x480x24' sh -c '" + runs +
                              "true' >meshlab.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command << "\n"
                                             << FileText(scratch.dir + "/meshlab.log");
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(c.name);
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName((scratch.dir + "/out" + std::to_string(k) + ".ply").c_str());
    reader->Update();
    vtkPolyData* theirs = reader->GetOutput();
    // MeshLab stops at the target or one face short of it.
    ASSERT_NEAR(double(theirs->GetNumberOfPolys()), double(c.ours.triangles.size()), 2.0);
    auto reference = PolyDataOf(c.original);
    const double diagonal = Diagonal(reference);
    const double ours_gap = Hausdorff(PolyDataOf(c.ours), reference) / diagonal;
    const double their_gap = Hausdorff(theirs, reference) / diagonal;
    std::printf(
        "%s: %zu of %zu triangles; Hausdorff %.4f, MeshLab's (%lld triangles) %.4f of the "
        "diagonal\n",
        c.name, c.ours.triangles.size(), c.original.triangles.size(), ours_gap,
        static_cast<long long>(theirs->GetNumberOfPolys()), their_gap);
    // The same rule as with Open3D: ours may be at most 1.5 times MeshLab's gap.
    EXPECT_LE(ours_gap, 1.5 * their_gap);
  }
}

}  // namespace
