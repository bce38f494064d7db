// The winding fix and the four-way subdivisions beside VTK and Open3D:
// CGAL's shuffled meshes (inconsistent windings) against vtkPolyDataNormals
// with consistency on and Open3D's OrientTriangles, the border segments
// against vtkFeatureEdges after every fix, and Loop (Modified) and Butterfly
// (Modified) on a closed valence-6 torus against vtkLoopSubdivisionFilter,
// vtkButterflySubdivisionFilter and Open3D's SubdivideLoop.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <vtkButterflySubdivisionFilter.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkCellData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "processing/subdivision.h"
#include "processing/triangle_winding.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"
#include "winding_fixtures.h"

#ifdef SORVANE_HAVE_OPEN3D
#include <open3d/geometry/TriangleMesh.h>
#endif

namespace fs = std::filesystem;

namespace {

using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::MeshData;

// SetUpTestSuite extracts three shuffled OFF meshes from this archive; when it is absent, each
// WindingCrossCheck test skips in SetUp.
const char* const kCgalData = "/usr/share/doc/libcgal-dev/data.tar.gz";

// A plain OFF reader for the test files (triangles only, '#' comments).
MeshData ReadOff(const std::string& path) {
  // Comments are stripped line by line first, so the stream reads below see only numbers; a line
  // without '#' gives npos and substr keeps the whole line.
  std::ifstream in(path);
  std::stringstream clean;
  std::string line;
  while (std::getline(in, line)) clean << line.substr(0, line.find('#')) << '\n';
  std::string magic;
  int nv = 0, nf = 0, ne = 0;
  // The header holds the magic word, then the vertex, face and edge counts; the edge count is read
  // and not used.
  clean >> magic >> nv >> nf >> ne;
  MeshData m;
  for (int i = 0; i < nv; ++i) {
    float x, y, z;
    clean >> x >> y >> z;
    m.positions.push_back({x, y, z});
  }
  for (int i = 0; i < nf; ++i) {
    int k, a, b, c;
    clean >> k >> a >> b >> c;
    // Only faces declared with 3 vertices become triangles.
    if (k == 3) m.triangles.push_back({a, b, c});
  }
  return m;
}

// Cells are inserted in triangle order with point ids equal to the model's vertex indices, so VTK
// cell t corresponds to triangle t.
vtkNew<vtkPolyData> ToPolyData(const MeshData& m) {
  vtkNew<vtkPolyData> pd;
  vtkNew<vtkPoints> points;
  for (const Vec3f& p : m.positions) points->InsertNextPoint(p.x, p.y, p.z);
  vtkNew<vtkCellArray> polys;
  for (const Triangle& t : m.triangles) {
    const vtkIdType ids[3] = {t[0], t[1], t[2]};
    polys->InsertNextCell(3, ids);
  }
  pd->SetPoints(points);
  pd->SetPolys(polys);
  return pd;
}

using Segment = std::array<float, 6>;

// Orders the two endpoints by (x, y, z) so that an edge read in either direction gives the same
// six floats; e.g. (1,0,0)-(0,5,0) becomes (0,5,0,1,0,0).
Segment Ordered(const Vec3f& a, const Vec3f& b) {
  Segment s = {a.x, a.y, a.z, b.x, b.y, b.z};
  if (std::make_tuple(b.x, b.y, b.z) < std::make_tuple(a.x, a.y, a.z)) s = {b.x, b.y, b.z, a.x, a.y, a.z};
  return s;
}

// Reads the model's border table, two endpoints per border edge, and sorts the segments so the
// list can be compared with VTK's by plain equality.
std::vector<Segment> ModelBorderSegments() {
  std::vector<Segment> s;
  for (int32_t e = 0; e < MeshRecord.BorderEdgeCount; ++e)
    s.push_back(Ordered(MeshRecord.BorderEdgeSegments[2 * e], MeshRecord.BorderEdgeSegments[2 * e + 1]));
  std::sort(s.begin(), s.end());
  return s;
}

// Keeps only boundary edges (edges used by one polygon) and turns each output line into an
// ordered, sorted segment, in the same form as ModelBorderSegments.
std::vector<Segment> VtkBorderSegments(const MeshData& m) {
  vtkNew<vtkFeatureEdges> edges;
  edges->SetInputData(ToPolyData(m));
  edges->BoundaryEdgesOn();
  edges->FeatureEdgesOff();
  edges->NonManifoldEdgesOff();
  edges->ManifoldEdgesOff();
  edges->Update();
  vtkPolyData* out = edges->GetOutput();
  std::vector<Segment> s;
  vtkCellArray* lines = out->GetLines();
  lines->InitTraversal();
  vtkNew<vtkIdList> ids;
  while (lines->GetNextCell(ids)) {
    double a[3], b[3];
    out->GetPoint(ids->GetId(0), a);
    out->GetPoint(ids->GetId(1), b);
    s.push_back(Ordered(Vec3f(float(a[0]), float(a[1]), float(a[2])),
                        Vec3f(float(b[0]), float(b[1]), float(b[2]))));
  }
  std::sort(s.begin(), s.end());
  return s;
}

class WindingCrossCheck : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A per-process folder under the temp directory; dir_ is allocated here and deleted in
    // TearDownTestSuite after the folder is removed.
    dir_ = new std::string((fs::temp_directory_path() / ("winding_" + std::to_string(getpid()))).string());
    fs::create_directories(*dir_);
    if (fs::exists(kCgalData)) {
      const std::string command = std::string("tar xzf ") + kCgalData + " -C " + *dir_ +
                                  " data/meshes/cube-shuffled.off data/meshes/tet-shuffled.off"
                                  " data/meshes/oblong-shuffled.off 2>/dev/null";
      // A failed extraction is recorded as a failure, but setup goes on and the tests read
      // whatever files were written.
      if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
    }
  }
  static void TearDownTestSuite() {
    fs::remove_all(*dir_);
    delete dir_;
  }
  void SetUp() override {
    if (!fs::exists(kCgalData)) GTEST_SKIP() << "libcgal-dev's data is not installed";
  }
  void TearDown() override { ResetSystem(true); }
  static std::string Path(const char* name) { return *dir_ + "/data/meshes/" + name; }
  static std::string* dir_;
  testing_support::ScopedScriptedDialogs dialogs_;
};
std::string* WindingCrossCheck::dir_ = nullptr;

