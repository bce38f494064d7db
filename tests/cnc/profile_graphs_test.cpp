// The cross-section profiles on plates with known answers and on CGAL's
// elephant against VTK (the upper envelope of vtkCutter's section and the
// top hit of vtkOBBTree), the profile files, "Save" through the scripted
// dialogs; and the section planes' switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <vtkCellArray.h>
#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkOBBTree.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "cnc/profile_graphs.h"
#include "cnc/section_planes.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::MeshData;

float Axis(const Vec3f& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

// A flat square at height z over [x0, x1] x [y0, y1], as two triangles.
MeshData Plate(float x0, float x1, float y0, float y1, float z) {
  MeshData m;
  m.positions = {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
  m.triangles = {{0, 1, 2}, {0, 2, 3}};
  return m;
}

std::vector<Vec3f> Sample(ProfileKind kind, float offset, int n) {
  std::vector<Vec3f> out(size_t(n) * 10);
  out.resize(size_t(SampleProfile(kind, MeshRecord.BoundsMin, MeshRecord.BoundsMax, offset, n,
                                  out.data())));
  return out;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Profiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystem(true);
    char pattern[] = "/tmp/sorvane-profile-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override {
    ResetSystem(true);
    std::system(("rm -rf '" + folder_ + "'").c_str());
  }
  std::string folder_;
};

TEST_F(Profiles, PlateGivesItsInnerSamples) {
  testing_support::LoadModel(Plate(-1, 1, -1, 1, 0.5f));
  const std::string path = folder_ + "/xz.txt";
  ASSERT_TRUE(WriteProfile(ProfileKind::XZ, path, 4, 0.3f));
  // The lines at x = -1 and 1 lie on the plate's border: no hit there.
  EXPECT_EQ(ReadAll(path), "-0.500000 0.500000\n0.000000 0.500000\n0.500000 0.500000\n");
  // Off the origin the sweep still covers the whole plate.
  testing_support::LoadModel(Plate(1, 3, -1, 1, 0.5f));
  const std::vector<Vec3f> p = Sample(ProfileKind::XZ, 0.3f, 4);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_FLOAT_EQ(p[0].x, 1.5f);
  EXPECT_FLOAT_EQ(p[2].x, 2.5f);
  // A line that misses the model gives nothing.
  EXPECT_TRUE(Sample(ProfileKind::XZ, 5.0f, 4).empty());
}

TEST_F(Profiles, TopHitEdgeCases) {
  // Many stacked plates: far more than a thousand hits on one line; the top
  // one is kept.
  MeshData stack;
  for (int i = 0; i < 1500; ++i) {
    MeshData p = Plate(-1, 1.3f, -1, 1.1f, 0.001f * float(i));
    for (Triangle& t : p.triangles)
      stack.triangles.push_back({t[0] + int32_t(stack.positions.size()),
                                 t[1] + int32_t(stack.positions.size()),
                                 t[2] + int32_t(stack.positions.size())});
    stack.positions.insert(stack.positions.end(), p.positions.begin(), p.positions.end());
  }
  testing_support::LoadModel(stack);
  std::vector<Vec3f> p = Sample(ProfileKind::XZ, 0.3f, 3);
  ASSERT_FALSE(p.empty());
  for (const Vec3f& q : p) EXPECT_NEAR(q.z, 1.499f, 1e-6);

  // Two hits within 0.0001 of the top: the first in triangle order wins.
  MeshData two = Plate(-1, 1.3f, -1, 1.1f, 0.5f);
  MeshData upper = Plate(-1, 1.3f, -1, 1.1f, 0.50005f);
  two.positions.insert(two.positions.end(), upper.positions.begin(), upper.positions.end());
  two.triangles.push_back({4, 5, 6});
  two.triangles.push_back({4, 6, 7});
  testing_support::LoadModel(two);
  p = Sample(ProfileKind::XZ, 0.3f, 3);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p[0].z, 0.5f);

  // A hit at the origin counts; a box of no width is one line and ends.
  testing_support::LoadModel(Plate(-1, 1.3f, -1, 1.1f, 0.0f));
  std::vector<Vec3f> out(20);
  // Lines at x = -1 (the border: no hit), 0 (the origin) and 1.
  EXPECT_EQ(SampleProfile(ProfileKind::XZ, Vec3f(-1, -1, 0), Vec3f(1, 1, 0), 0.0f, 2, out.data()), 2);
  EXPECT_EQ(out[0].x, 0.0f);
  EXPECT_EQ(out[0].z, 0.0f);
  EXPECT_EQ(SampleProfile(ProfileKind::XZ, Vec3f(0.2f, -1, 0), Vec3f(0.2f, 1, 0), 0.0f, 5, out.data()), 1);
}

