// The cross-section profiles on plates with known answers, on regular
// meshes cut through their edges and vertices and on CGAL's elephant
// against VTK (the upper envelope of vtkCutter's section and the top hit of
// vtkOBBTree), the profile files, "Save" through the scripted dialogs; and
// the section planes' switches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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
#include <vtkSphereSource.h>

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
float& Axis(Vec3f& v, int a) { return a == 0 ? v.x : a == 1 ? v.y : v.z; }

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

TEST_F(Profiles, PlateGivesItsSamples) {
  testing_support::LoadModel(Plate(-1, 1, -1, 1, 0.5f));
  const std::string path = folder_ + "/xz.txt";
  ASSERT_EQ(WriteProfile(ProfileKind::XZ, path, 4, 0.3f), ProfileFileResult::Written);
  // The lines at x = -1 and 1 meet the plate on its border.
  const std::string written =
      "-1.000000 0.500000\n-0.500000 0.500000\n0.000000 0.500000\n0.500000 0.500000\n"
      "1.000000 0.500000\n";
  EXPECT_EQ(ReadAll(path), written);
  // Each number with the digits it needs to read back ("%f" wrote 0.000012).
  testing_support::LoadModel(Plate(-1, 1, -1, 1, 1.2345678e-5f));
  ASSERT_EQ(WriteProfile(ProfileKind::XZ, path, 2, 0.3f), ProfileFileResult::Written);
  EXPECT_EQ(ReadAll(path),
            "-1.000000 0.000012345678\n0.000000 0.000012345678\n1.000000 0.000012345678\n");
  testing_support::LoadModel(Plate(-1, 1, -1, 1, 0.5f));
  ASSERT_EQ(WriteProfile(ProfileKind::XZ, path, 4, 0.3f), ProfileFileResult::Written);
  // Off the origin the sweep still covers the whole plate.
  testing_support::LoadModel(Plate(1, 3, -1, 1, 0.5f));
  const std::vector<Vec3f> p = Sample(ProfileKind::XZ, 0.3f, 4);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_FLOAT_EQ(p[1].x, 1.5f);
  EXPECT_FLOAT_EQ(p[3].x, 2.5f);
  // A line that misses the model gives nothing; so does a profile no line
  // meets, and then no file is written (an old one stays as it is).
  EXPECT_TRUE(Sample(ProfileKind::XZ, 5.0f, 4).empty());
  EXPECT_EQ(WriteProfile(ProfileKind::XZ, path, 4, 5.0f), ProfileFileResult::NoPoints);
  EXPECT_EQ(ReadAll(path), written);
  EXPECT_EQ(WriteProfile(ProfileKind::XZ, folder_ + "/empty.txt", 4, 5.0f),
            ProfileFileResult::NoPoints);
  EXPECT_NE(access((folder_ + "/empty.txt").c_str(), F_OK), 0);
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
  // Lines at x = -1 (the border), 0 (the origin) and 1.
  EXPECT_EQ(SampleProfile(ProfileKind::XZ, Vec3f(-1, -1, 0), Vec3f(1, 1, 0), 0.0f, 2, out.data()),
            3);
  EXPECT_EQ(out[1].x, 0.0f);
  EXPECT_EQ(out[1].z, 0.0f);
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

// Coordinates within 1e-6 of zero made exactly zero: the quarter turns of
// a ring then lie exactly in the coordinate planes.
float Snapped(double v) { return std::fabs(v) < 1e-6 ? 0.0f : float(v); }

// vtkSphereSource's UV sphere (radius 10, 100 x 100) as an STL file brings
// it: float positions, poles on Z.
MeshData VtkUvSphere() {
  vtkNew<vtkSphereSource> source;
  source->SetRadius(10);
  source->SetThetaResolution(100);
  source->SetPhiResolution(100);
  source->Update();
  vtkPolyData* poly = source->GetOutput();
  MeshData m;
  for (vtkIdType i = 0; i < poly->GetNumberOfPoints(); ++i) {
    const double* p = poly->GetPoint(i);
    m.positions.push_back(Vec3f(float(p[0]), float(p[1]), float(p[2])));
  }
  vtkIdType n = 0;
  const vtkIdType* ids = nullptr;
  vtkCellArray* polys = poly->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(n, ids);)
    m.triangles.push_back({int32_t(ids[0]), int32_t(ids[1]), int32_t(ids[2])});
  return m;
}