TEST_F(WindingCrossCheck, ShuffledMeshesAgreeWithVtkAndOpen3D) {
  for (const char* name : {"cube-shuffled.off", "tet-shuffled.off", "oblong-shuffled.off"}) {
    const MeshData in = ReadOff(Path(name));
    ASSERT_GT(in.triangles.size(), 3u) << name;
    // The input must really be inconsistent, or the zero check after the fix would prove nothing.
    ASSERT_GT(winding_test::InconsistentEdges(in.triangles), 0) << name;
    LoadModel(in);
    // The fix works on the loaded model in place, and CurrentModel reads the result back.
    FixEdgesWinding3DCallback();
    const MeshData out = CurrentModel();
    // The triangle count must stay the same, because the comparison below pairs our face normal t
    // with VTK's cell normal t.
    ASSERT_EQ(out.triangles.size(), in.triangles.size()) << name;
    EXPECT_EQ(winding_test::InconsistentEdges(out.triangles), 0) << name;

    vtkNew<vtkPolyDataNormals> normals;
    normals->SetInputData(ToPolyData(in));
    // VTK gets the unfixed input with consistency on and splitting off, so it reorients cells
    // without duplicating points; every one of our face normals must then point the same way as
    // VTK's cell normal.
    normals->ConsistencyOn();
    normals->SplittingOff();
    normals->AutoOrientNormalsOff();
    normals->ComputeCellNormalsOn();
    normals->Update();
    vtkDataArray* cell = normals->GetOutput()->GetCellData()->GetNormals();
    ASSERT_EQ(cell->GetNumberOfTuples(), vtkIdType(out.triangles.size()));
    int agree = 0;
    for (vtkIdType t = 0; t < cell->GetNumberOfTuples(); ++t) {
      const double* n = cell->GetTuple3(t);
      const Vec3f& f = MeshRecord.FaceNormals[t];
      // Only the sign of the dot product counts, so the normals' lengths do not matter.
      agree += f.x * n[0] + f.y * n[1] + f.z * n[2] > 0;
    }
    EXPECT_EQ(agree, int(out.triangles.size())) << name;

#ifdef SORVANE_HAVE_OPEN3D
    open3d::geometry::TriangleMesh o3d;
    for (const Vec3f& p : in.positions) o3d.vertices_.push_back({p.x, p.y, p.z});
    for (const Triangle& t : in.triangles) o3d.triangles_.push_back({t[0], t[1], t[2]});
    // Open3D orients the same input on its own, and its overall direction may be the opposite of
    // ours.
    ASSERT_TRUE(o3d.OrientTriangles()) << name;
    o3d.ComputeTriangleNormals(true);
    int same = 0;
    for (size_t t = 0; t < out.triangles.size(); ++t) {
      const Vec3f& f = MeshRecord.FaceNormals[t];
      const auto& n = o3d.triangle_normals_[t];
      same += f.x * n.x() + f.y * n.y() + f.z * n.z() > 0;
    }
    // One component: all alike or all reversed.
    EXPECT_TRUE(same == 0 || same == int(out.triangles.size())) << name << " " << same;
#endif
  }
}

