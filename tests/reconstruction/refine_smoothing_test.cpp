// "Refine Smoothing" on the model and on scene objects: a noisy plane
// flattened exactly as the point-cloud library's moving least squares and
// its pcl_mls_smoothing tool do it, a real scanned sphere narrowed, what
// the fit drops, and what meshes and colours keep.
#include "reconstruction/refine_smoothing.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <pcl/io/pcd_io.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#include <pcl/search/kdtree.h>
#include <pcl/surface/mls.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "reconstruction/batch_objects.h"
#include "reconstruction/registration_fixture.h"
#include "reconstruction/scene_object_test.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace fs = std::filesystem;

namespace {

// 50 x 50 points at spacing 1, z ~ N(0, 0.05).
std::vector<Vec3f> NoisyPlane() {
  // A fixed seed gives the same noise every run, so the program's output and both library runs can
  // be compared point by point.
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 0.05f);
  std::vector<Vec3f> points;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) points.emplace_back(float(i), float(j), noise(random));
  return points;
}

// Population standard deviation of z, dividing by n rather than n - 1; n must be positive.
double StdZ(const Vec3f* p, int n) {
  double mean = 0, square = 0;
  for (int i = 0; i < n; ++i) mean += p[i].z;
  mean /= n;
  for (int i = 0; i < n; ++i) square += (p[i].z - mean) * (p[i].z - mean);
  return std::sqrt(square / n);
}

// Loads the points as a model with no triangles; given colours fill a zeroed array of VertexCount
// entries, so there must be no more colours than points.
void LoadPoints(const std::vector<Vec3f>& points, const std::vector<ColorRGBA>& colours = {}) {
  testing_support::MeshData cloud;
  cloud.positions = points;
  testing_support::LoadModel(cloud);
  if (!colours.empty()) {
    MeshRecord.Colors = ModelAllocateZeroed<ColorRGBA>(MeshRecord.VertexCount);
    std::copy(colours.begin(), colours.end(), MeshRecord.Colors);
  }
}

std::vector<Vec3f> Model() {
  return {MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount};
}

class RefineSmoothing : public testing_support::SceneObjectTest {
 protected:
  // Puts back the radius and feature switch that tests change, so the next test smooths at radius
  // 5 with feature preservation off.
  void TearDown() override {
    RefineSearchRadius = 5.0f;
    RefinePreserveFeature = 0;
    SceneObjectTest::TearDown();
  }
};

TEST_F(RefineSmoothing, FlattensANoisyPlaneAsTheLibraryAndItsToolDo) {
  const std::vector<Vec3f> plane = NoisyPlane();
  LoadPoints(plane);
  // The seeded noise must really spread above 0.04 before a flattening can mean anything.
  ASSERT_GT(StdZ(plane.data(), 2500), 0.04);
  RefineSmooth();
  ASSERT_EQ(MeshRecord.VertexCount, 2500);
  EXPECT_LT(StdZ(MeshRecord.Positions, 2500), 0.02);
  // The points at x = 49 keep their x, so the recomputed bounds still reach the plane's edge.
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 49.0f, 0.01);

  // The library directly: plane fit (order 1), radius 5, one thread.
  pcl::PointCloud<pcl::PointXYZ>::Ptr cloud(new pcl::PointCloud<pcl::PointXYZ>);
  for (const Vec3f& p : plane) cloud->push_back(pcl::PointXYZ(p.x, p.y, p.z));
  pcl::MovingLeastSquares<pcl::PointXYZ, pcl::PointXYZ> mls;
  mls.setInputCloud(cloud);
  mls.setSearchMethod(pcl::search::KdTree<pcl::PointXYZ>::Ptr(new pcl::search::KdTree<pcl::PointXYZ>));
  mls.setPolynomialOrder(1);
  mls.setSearchRadius(5);
  pcl::PointCloud<pcl::PointXYZ> direct;
  // The output keeps the input order and count, so library point i is matched with model point i.
  mls.process(direct);
  ASSERT_EQ(direct.size(), 2500u);
  for (int i = 0; i < 2500; ++i) {
    ASSERT_NEAR(MeshRecord.Positions[i].x, direct[i].x, 1e-5) << i;
    ASSERT_NEAR(MeshRecord.Positions[i].z, direct[i].z, 1e-5) << i;
  }

  // The library's own command-line tool.
  const std::string in = (dir_ / "plane.pcd").string(), out = (dir_ / "smooth.pcd").string();
  ASSERT_EQ(pcl::io::savePCDFileBinary(in, *cloud), 0);
  // sqr_gauss_param 25 is the radius squared, the weight the direct call derives from radius 5, so
  // the tool runs the same fit.
  const std::string command = "pcl_mls_smoothing " + in + " " + out +
                              " -radius 5 -sqr_gauss_param 25 -polynomial_order 1 > /dev/null";
  // A missing or failing tool only skips the rest; the direct comparison has already passed by
  // then.
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "pcl_mls_smoothing did not run";
  pcl::PointCloud<pcl::PointXYZ> tool;
  ASSERT_EQ(pcl::io::loadPCDFile(out, tool), 0);
  ASSERT_EQ(tool.size(), 2500u);
  for (int i = 0; i < 2500; ++i) {
    ASSERT_NEAR(MeshRecord.Positions[i].y, tool[i].y, 1e-5) << i;
    ASSERT_NEAR(MeshRecord.Positions[i].z, tool[i].z, 1e-5) << i;
  }
}

