// The smoothing passes against independent implementations of the same
// filters: MeshLab's "Taubin Smooth" (meshlabserver under its own Xvfb),
// Open3D's inverse-distance Laplacian and VTK's vtkSmoothPolyDataFilter
// with a fixed boundary. Distances are measured against the model's
// bounding-box diagonal; our positions are single precision.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkSmoothPolyDataFilter.h>

#include "model/poly_data_bridge.h"
#include "processing/fujiwara_smoothing.h"
#include "processing/laplacian_smoothing.h"
#include "smoothing_fixtures.h"

#ifdef SORVANE_HAVE_OPEN3D
#include <open3d/geometry/TriangleMesh.h>
#endif

namespace {

using namespace smoothing_test;

// Read only by Elephant, which skips the tests needing it when this archive is not readable.
const char* const kCgalData = "/usr/share/doc/libcgal-dev/data.tar.gz";

// CGAL's closed elephant (2775 vertices, 5558 triangles), or nothing.
const MeshData* Elephant() {
  // The static initialiser runs once, so every test shares one extraction. It yields nullptr when
  // the archive, tar, the OFF reader or the 2775-vertex check fails.
  static const MeshData* elephant = [] () -> const MeshData* {
    ScratchFolder s;
    if (s.dir.empty() || access(kCgalData, R_OK) != 0) return nullptr;
    const std::string command = std::string("tar xzf ") + kCgalData + " -C '" + s.dir +
                                "' data/meshes/elephant.off 2>/dev/null";
    auto* m = new MeshData;
    if (std::system(command.c_str()) != 0 ||
        !ReadOff(s.dir + "/data/meshes/elephant.off", *m) || m->positions.size() != 2775) {
      delete m;
      return nullptr;
    }
    return m;
  }();
  return elephant;
}

double Diagonal(const MeshData& m) {
  // Needs at least one position. The box diagonal is in double: a unit cube gives √3.
  Vec3f lo = m.positions[0], hi = m.positions[0];
  for (const Vec3f& p : m.positions) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const double dx = hi.x - lo.x, dy = hi.y - lo.y, dz = hi.z - lo.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// The largest distance between the current model's vertex v and
// theirs(v), over all vertices, as a fraction of the diagonal.
double LargestGap(const MeshData& input, const std::function<std::array<double, 3>(int)>& theirs) {
  // Walks the current model in MeshRecord, not input. input only supplies the diagonal: a gap of
  // 0.001 on a diagonal of 2 gives 5e-4.
  double gap = 0;
  for (int v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f& p = MeshRecord.Positions[v];
    const auto q = theirs(v);
    gap = std::max(gap, std::sqrt((p.x - q[0]) * (p.x - q[0]) + (p.y - q[1]) * (p.y - q[1]) +
                                  (p.z - q[2]) * (p.z - q[2])));
  }
  return gap / Diagonal(input);
}

// Runs `pass` `iterations` times on the mesh loaded with its tables.
void Smooth(const MeshData& m, int iterations,
            const std::function<void(const SmoothingMesh&, SmoothingScratch&)>& pass) {
  // One scratch is reused for every pass. A failed ASSERT returns from Smooth before any pass
  // runs.
  const SmoothingMesh mesh = LoadWithTables(m);
  SmoothingScratch scratch(mesh.vertex_count);
  ASSERT_TRUE(scratch.ok());
  for (int i = 0; i < iterations; ++i) pass(mesh, scratch);
}

// An open wavy grid with noise: 31 x 31 vertices.
MeshData NoisyWavyGrid() {
  // The wave z = 0.3 sin 3x cos 2y replaces the flat heights before jitter, so the smoothing has
  // curvature to act on.
  MeshData m = testing_support::Grid(30, 30, 0.1f);
  for (Vec3f& p : m.positions) p.z = 0.3f * std::sin(3 * p.x) * std::cos(2 * p.y);
  return Jittered(m, 0.02f, 11);
}

TEST(SmoothingCrossCheck, TaubinEqualsMeshLabsTaubinSmoothOnTheElephant) {
  const MeshData* elephant = Elephant();
  if (!elephant) GTEST_SKIP() << "libcgal-demo is not installed";
  if (std::system("command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null") != 0)
    GTEST_SKIP() << "meshlab or xvfb is not installed";
  ScratchFolder s;
  ASSERT_FALSE(s.dir.empty());
  {
    // Nine significant digits let every float position round-trip through the OFF text.
    std::ofstream off(s.dir + "/in.off");
    off.precision(9);
    off << "OFF\n" << elephant->positions.size() << " " << elephant->triangles.size() << " 0\n";
    for (const Vec3f& p : elephant->positions) off << p.x << " " << p.y << " " << p.z << "\n";
    for (const Triangle& t : elephant->triangles) off << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
    // λ 0.5, μ −0.53 and 10 steps match the ten TaubinSmoothStep passes below.
    std::ofstream(s.dir + "/taubin.mlx")
        << "<!DOCTYPE FilterScript>\n<FilterScript>\n <filter name=\"Taubin Smooth\">\n"
           "  <Param type=\"RichFloat\" value=\"0.5\" name=\"lambda\"/>\n"
           "  <Param type=\"RichFloat\" value=\"-0.53\" name=\"mu\"/>\n"
           "  <Param type=\"RichInt\" value=\"10\" name=\"stepSmoothNum\"/>\n"
           "  <Param type=\"RichBool\" value=\"false\" name=\"Selected\"/>\n"
           " </filter>\n</FilterScript>\n";
  }
  // xvfb-run -a picks a free display. The runtime directory and the log stay in the scratch
  // folder.
  const std::string command = "cd '" + s.dir + "' && XDG_RUNTIME_DIR='" + s.dir +
                              "' xvfb-run -a -s '-screen 0 640x480x24' meshlabserver -i in.off"
                              " -o out.ply -s taubin.mlx >meshlab.log 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName((s.dir + "/out.ply").c_str());
  reader->Update();
  vtkPoints* theirs = reader->GetOutput()->GetPoints();
  ASSERT_NE(theirs, nullptr);
  // Vertices are compared by index, so MeshLab must keep the vertex count and order.
  ASSERT_EQ(theirs->GetNumberOfPoints(), vtkIdType(elephant->positions.size()));

  Smooth(*elephant, 10, [](const SmoothingMesh& m, SmoothingScratch& scratch) {
    TaubinSmoothStep(m, 0.5f, -0.53f, false, scratch);
  });
  const double gap = LargestGap(*elephant, [&](int v) {
    double q[3];
    theirs->GetPoint(v, q);
    return std::array<double, 3>{q[0], q[1], q[2]};
  });
  EXPECT_LT(gap, 1e-6);
  std::printf("MeshLab Taubin: largest gap %.3g of the diagonal\n", gap);
}

#ifdef SORVANE_HAVE_OPEN3D
// Open3D's FilterSmoothLaplacian weighs each neighbour by its inverse
// distance: our Fujiwara pass on closed meshes (where every edge is interior)
// and our border pass over whole neighbour lists on any mesh.
TEST(SmoothingCrossCheck, FujiwaraAndBorderPassesEqualOpen3DsLaplacian) {
  const MeshData* elephant = Elephant();
  const struct Case {
    const char* name;
    MeshData mesh;
    float lambda;
    int iterations;
    bool fujiwara;
  } cases[] = {
      {"elephant, Fujiwara", elephant ? *elephant : MeshData{}, 0.5f, 1, true},
      {"elephant, Fujiwara x5", elephant ? *elephant : MeshData{}, 0.3f, 5, true},
      {"noisy sphere, Fujiwara", NoisySphere(), 0.7f, 1, true},
      {"elephant, border pass", elephant ? *elephant : MeshData{}, 0.5f, 1, false},
      {"open wavy grid, border pass", NoisyWavyGrid(), 0.5f, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Elephant cases have an empty mesh when the archive is missing.
    if (c.mesh.positions.empty()) continue;  // no elephant here
    open3d::geometry::TriangleMesh o3d;
    for (const Vec3f& p : c.mesh.positions) o3d.vertices_.emplace_back(p.x, p.y, p.z);
    for (const Triangle& t : c.mesh.triangles) o3d.triangles_.emplace_back(t[0], t[1], t[2]);
    // Open3D runs all its iterations itself with the same λ. Our passes then run on a fresh load
    // of the same mesh.
    const auto smoothed = o3d.FilterSmoothLaplacian(c.iterations, c.lambda);

    Smooth(c.mesh, c.iterations, [&](const SmoothingMesh& m, SmoothingScratch& scratch) {
      if (c.fujiwara)
        FujiwaraSmoothStep(m, c.lambda, false, scratch);
      else
        BorderSmoothStep(m, c.lambda, false, scratch);
    });
    const double gap = LargestGap(c.mesh, [&](int v) {
      const auto& q = smoothed->vertices_[size_t(v)];
      return std::array<double, 3>{q.x(), q.y(), q.z()};
    });
    EXPECT_LT(gap, 1e-6);
    std::printf("Open3D, %s: largest gap %.3g of the diagonal\n", c.name, gap);
  }
}
#endif

// Laplacian with "Exclude Border" run long enough fills the outline with
// the discrete harmonic surface, as VTK's filter does with its boundary
// fixed.
TEST(SmoothingCrossCheck, LaplacianExcludingTheBorderReachesVtksConvergedFill) {
  const MeshData grid = NoisyWavyGrid();
  vtkSmartPointer<vtkPolyData> input;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, input, grid.positions.data(), grid.triangles.data(),
                               int32_t(grid.positions.size()), int32_t(grid.triangles.size())));
  vtkNew<vtkSmoothPolyDataFilter> vtk;
  vtk->SetInputData(input);
  // Convergence 0 forces all 20000 iterations. With feature-edge and boundary smoothing off, the
  // outline stays fixed, as Exclude Border keeps it.
  vtk->SetNumberOfIterations(20000);
  vtk->SetRelaxationFactor(1.0);
  vtk->SetConvergence(0.0);
  vtk->FeatureEdgeSmoothingOff();
  vtk->BoundarySmoothingOff();
  vtk->Update();
  vtkPoints* theirs = vtk->GetOutput()->GetPoints();
  ASSERT_EQ(theirs->GetNumberOfPoints(), vtkIdType(grid.positions.size()));

  // 2000 of our passes must come within 1e-4 of the diagonal to VTK's converged fill.
  Smooth(grid, 2000, [](const SmoothingMesh& m, SmoothingScratch& scratch) {
    LaplacianSmoothStep(m, true, scratch);
  });
  const double gap = LargestGap(grid, [&](int v) {
    double q[3];
    theirs->GetPoint(v, q);
    return std::array<double, 3>{q[0], q[1], q[2]};
  });
  EXPECT_LT(gap, 1e-4);
  std::printf("VTK fill: largest gap %.3g of the diagonal\n", gap);
  // The fill is not the input: the comparison says something.
  const double moved = LargestGap(grid, [&](int v) {
    const Vec3f& p = grid.positions[size_t(v)];
    return std::array<double, 3>{p.x, p.y, p.z};
  });
  EXPECT_GT(moved, 1e-2);
}

}  // namespace