TEST_F(WindingCrossCheck, BorderSegmentsMatchVtkAfterEveryFix) {
  for (const char* name : {"cube-shuffled.off", "oblong-shuffled.off"}) {
    MeshData open = ReadOff(Path(name));
    // Open it: drop every fifth triangle.
    MeshData m{open.positions, {}};
    for (size_t t = 0; t < open.triangles.size(); ++t)
      if (t % 5 != 2) m.triangles.push_back(open.triangles[t]);
    // Each fix runs on a fresh load of the same open mesh, so one fix's result never feeds the
    // next.
    for (void (*fix)() : {FixWindingToViewPointCallback, FixEdgesWinding3DCallback,
                          FixWindingByNormalsCallback}) {
      LoadModel(m);
      // The tables' vertex merge first (coincident vertices weld borders):
      // VTK sees the merged mesh.
      RebuildStaleAdjacencyTables();
      // The expected borders come from the merged model before any fix, because fixing the winding
      // must not change which edges are borders.
      const std::vector<Segment> expected = VtkBorderSegments(CurrentModel());
      ASSERT_FALSE(expected.empty());
      fix();
      // The borders must match right after the fix, and again after a forced rebuild of the
      // tables.
      EXPECT_EQ(ModelBorderSegments(), expected) << name;
      // The table the next tool reads is a true one.
      RebuildStaleAdjacencyTables();
      EXPECT_EQ(ModelBorderSegments(), expected) << name;
      int32_t borders = 0;
      for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
          // A negative neighbour marks edge k as a border; any other neighbour must contain both
          // endpoints of edge k, a[k] and a[(k+1)%3].
          const int32_t n = MeshRecord.TriangleNeighborTable[t].Neighbor[k];
          if (n < 0) {
            ++borders;
            continue;
          }
          // Neighbour k shares edge k of the current triangle.
          const Triangle& a = MeshRecord.Triangles[t];
          const Triangle& b = MeshRecord.Triangles[n];
          int shared = 0;
          // Counts b's vertices that equal either endpoint of edge k, so a real shared edge gives
          // at least 2.
          for (int j = 0; j < 3; ++j) shared += b[j] == a[k] || b[j] == a[(k + 1) % 3];
          EXPECT_GE(shared, 2) << name;
        }
      // There is one negative neighbour slot per border edge, so the count must equal VTK's number
      // of boundary segments.
      EXPECT_EQ(size_t(borders), expected.size()) << name;
    }
  }
}