TEST_F(RefineSmoothing, NarrowsTheRadiiOfAScannedSphere) {
  const char* data = "/usr/share/doc/libcgal-demo/data.tar.gz";
  if (!fs::exists(data)) GTEST_SKIP() << "libcgal-demo is not installed";
  const std::string command = std::string("tar -xzf ") + data + " -C " + dir_.string() +
                              " data/points_3/sphere_20k.xyz";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream f(dir_ / "data/points_3/sphere_20k.xyz");
  std::vector<Vec3f> points;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    float x, y, z;
    // Lines that do not start with three numbers are skipped.
    if (s >> x >> y >> z) points.emplace_back(x, y, z);
  }
  ASSERT_GT(points.size(), 10000u);
  // Spread of the distances from the centroid, before and after.
  auto spread = [](const Vec3f* p, size_t n) {
    Vec3f c(0, 0, 0);
    for (size_t i = 0; i < n; ++i) c = c + p[i];
    c = c * (1.0f / float(n));
    double mean = 0, square = 0;
    for (size_t i = 0; i < n; ++i) mean += Length(p[i] - c);
    mean /= double(n);
    for (size_t i = 0; i < n; ++i) square += std::pow(Length(p[i] - c) - mean, 2);
    return std::sqrt(square / double(n)) / mean;
  };
  LoadPoints(points);
  const double before = spread(points.data(), points.size());
  float extent = 0;
  // Largest |x| over the points; the search radius is a tenth of it.
  for (const Vec3f& p : points) extent = std::max(extent, std::fabs(p.x));
  // About 50 neighbours a point; second-order fit.
  RefineSearchRadius = extent * 0.1f;
  RefinePreserveFeature = 1;
  RefineSmooth();
  // Most points must survive: of 20,000 input points more than 18,000 must remain.
  ASSERT_GT(MeshRecord.VertexCount, int32_t(points.size() * 9 / 10));
  // The spread must fall below 70% of what the raw scan had.
  EXPECT_LT(spread(MeshRecord.Positions, size_t(MeshRecord.VertexCount)), before * 0.7);
}

TEST_F(RefineSmoothing, WhatTheFitDropsOnCloudsAndMeshes) {
  // Two points: nothing at all.
  LoadPoints({{0, 0, 0.1f}, {1, 0, 0}});
  RefineSmooth();
  // Two points are too few for a fit, so the positions come back untouched, the 0.1 in z included.
  EXPECT_EQ(Model(), (std::vector<Vec3f>{{0, 0, 0.1f}, {1, 0, 0}}));

  // A cloud with one point far from the rest: the others keep their own
  // colours, the far one goes.
  std::vector<Vec3f> plane = NoisyPlane();
  plane.resize(100);
  // The far point sits at index 40, making 101 points; the fit drops it, which leaves the 100
  // checked below.
  plane.insert(plane.begin() + 40, Vec3f(500, 500, 500));
  std::vector<ColorRGBA> colours;
  // Red grows with the index (i / 200), so each colour tells which input point it came from: point
  // 41 has 0.205.
  for (size_t i = 0; i < plane.size(); ++i) colours.emplace_back(float(i) / 200, 0.5f, 0, 0.25f);
  LoadPoints(plane, colours);
  RefineSmooth();
  ASSERT_EQ(MeshRecord.VertexCount, 100);
  EXPECT_EQ(MeshRecord.Colors[39].r, colours[39].r);
  // With point 40 gone every later point moves down one place, so output 40 is input 41 with its
  // own colour.
  EXPECT_EQ(MeshRecord.Colors[40].r, colours[41].r);
  EXPECT_EQ(MeshRecord.Colors[99].a, 0.25f);
  EXPECT_NEAR(MeshRecord.Positions[40].x, plane[41].x, 0.1);
  EXPECT_LT(MeshRecord.BoundsMax.x, 100.0f);

  // A mesh moves only when every vertex came back.
  testing_support::MeshData grid = testing_support::Grid(10, 10);
  for (size_t i = 0; i < grid.positions.size(); ++i) grid.positions[i].z = (i % 2) ? 0.1f : -0.1f;
  testing_support::LoadModel(grid);
  RefineSmooth();
  // Here every vertex came back, so the positions flatten while the triangles stay and the face
  // normals are recomputed at unit length.
  EXPECT_LT(StdZ(MeshRecord.Positions, MeshRecord.VertexCount), 0.05);
  EXPECT_EQ(MeshRecord.TriangleCount, 200);
  EXPECT_NEAR(Length(MeshRecord.FaceNormals[0]), 1.0, 1e-5);
  // The extra vertex lies in no triangle, far from the grid.
  grid.positions.push_back({300, 300, 300});  // a vertex the fit drops
  testing_support::LoadModel(grid);
  const std::vector<Vec3f> before = Model();
  RefineSmooth();
  EXPECT_EQ(Model(), before);
}

