// The point-cloud workers beside the point-cloud library's own command-line
// tools (pcl-tools) run on a PCD of the same points: marching cubes on the
// Hoppe distance and moving-least-squares smoothing give the same points
// and the same polygons; Poisson lies on the tool's surface.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/common/io.h>
#include <pcl/features/normal_3d.h>
#include <pcl/io/pcd_io.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkPolyDataReader.h>
#include <vtkTriangleFilter.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/point_cloud_commands.h"
#include "reconstruction/point_cloud_surfaces.h"
#include "reconstruction/sphere_points.h"
#include "reconstruction/surface_gap.h"
#include "support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path = fs::temp_directory_path() / ("pcl-tools-" + std::to_string(getpid()));
  TempDir() { fs::create_directories(path); }
  ~TempDir() { fs::remove_all(path); }
};

const char* const kPoissonTool = SORVANE_PCL_POISSON;

bool RunTool(const std::string& command) {
  return std::system((command + " > /dev/null 2>&1").c_str()) == 0;
}

// The points with the normals our workers estimate from k neighbours, as
// the tools read them.
pcl::PointCloud<pcl::PointNormal> WithNormals(const std::vector<Vec3f>& points, int k) {
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  for (const Vec3f& p : points) cloud->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  pcl::search::KdTree<pcl::PointXYZ>::Ptr tree(new pcl::search::KdTree<pcl::PointXYZ>(true));
  pcl::NormalEstimation<pcl::PointXYZ, pcl::Normal> ne;
  ne.setInputCloud(cloud);
  ne.setSearchMethod(tree);
  ne.setKSearch(k);
  pcl::PointCloud<pcl::Normal> normals;
  ne.compute(normals);
  pcl::PointCloud<pcl::PointNormal> joined;
  pcl::concatenateFields(*cloud, normals, joined);
  return joined;
}

// On points whose box is a cube (the icosphere's) the worker's grid is the
// tool's grid extended by a percentage: its cells reach the iso level (0.5)
// and one voxel past the points, (r - 2) v = L + 2 (0.5 + v), where the
// tool's voxel is L (1 + p) / r.
TEST(PclTools, MarchingCubesHoppeIsTheToolsSurface) {
  std::vector<Vec3f> points = testing_support::Icosphere(3).positions;
  for (Vec3f& p : points) p = p * 50.0f;
  const int r = 50;
  float lo = 0, hi = 0;
  for (const Vec3f& p : points) lo = std::min(lo, p.x), hi = std::max(hi, p.x);
  const float extent = hi - lo, voxel = (extent + 1.0f) / float(r - 4);
  const float percentage = float(r) * voxel / extent - 1.0f;
  TempDir dir;
  const std::string in = (dir.path / "in.pcd").string(), out = (dir.path / "out.vtk").string();
  ASSERT_EQ(pcl::io::savePCDFileBinary(in, WithNormals(points, 100)), 0);
  ASSERT_TRUE(RunTool("pcl_marching_cubes_reconstruction " + in + " " + out +
                      " -grid_res " + std::to_string(r) + " -iso_level 0.5 -hoppe 1 -extend " +
                      std::to_string(percentage)));
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(out.c_str());
  reader->Update();
  vtkPolyData* tool = reader->GetOutput();

  vtkSmartPointer<vtkPolyData> input;
  PolyDataFromMesh(nullptr, input, points.data(), nullptr, int32_t(points.size()), 0);
  vtkSmartPointer<vtkPolyData> ours;
  MarchingCubesReconstruct(input, r, ours);

  ASSERT_GT(tool->GetNumberOfPolys(), 1000);
  ASSERT_EQ(ours->GetNumberOfPoints(), tool->GetNumberOfPoints());
  ASSERT_EQ(ours->GetNumberOfPolys(), tool->GetNumberOfPolys());
  double worst = 0;
  for (vtkIdType i = 0; i < ours->GetNumberOfPoints(); ++i) {
    double a[3], b[3];
    ours->GetPoint(i, a);
    tool->GetPoint(i, b);
    for (int k = 0; k < 3; ++k) worst = std::max(worst, std::fabs(a[k] - b[k]));
  }
  // The tool writes its points as text with a few digits (and its grid
  // differs from ours in the last bits of the arithmetic).
  EXPECT_LT(worst, 1e-3);
  vtkNew<vtkIdList> a, b;
  for (vtkIdType c = 0; c < ours->GetNumberOfPolys(); ++c) {
    ours->GetPolys()->GetCellAtId(c, a);
    tool->GetPolys()->GetCellAtId(c, b);
    ASSERT_EQ(a->GetNumberOfIds(), b->GetNumberOfIds()) << c;
    for (vtkIdType k = 0; k < a->GetNumberOfIds(); ++k) ASSERT_EQ(a->GetId(k), b->GetId(k)) << c;
  }
}