// CGAL's closed elephant, or nothing.
bool LoadElephant() {
  const char* data = "/usr/share/doc/libcgal-dev/data.tar.gz";
  char pattern[] = "/tmp/sorvane-elephant-XXXXXX";
  if (access(data, R_OK) != 0 || !mkdtemp(pattern)) return false;
  const std::string dir = pattern;
  const int status = std::system(("tar xzf " + std::string(data) + " -C '" + dir +
                                  "' data/meshes/elephant.off 2>/dev/null")
                                     .c_str());
  std::ifstream in(dir + "/data/meshes/elephant.off");
  MeshData m;
  std::string magic;
  int nv = 0, nf = 0, ne = 0;
  bool ok = status == 0 && (in >> magic >> nv >> nf >> ne) && magic == "OFF";
  for (int i = 0; ok && i < nv; ++i) {
    Vec3f p;
    ok = bool(in >> p.x >> p.y >> p.z);
    m.positions.push_back(p);
  }
  for (int f = 0; ok && f < nf; ++f) {
    int n = 0, a = 0, b = 0, c = 0;
    ok = (in >> n >> a >> b >> c) && n == 3;
    m.triangles.push_back({a, b, c});
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  if (!ok) return false;
  testing_support::LoadModel(m);
  return true;
}

// The largest depth coordinate where the plane s = g meets the line
// f = offset on the mesh, from vtkCutter's section segments.
double CutterTop(vtkPolyData* mesh, const ProfileView& v, double g, double offset) {
  vtkNew<vtkPlane> plane;
  double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  origin[v.sweep] = g;
  normal[v.sweep] = 1;
  plane->SetOrigin(origin);
  plane->SetNormal(normal);
  vtkNew<vtkCutter> cutter;
  cutter->SetInputData(mesh);
  cutter->SetCutFunction(plane);
  cutter->Update();
  vtkPolyData* section = cutter->GetOutput();
  double top = -std::numeric_limits<double>::infinity();
  vtkCellArray* lines = section->GetLines();
  vtkIdType n = 0;
  const vtkIdType* ids = nullptr;
  for (lines->InitTraversal(); lines->GetNextCell(n, ids);)
    for (vtkIdType k = 0; k + 1 < n; ++k) {
      double a[3], b[3];
      section->GetPoint(ids[k], a);
      section->GetPoint(ids[k + 1], b);
      const double fa = a[v.fixed] - offset, fb = b[v.fixed] - offset;
      if ((fa > 0) == (fb > 0) || fa == fb) continue;
      const double t = fa / (fa - fb);
      top = std::max(top, a[v.depth] + t * (b[v.depth] - a[v.depth]));
    }
  return top;
}

double ObbTop(vtkOBBTree* tree, const ProfileView& v, double g, double offset) {
  double p[3], q[3];
  p[v.sweep] = q[v.sweep] = g;
  p[v.fixed] = q[v.fixed] = offset;
  p[v.depth] = -100000;
  q[v.depth] = 100000;
  vtkNew<vtkPoints> hits;
  tree->IntersectWithLine(p, q, hits, nullptr);
  double top = -std::numeric_limits<double>::infinity();
  for (vtkIdType i = 0; i < hits->GetNumberOfPoints(); ++i)
    top = std::max(top, hits->GetPoint(i)[v.depth]);
  return top;
}

TEST_F(Profiles, ElephantMatchesVtk) {
  if (!LoadElephant()) GTEST_SKIP() << "CGAL's data is not installed";
  vtkSmartPointer<vtkPolyData> mesh;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, mesh, MeshRecord.Positions, MeshRecord.Triangles,
                               MeshRecord.VertexCount, MeshRecord.TriangleCount));
  vtkNew<vtkOBBTree> tree;
  tree->SetDataSet(mesh);
  tree->SetTolerance(1e-9);
  tree->BuildLocator();
  const int n = 40;
  for (int k = 0; k < kProfileKindCount; ++k) {
    const ProfileView& v = ProfileViewOf(ProfileKind(k));
    const float offset = Axis(MeshRecord.Center, v.fixed) + 0.0137f;
    const std::vector<Vec3f> p = Sample(ProfileKind(k), offset, n);
    EXPECT_GT(p.size(), 10u) << v.row_title;
    for (const Vec3f& q : p) {
      const double g = Axis(q, v.sweep);
      EXPECT_NEAR(Axis(q, v.depth), CutterTop(mesh, v, g, offset), 1e-5) << v.row_title << " " << g;
      EXPECT_NEAR(Axis(q, v.depth), ObbTop(tree, v, g, offset), 1e-5) << v.row_title << " " << g;
    }
  }
}