TEST_F(RefineSmoothing, SceneObjectsAreSmoothedAndWrittenBack) {
  // Two clouds: each smoothed in place with its colours.
  std::vector<Vec3f> plane = NoisyPlane();
  // 1000 points go to a and 1500 to b; b's far point makes 1501, and the model 2501.
  std::vector<Vec3f> a(plane.begin(), plane.begin() + 1000), b(plane.begin() + 1000, plane.end());
  b.push_back({900, 900, 900});  // dropped by the fit
  const std::string pa = Write("a.xyz", registration_fixture::PointText(a));
  // b is written as comma-separated ASC lines, so both import formats are used.
  const std::string pb = Write("b.asc", registration_fixture::PointText(b, true));
  dialogs_->file_answers.push_back({pa, pb});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  ASSERT_EQ(MeshRecord.VertexCount, 2501);
  // Index 2000 lies in b, which starts at model index 1000; its colour is kept to compare after
  // smoothing.
  const ColorRGBA palette = MeshRecord.Colors[2000];
  RefineSmooth();
  ASSERT_EQ(MeshRecord.VertexCount, 2500);
  // The drop is written back into b's own object: 1501 points become 1500.
  EXPECT_EQ(SceneObjectList[1].PolyData->GetNumberOfPoints(), 1500);
  EXPECT_LT(StdZ(MeshRecord.Positions, 1000), 0.03);
  // Index 2499 is b's last surviving point, which must still carry b's colour.
  EXPECT_EQ(MeshRecord.Colors[2499].b, palette.b);
  EXPECT_LT(MeshRecord.BoundsMax.x, 100.0f);
  // Clears the model, the objects and the folder and makes a fresh folder, so the mesh half starts
  // empty.
  TearDown();
  SetUp();

  // Two meshes: the shown meshes are smoothed and stay so past the next
  // update of their normals filters.
  testing_support::MeshData grid = testing_support::Grid(10, 10);
  for (size_t i = 0; i < grid.positions.size(); ++i)
    grid.positions[i].z = (i % 2) ? 0.1f : -0.1f;
  const std::string ply = testing_support::PlyText(grid.positions, grid.triangles);
  dialogs_->file_answers.push_back({Write("a.ply", ply), Write("b.ply", ply)});
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  const int32_t triangles = MeshRecord.TriangleCount;
  RefineSmooth();
  for (int i = 0; i < 2; ++i) {
    // Modified makes the normals filter run again from the object's data, so the point read below
    // reflects what was written back rather than an earlier output.
    SceneObjectList[i].Normals->Modified();
    SceneObjectList[i].Normals->Update();
    vtkPolyData* shown = SceneObjectList[i].Normals->GetOutput();
    double p[3];
    // Point 1 started at z = 0.1, as every odd-indexed grid vertex did.
    shown->GetPoint(1, p);
    EXPECT_LT(std::fabs(p[2]), 0.05) << i;
  }
  EXPECT_EQ(MeshRecord.TriangleCount, triangles);
  EXPECT_LT(StdZ(MeshRecord.Positions, MeshRecord.VertexCount), 0.05);
}

// A failure inside the library (here memory running out under a tight
// address-space limit, in a child process) shows the #11 box and leaves the
// model as it was.
TEST_F(RefineSmoothing, ALibraryFailureIsReportedAndTheModelStays) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve the address space themselves";
#else
  // The threadsafe style starts the child as a fresh run of the test binary instead of a plain
  // fork of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<Vec3f> plane;
  for (int i = 0; i < 300; ++i)
    for (int j = 0; j < 300; ++j) plane.emplace_back(float(i), float(j), float((i * j) % 3) * 0.1f);
  auto child = [&] {
    LoadPoints(plane);
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    // statm's first field is the process size in pages. The limit is that size in bytes plus 4 MiB
    // (4 << 20 = 4,194,304 bytes), so the loaded model fits and smoothing 90,000 points has only 4
    // MiB more to allocate in.
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (4u << 20);
    const rlimit limit{room, room};
    // RLIMIT_AS caps the address space, so an allocation beyond it fails inside the library.
    setrlimit(RLIMIT_AS, &limit);
    RefineSmooth();
    const bool reported =
        dialogs_->boxes.size() == 1 && dialogs_->boxes[0].title == "Memory Allocation Error - #11";
    const bool kept = Model() == plane;
    // _Exit skips destructors and exit handlers that would otherwise run under the limit. Code 0
    // means exactly one box with that title appeared and the positions equal the input.
    std::_Exit(reported && kept ? 0 : 1);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