// A closed cylinder about Z, radius 5, from z = -6 to 6: 16 sides (a vertex
// on every half axis), rings every 3, caps as fans.
MeshData ZCylinder() {
  MeshData m;
  const int sides = 16, rings = 5;
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < sides; ++k) {
      const double a = 2 * M_PI * k / sides;
      m.positions.push_back(
          Vec3f(Snapped(5 * std::cos(a)), Snapped(5 * std::sin(a)), -6.0f + 3.0f * float(r)));
    }
  for (int r = 0; r + 1 < rings; ++r)
    for (int k = 0; k < sides; ++k) {
      const int a = r * sides + k, b = r * sides + (k + 1) % sides;
      m.triangles.push_back({a, b, b + sides});
      m.triangles.push_back({a, b + sides, a + sides});
    }
  const int bottom = int(m.positions.size()), top = bottom + 1;
  m.positions.push_back(Vec3f(0, 0, -6));
  m.positions.push_back(Vec3f(0, 0, 6));
  for (int k = 0; k < sides; ++k) {
    m.triangles.push_back({bottom, (k + 1) % sides, k});
    m.triangles.push_back({top, (rings - 1) * sides + k, (rings - 1) * sides + (k + 1) % sides});
  }
  return m;
}

// The box [-2, 2]^3 whose faces are grids of unit squares: a vertex on every
// point of integer coordinates of its surface.
MeshData GridBox() {
  MeshData m;
  const int cells = 4;
  for (int axis = 0; axis < 3; ++axis)
    for (float side : {-2.0f, 2.0f}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const int32_t base = int32_t(m.positions.size());
      for (int i = 0; i <= cells; ++i)
        for (int j = 0; j <= cells; ++j) {
          Vec3f p;
          Axis(p, axis) = side;
          Axis(p, u) = -2.0f + float(i);
          Axis(p, v) = -2.0f + float(j);
          m.positions.push_back(p);
        }
      for (int i = 0; i < cells; ++i)
        for (int j = 0; j < cells; ++j) {
          const int32_t a = base + i * (cells + 1) + j, b = a + cells + 1;
          m.triangles.push_back({a, b, b + 1});
          m.triangles.push_back({a, b + 1, a + 1});
        }
    }
  return m;
}

// vtkCutter's section of the mesh in the plane fixed = offset, as segments
// in (sweep, depth).
struct Section {
  std::vector<std::array<double, 4>> segments;  // s0, d0, s1, d1
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
};