// Points of b matched to points of a within the tolerance (both ways, by
// count and by nearest neighbour).
void ExpectSamePointSet(const std::vector<Vec3f>& a, vtkPoints* b, float tolerance,
                        const char* what) {
  // The counts must match exactly before any point is matched.
  ASSERT_EQ(vtkIdType(a.size()), b->GetNumberOfPoints()) << what;
  std::vector<Vec3f> theirs;
  for (vtkIdType i = 0; i < b->GetNumberOfPoints(); ++i) {
    double p[3];
    b->GetPoint(i, p);
    theirs.push_back({float(p[0]), float(p[1]), float(p[2])});
  }
  float worst = 0;
  std::vector<int> used(theirs.size(), 0);
  // For each of our points, finds the nearest VTK point by brute force, keeps the largest such
  // distance and counts how often each VTK point was chosen.
  for (const Vec3f& p : a) {
    float best = 1e30f;
    size_t at = 0;
    for (size_t j = 0; j < theirs.size(); ++j) {
      const float d = Length(theirs[j] - p);
      if (d < best) best = d, at = j;
    }
    worst = std::max(worst, best);
    ++used[at];
  }
  EXPECT_LT(worst, tolerance) << what;
  // Every VTK point must be chosen exactly once, so the nearest-neighbour map is one-to-one and no
  // two of our points fall on the same VTK point.
  EXPECT_EQ(std::count(used.begin(), used.end(), 1), vtkIdType(used.size())) << what;
}

TEST(SubdivisionCrossCheck, LoopAndButterflyOnATorusMatchVtkAndOpen3D) {
  testing_support::ScopedScriptedDialogs dialogs;
  // A 12 by 8 torus has 96 vertices, 192 triangles and 288 edges, so one four-way split gives 768
  // triangles and 96 + 288 = 384 points.
  const MeshData torus = winding_test::Torus(12, 8);
  struct Case {
    const char* name;
    void (*command)();
    vtkSmartPointer<vtkPolyDataAlgorithm> filter;
  };
  // One level each, to match the single four-way split done by each command.
  auto loop = vtkSmartPointer<vtkLoopSubdivisionFilter>::New();
  loop->SetNumberOfSubdivisions(1);
  auto butterfly = vtkSmartPointer<vtkButterflySubdivisionFilter>::New();
  butterfly->SetNumberOfSubdivisions(1);
  const Case cases[] = {{"Loop", LoopModifiedCallback, loop},
                        {"Butterfly", ButterflyModifiedCallback, butterfly}};
  for (const Case& c : cases) {
    LoadModel(torus);
    // The command's console output is captured and discarded.
    testing::internal::CaptureStdout();
    c.command();
    testing::internal::GetCapturedStdout();
    const MeshData ours = CurrentModel();
    EXPECT_EQ(ours.triangles.size(), 4 * torus.triangles.size()) << c.name;
    c.filter->SetInputData(ToPolyData(torus));
    c.filter->Update();
    // The results are compared as point sets, because VTK may number the new points differently;
    // 2e-6 leaves room for float rounding.
    ExpectSamePointSet(ours.positions, c.filter->GetOutput()->GetPoints(), 2e-6f, c.name);
  }
#ifdef SORVANE_HAVE_OPEN3D
  // Reloads the torus so that Open3D's Loop result is compared with a single Loop pass on the
  // original mesh.
  LoadModel(torus);
  testing::internal::CaptureStdout();
  LoopModifiedCallback();
  testing::internal::GetCapturedStdout();
  open3d::geometry::TriangleMesh o3d;
  for (const Vec3f& p : torus.positions) o3d.vertices_.push_back({p.x, p.y, p.z});
  for (const Triangle& t : torus.triangles) o3d.triangles_.push_back({t[0], t[1], t[2]});
  const auto subdivided = o3d.SubdivideLoop(1);
  vtkNew<vtkPoints> points;
  for (const auto& v : subdivided->vertices_) points->InsertNextPoint(v.x(), v.y(), v.z());
  ExpectSamePointSet(CurrentModel().positions, points, 2e-6f, "Open3D Loop");
#endif
  // This test has no fixture, so it resets the program state itself.
  ResetSystem(true);
}

}  // namespace