// The tool has no scale option (it keeps the library's 1.1, ours is 1.25)
// and always joins polygons into a manifold: its surface is near ours, not
// the same. Unscreened (weight 0) on both sides.
TEST(PclTools, PoissonLiesOnTheToolsSurface) {
  if (!*kPoissonTool) GTEST_SKIP() << "pcl_poisson_reconstruction is not installed";
  const auto points = testing_support::SpherePoints(2000, 50.0f);
  TempDir dir;
  const std::string in = (dir.path / "in.pcd").string(), out = (dir.path / "out.vtk").string();
  ASSERT_EQ(pcl::io::savePCDFileBinary(in, WithNormals(points, 100)), 0);
  ASSERT_TRUE(RunTool(std::string(kPoissonTool) + " " + in + " " + out +
                      " -depth 8 -solver_divide 8 -iso_divide 8 -point_weight 0"));
  vtkNew<vtkPolyDataReader> reader;
  reader->SetFileName(out.c_str());
  reader->Update();
  vtkNew<vtkTriangleFilter> tool;  // its polygons may have more than three corners
  tool->SetInputConnection(reader->GetOutputPort());
  tool->Update();

  vtkSmartPointer<vtkPolyData> input;
  PolyDataFromMesh(nullptr, input, points.data(), nullptr, int32_t(points.size()), 0);
  vtkSmartPointer<vtkPolyData> ours;
  PoissonReconstruct(input, 100, 8, 8, 8, ours);
  ASSERT_GT(ours->GetNumberOfPolys(), 1000);
  ASSERT_GT(tool->GetOutput()->GetNumberOfPolys(), 1000);

  // Both on the sphere within 1% of its radius, and each other's vertices
  // within a fraction of an octree cell (0.49 at depth 8, scale 1.25).
  for (vtkPolyData* surface : {ours.Get(), tool->GetOutput()})
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
      double x[3];
      surface->GetPoint(i, x);
      ASSERT_NEAR(std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]), 50.0, 0.5) << i;
    }
  for (const testing_support::SurfaceGap& gap :
       {testing_support::GapToSurface(ours, tool->GetOutput()),
        testing_support::GapToSurface(tool->GetOutput(), ours)}) {
    std::printf("Poisson beside the tool: mean %.4f, max %.4f\n", gap.mean, gap.max);
    EXPECT_LT(gap.mean, 0.1);
    EXPECT_LT(gap.max, 0.4);
  }
}

TEST(PclTools, MlsSmoothingMovesEachPointWhereTheToolDoes) {
  // A noisy sphere: every point has neighbours within the radius, so the
  // tool's output holds each point at its own index.
  auto points = testing_support::SpherePoints(2000, 50.0f);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 0.3f);
  for (Vec3f& p : points) p = p * (1.0f + noise(random) / 50.0f);
  pcl::PointCloud<pcl::PointXYZ> cloud;
  for (const Vec3f& p : points) cloud.push_back(pcl::PointXYZ(p.x, p.y, p.z));

  TempDir dir;
  const std::string in = (dir.path / "in.pcd").string(), out = (dir.path / "out.pcd").string();
  ASSERT_EQ(pcl::io::savePCDFileBinary(in, cloud), 0);
  // The tool weighs neighbours by 0 unless told; the library itself (and
  // so our worker) uses the radius squared.
  ASSERT_TRUE(RunTool("pcl_mls_smoothing " + in + " " + out +
                  " -radius 8 -sqr_gauss_param 64 -polynomial_order 1"));
  pcl::PointCloud<pcl::PointXYZ> tool;
  ASSERT_EQ(pcl::io::loadPCDFile(out, tool), 0);

  testing_support::MeshData mesh;
  mesh.positions = points;
  testing_support::LoadModel(mesh);
  Triangulation2DSettings = {};
  Triangulation2DSettings.PreserveFeatures = 0;
  ASSERT_EQ(MlsSmooth(8.0), 1);
  ASSERT_EQ(int32_t(tool.size()), MeshRecord.VertexCount);
  int moved = 0;
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
    const Vec3f& p = MeshRecord.Positions[i];
    EXPECT_EQ(p.x, tool[std::size_t(i)].x) << i;
    EXPECT_EQ(p.y, tool[std::size_t(i)].y) << i;
    EXPECT_EQ(p.z, tool[std::size_t(i)].z) << i;
    moved += !(p == points[std::size_t(i)]);
  }
  EXPECT_GT(moved, 1900);
  ResetSystem(true);
}

}  // namespace