Section CutterSection(vtkPolyData* mesh, const ProfileView& v, double offset) {
  vtkNew<vtkPlane> plane;
  double origin[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
  origin[v.fixed] = offset;
  normal[v.fixed] = 1;
  plane->SetOrigin(origin);
  plane->SetNormal(normal);
  vtkNew<vtkCutter> cutter;
  cutter->SetInputData(mesh);
  cutter->SetCutFunction(plane);
  cutter->Update();
  vtkPolyData* cut = cutter->GetOutput();
  Section section;
  vtkCellArray* lines = cut->GetLines();
  vtkIdType n = 0;
  const vtkIdType* ids = nullptr;
  for (lines->InitTraversal(); lines->GetNextCell(n, ids);)
    for (vtkIdType k = 0; k + 1 < n; ++k) {
      const double* a = cut->GetPoint(ids[k]);
      std::array<double, 4> segment = {a[v.sweep], a[v.depth], 0, 0};
      const double* b = cut->GetPoint(ids[k + 1]);
      segment[2] = b[v.sweep];
      segment[3] = b[v.depth];
      section.lo = std::min({section.lo, segment[0], segment[2]});
      section.hi = std::max({section.hi, segment[0], segment[2]});
      section.segments.push_back(segment);
    }
  return section;
}

// The section's top (largest depth) at sweep g; -infinity off the section.
double SectionTop(const Section& section, double g) {
  double top = -std::numeric_limits<double>::infinity();
  for (const auto& [s0, d0, s1, d1] : section.segments) {
    if (g < std::min(s0, s1) || g > std::max(s0, s1)) continue;
    top = std::max(top, s0 == s1 ? std::max(d0, d1) : d0 + (g - s0) / (s1 - s0) * (d1 - d0));
  }
  return top;
}

// Planes through the meshes' edges and vertices: the XZ row of the UV sphere
// at offset 0 is the one the program saved as an empty file. Every line
// well inside the section finds its point, and every point lies on
// vtkCutter's section.
TEST_F(Profiles, PlanesThroughEdgesAndVerticesMatchTheCutter) {
  struct Case {
    const char* name;
    MeshData mesh;
    int n;
    std::vector<float> offsets;
  };
  const Case cases[] = {
      {"UV sphere", VtkUvSphere(), 200, {0.0f}},
      {"cylinder", ZCylinder(), 24, {0.0f}},
      {"box", GridBox(), 8, {0.0f, 1.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    testing_support::LoadModel(c.mesh);
    vtkSmartPointer<vtkPolyData> mesh;
    ASSERT_TRUE(PolyDataFromMesh(nullptr, mesh, MeshRecord.Positions, MeshRecord.Triangles,
                                 MeshRecord.VertexCount, MeshRecord.TriangleCount));
    for (int k = 0; k < kProfileKindCount; ++k)
      for (float offset : c.offsets) {
        const ProfileView& v = ProfileViewOf(ProfileKind(k));
        SCOPED_TRACE(std::string(c.name) + ", " + v.row_title + ", offset " +
                     std::to_string(offset));
        const Section section = CutterSection(mesh, v, offset);
        ASSERT_FALSE(section.segments.empty());
        // The sampler's lines, as it steps them.
        const float lo = Axis(MeshRecord.BoundsMin, v.sweep);
        const float hi = Axis(MeshRecord.BoundsMax, v.sweep);
        const float step = (hi - lo) / float(c.n);
        int inside = 0;
        for (int i = 0; i <= c.n; ++i) {
          const double g = lo + step * float(i);
          if (g > hi) break;
          if (g > section.lo + 1e-4 && g < section.hi - 1e-4) ++inside;
        }
        const std::vector<Vec3f> p = Sample(ProfileKind(k), offset, c.n);
        EXPECT_GE(int(p.size()), inside);
        EXPECT_LE(int(p.size()), c.n + 1);
        for (const Vec3f& q : p) {
          EXPECT_EQ(Axis(q, v.fixed), offset);
          EXPECT_NEAR(Axis(q, v.depth), SectionTop(section, Axis(q, v.sweep)), 1e-5)
              << "at " << Axis(q, v.sweep);
        }
      }
  }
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
    const Section section = CutterSection(mesh, v, offset);
    for (const Vec3f& q : p) {
      const double g = Axis(q, v.sweep);
      EXPECT_NEAR(Axis(q, v.depth), SectionTop(section, g), 1e-5) << v.row_title << " " << g;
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
  EXPECT_EQ(ReadAll(folder_ + "/top.txt"),
            "-1.000000 0.500000\n-0.500000 0.500000\n0.000000 0.500000\n0.500000 0.500000\n"
            "1.000000 0.500000\n");
  dialogs->Clear();
  dialogs->file_answers.push_back({folder_ + "/none/top"});
  dialogs->filter_answers.push_back(0);
  SaveProfileGraphs(4, offsets);
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|File is not saved."});
  // A profile with no point is no "Done": no file, and the box says why.
  dialogs->Clear();
  dialogs->file_answers.push_back({folder_ + "/off"});
  dialogs->filter_answers.push_back(1);
  const float outside[kProfileKindCount] = {0, 5.0f, 0, 0, 0, 0};
  SaveProfileGraphs(4, outside);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{std::string("Error|") + kEmptyProfileText});
  EXPECT_NE(access((folder_ + "/off.txt").c_str(), F_OK), 0);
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