TEST_F(Profiles, SaveAsksAndWritesTheChosenProfile) {
  const float offsets[kProfileKindCount] = {0.3f, 0, 0, 0, 0, 0};
  {
    testing_support::ScopedScriptedDialogs dialogs;
    SaveProfileGraphs(4, offsets);
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|Why don't you import a model first."});
  }
  testing_support::LoadModel(Plate(-1, 1, -1, 1, 0.5f));
  testing_support::ScopedScriptedDialogs dialogs;
  dialogs->file_answers.push_back({folder_ + "/top"});
  dialogs->filter_answers.push_back(0);
  SaveProfileGraphs(4, offsets);
  ASSERT_FALSE(dialogs->boxes.empty());
  EXPECT_EQ(dialogs->boxes[0].title, "Export Text File As");
  EXPECT_NE(dialogs->boxes[0].text.find("YX-Right View (*.txt)"), std::string::npos);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Done|File has been exported at " + folder_ + "/top.txt"});
  EXPECT_EQ(ReadAll(folder_ + "/top.txt"), "-0.500000 0.500000\n0.000000 0.500000\n0.500000 0.500000\n");
  dialogs->Clear();
  dialogs->file_answers.push_back({folder_ + "/none/top"});
  dialogs->filter_answers.push_back(0);
  SaveProfileGraphs(4, offsets);
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|File is not saved."});
}

TEST(SectionPlaneSwitches, ToggleReverseAndReset) {
  SectionPlanes = SectionPlanesRecord();
  ToggleSectionPlane("Reverse", 1);  // nothing enabled: nothing flips
  EXPECT_EQ(SectionPlanes.Sign[0], 1.0);
  ToggleSectionPlane("YZ-Plane", 1);
  ToggleSectionPlane("XY-Plane", 1);
  ToggleSectionPlane("Reverse", 0);
  EXPECT_EQ(SectionPlanes.Sign[0], -1.0);
  EXPECT_EQ(SectionPlanes.Sign[1], 1.0);
  EXPECT_EQ(SectionPlanes.Sign[2], -1.0);
  double e[4];
  SectionPlaneEquation(2, e);
  EXPECT_EQ(e[2], 1.0);  // the Z plane's normal points the other way
  ToggleSectionPlane("Reverse", 1);
  EXPECT_EQ(SectionPlanes.Sign[0], 1.0);
  ToggleSectionPlane("Show Planes", 0);
  EXPECT_EQ(SectionPlanes.ShowPlanes, 0);
  SectionPlanes.Offset[1] = 4;
  SectionPlanes.Angle[2] = 30;
  ResetSectionPlanes();
  EXPECT_EQ(SectionPlanes.Offset[1], 0.0);
  EXPECT_EQ(SectionPlanes.Angle[2], 1.0f);
  EXPECT_EQ(SectionPlanes.Enabled[0], 1);
  SectionPlanes = SectionPlanesRecord();
}

}  // namespace
