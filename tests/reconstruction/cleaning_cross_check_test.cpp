// The cleaning filters beside pcl-tools (pcl_outlier_removal,
// pcl_passthrough_filter, pcl_voxel_grid) on PCD dumps of CGAL's noisy
// sphere_20k.xyz, and the overlap cores beside SciPy's k-d tree
// (query_ball_point) and Open3D's point-cloud distance; Poisson
// reconstruction of the same sphere beside Open3D's.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <pcl/io/pcd_io.h>
#include <pcl/point_types.h>
#include <vtkPolyData.h>
#ifdef SORVANE_HAVE_OPEN3D
#include <open3d/geometry/PointCloud.h>
#include <open3d/geometry/TriangleMesh.h>
#endif

#include "reconstruction/cleaning_filters.h"
#include "reconstruction/overlap_merge.h"
#include "reconstruction/point_cloud_surfaces.h"
#include "reconstruction/surface_gap.h"
#include "model/poly_data_bridge.h"
#include "support/scripted_dialogs.h"

namespace {

// Lexicographic order on x, then y, then z. Sorting both outputs this way lets them be compared
// without depending on point order.
bool Less(const Vec3f& a, const Vec3f& b) { return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z); }

// Reads only the first three numbers of each line. Lines that don't start with three numbers are
// skipped, and extra columns such as normals are ignored.
std::vector<Vec3f> ReadXyz(const std::string& path) {
  std::vector<Vec3f> p;
  std::ifstream f(path);
  float x, y, z;
  std::string line;
  while (std::getline(f, line)) {
    std::istringstream s(line);
    if (s >> x >> y >> z) p.emplace_back(x, y, z);
  }
  return p;
}

// CGAL's sphere with 300 stray points around it.
std::vector<Vec3f> NoisySphere() {
  std::vector<Vec3f> p = ReadXyz(SORVANE_CGAL_POINTS "/sphere_20k.xyz");
  // A fixed seed makes the 300 stray points identical on every run. Each coordinate falls in [-2,
  // 2).
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-2, 2);
  for (int i = 0; i < 300; ++i) p.emplace_back(u(rng), u(rng), u(rng));
  return p;
}

void WritePcd(const std::string& path, const std::vector<Vec3f>& p) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // ASCII PCD v0.7 with WIDTH equal to POINTS and HEIGHT 1, meaning an unorganised cloud of float
  // x, y, z.
  std::fprintf(f,
               "# .PCD v0.7\nVERSION 0.7\nFIELDS x y z\nSIZE 4 4 4\nTYPE F F F\nCOUNT 1 1 1\n"
               "WIDTH %zu\nHEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS %zu\nDATA ascii\n",
               p.size(), p.size());
  // %.9g round-trips each float exactly, so pcl reads the same values that our filters get.
  for (const Vec3f& v : p) std::fprintf(f, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
  ASSERT_EQ(std::fclose(f), 0);
}

// Takes its argument by value, so the caller's vector is left unsorted.
std::vector<Vec3f> Sorted(std::vector<Vec3f> p) {
  std::sort(p.begin(), p.end(), Less);
  return p;
}

TEST(CleaningCrossCheck, FiltersEqualPclTools) {
  testing_support::ScopedScriptedDialogs dialogs;
  const std::vector<Vec3f> input = NoisySphere();
  ASSERT_GT(input.size(), 20000u);
  const std::string in = ::testing::TempDir() + "cleaning_in.pcd";
  const std::string out = ::testing::TempDir() + "cleaning_out.pcd";
  WritePcd(in, input);
  CleaningFilterSettings statistical, radius, pass, voxel;
  statistical.statistical = true;
  statistical.n_points = 10;
  statistical.threshold = 0.9;
  radius.radius_outlier = true;
  radius.radius = 0.05;
  radius.min_neighbors = 4;
  pass.pass_through = true;
  pass.axis = "z";
  pass.minimum = 0;
  pass.maximum = 100;
  voxel.voxel_grid = true;
  voxel.leaf_size = 0.1;
  struct Case {
    const char* name;
    CleaningFilterSettings settings;
    std::string tool;
    float tolerance;
  };
  // The outlier and pass-through filters keep a subset of the input points, so they must match
  // exactly. The voxel grid outputs centroids whose sums may round differently, hence the 1e-5
  // tolerance.
  const Case cases[] = {
      {"statistical", statistical,
       "pcl_outlier_removal IN OUT -method statistical -mean_k 10 -std_dev_mul 0.9", 0},
      {"radius", radius, "pcl_outlier_removal IN OUT -method radius -radius 0.05 -min_pts 4", 0},
      {"pass-through", pass, "pcl_passthrough_filter IN OUT -field z -min 0 -max 100 -keep 0", 0},
      {"voxel grid", voxel, "pcl_voxel_grid IN OUT -leaf 0.1,0.1,0.1", 1e-5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Substitutes the file paths for the IN and OUT placeholders. Tool output is discarded; only
    // the exit status is checked.
    std::string command = c.tool;
    command.replace(command.find("IN"), 2, in);
    command.replace(command.find("OUT"), 3, out);
    command += " > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    pcl::PointCloud<pcl::PointXYZ> tool;
    ASSERT_EQ(pcl::io::loadPCDFile(out, tool), 0);
    std::vector<Vec3f> want;
    for (const auto& q : tool) want.emplace_back(q.x, q.y, q.z);
    want = Sorted(want);

    std::vector<Vec3f> p = input;
    int32_t n = int32_t(p.size());
    // Filters in place without colours. n goes in as the input count and comes back as the kept
    // count, with the kept points first.
    ASSERT_TRUE(FilterColoredCloud(c.settings, p.data(), nullptr, &n));
    // Every filter removes something. For example, the pass-through filter on z 0..100 drops the
    // sphere's lower half.
    ASSERT_LT(n, int32_t(input.size()));
    const std::vector<Vec3f> got = Sorted(std::vector<Vec3f>(p.begin(), p.begin() + n));
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_NEAR(got[i].x, want[i].x, c.tolerance) << i;
      ASSERT_NEAR(got[i].y, want[i].y, c.tolerance) << i;
      ASSERT_NEAR(got[i].z, want[i].z, c.tolerance) << i;
    }
  }
  std::remove(in.c_str());
  std::remove(out.c_str());
}

// Two overlapping scans: a patch of the sphere and the same patch shifted a
// little, with jitter, so that neighbour counts of 0, 1 and more all occur.
void OverlappingScans(std::vector<Vec3f>& a, std::vector<Vec3f>& b) {
  const std::vector<Vec3f> sphere = ReadXyz(SORVANE_CGAL_POINTS "/sphere_20k.xyz");
  std::mt19937 rng(9);
  std::uniform_real_distribution<float> j(-0.01f, 0.01f);
  a.clear();
  b.clear();
  for (const Vec3f& p : sphere) {
    // B is every sphere point with x above 0.2, unmoved.
    if (p.x > 0.2f) b.push_back(p);
    // In the band 0.2 < x < 0.5, every point also goes to A, moved up to 0.01 in x and y and 0.005
    // in z. Below 0.2, a point joins A only while A's size is a multiple of 3.
    if (p.x < 0.5f && (a.size() % 3 == 0 || p.x > 0.2f))
      a.emplace_back(p.x + j(rng), p.y + j(rng), p.z + 0.005f);
  }
}

TEST(OverlapCrossCheck, AveragingEqualsSciPyRemovalEqualsOpen3D) {
  testing_support::ScopedScriptedDialogs dialogs;
  std::vector<Vec3f> a, b;
  OverlappingScans(a, b);
  ASSERT_LT(a.size(), b.size());
  // A band point's offset is at most sqrt(0.01² + 0.01² + 0.005²) = 0.015, which is under 0.02. So
  // each one has its unmoved copy in B within the radius.
  const double radius = 0.02;
  const std::string dir = ::testing::TempDir();
  auto dump = [](const std::string& path, const std::vector<Vec3f>& p) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    for (const Vec3f& v : p) std::fprintf(f, "%.9g %.9g %.9g\n", v.x, v.y, v.z);
    std::fclose(f);
  };
  dump(dir + "overlap_a.xyz", a);
  dump(dir + "overlap_b.xyz", b);

  // Averaging against SciPy, point for point and in order.
  std::vector<Vec3f> aa = a, bb = b;
  // Gives B's array room for all of A's points after B's own.
  bb.resize(b.size() + a.size());
  int32_t na = 0, nb = int32_t(b.size());
  // A's count starts at 0 and B's at its size. Both are read back below as the lengths of the
  // averaged arrays.
  ASSERT_TRUE(AveragePointsWithinRadius(aa.data(), bb.data(), int32_t(a.size()), &na, &nb, radius));
  if (std::string(SORVANE_REFERENCE_PYTHON).empty()) {
    GTEST_LOG_(INFO) << "SciPy not found: averaging reference skipped";
  } else {
    // The reference script gets both dumps, the radius and an output path.
    const std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " " +
                                SORVANE_OVERLAP_REFERENCE + " " + dir + "overlap_a.xyz " + dir +
                                "overlap_b.xyz 0.02 " + dir + "overlap_ref.txt";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream f(dir + "overlap_ref.txt");
    std::string tag;
    int32_t count = 0;
    // The reference file holds a tag and a count, then that many points: first for A, then for B.
    f >> tag >> count;
    ASSERT_EQ(tag, "a");
    ASSERT_EQ(count, na);
    ASSERT_GT(na, 0);
    for (int32_t i = 0; i < na; ++i) {
      Vec3f p;
      f >> p.x >> p.y >> p.z;
      // Exact equality point by point, so our order and rounding must match SciPy's.
      ASSERT_EQ(p, aa[size_t(i)]) << "A " << i;
    }
    f >> tag >> count;
    ASSERT_EQ(tag, "b");
    ASSERT_EQ(count, nb);
    // Equality with the original B would mean no averaging took place.
    ASSERT_NE(std::vector<Vec3f>(bb.begin(), bb.begin() + nb), b);  // means were made
    for (int32_t i = 0; i < nb; ++i) {
      Vec3f p;
      f >> p.x >> p.y >> p.z;
      ASSERT_EQ(p, bb[size_t(i)]) << "B " << i;
    }
  }

#ifdef SORVANE_HAVE_OPEN3D
  // Removal: the points of A farther than R from B.
  std::vector<Vec3f> ra = a;
  int32_t kept = 0;
  // Kept points of A are moved to the front of ra, and their count is written to kept.
  ASSERT_TRUE(KeepPointsOutsideRadius(ra.data(), b.data(), int32_t(a.size()), int32_t(b.size()),
                                      radius, &kept));
  open3d::geometry::PointCloud pa, pb;
  for (const Vec3f& p : a) pa.points_.emplace_back(p.x, p.y, p.z);
  for (const Vec3f& p : b) pb.points_.emplace_back(p.x, p.y, p.z);
  // Gives each point of A its distance to the nearest point of B.
  const std::vector<double> d = pa.ComputePointCloudDistance(pb);
  std::vector<Vec3f> want;
  for (size_t i = 0; i < a.size(); ++i)
    if (d[i] > radius) want.push_back(a[i]);
  // The reference must keep some of A and remove some, so the comparison is not trivial.
  ASSERT_GT(want.size(), 0u);
  ASSERT_LT(want.size(), a.size());
  // Equal as a prefix, so the removal must also keep A's original order.
  EXPECT_EQ(std::vector<Vec3f>(ra.begin(), ra.begin() + kept), want);
#else
  GTEST_LOG_(INFO) << "Open3D not found: removal reference skipped";
#endif
}

#ifdef SORVANE_HAVE_OPEN3D
// CGAL's noisy sphere through our Poisson worker (100-neighbour normals,
// depth 8) and through Open3D's Poisson reconstruction (its own normals from
// 100 neighbours, turned outward): the two surfaces lie within a fraction of
// a percent of the diagonal of each other.
TEST(PoissonCrossCheck, SphereBesideOpen3DsPoisson) {
  const std::vector<Vec3f> points = ReadXyz(SORVANE_CGAL_POINTS "/sphere_20k.xyz");
  ASSERT_GT(points.size(), 10000u);
  vtkSmartPointer<vtkPolyData> input;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, input, points.data(), nullptr, int32_t(points.size()), 0));
  vtkSmartPointer<vtkPolyData> ours;
  PoissonReconstruct(input, 100, 8, 8, 8, ours);
  ASSERT_GT(ours->GetNumberOfPolys(), 1000);

  open3d::geometry::PointCloud cloud;
  for (const Vec3f& p : points) cloud.points_.emplace_back(p.x, p.y, p.z);
  cloud.EstimateNormals(open3d::geometry::KDTreeSearchParamKNN(100));
  // On a sphere, each outward normal points away from the cloud's centre. So a normal facing the
  // centre is flipped.
  const Eigen::Vector3d centre = cloud.GetCenter();
  for (std::size_t i = 0; i < cloud.points_.size(); ++i)
    if (cloud.normals_[i].dot(cloud.points_[i] - centre) < 0) cloud.normals_[i] *= -1;
  const auto theirs = std::get<0>(
      open3d::geometry::TriangleMesh::CreateFromPointCloudPoisson(cloud, 8, 0, 1.1f, false, 1));
  vtkSmartPointer<vtkPolyData> reference;
  std::vector<Vec3f> vertices;
  std::vector<Triangle> triangles;
  // Vertices are narrowed to float to fit the bridge's Vec3f mesh form.
  for (const auto& v : theirs->vertices_) vertices.emplace_back(float(v.x()), float(v.y()), float(v.z()));
  for (const auto& t : theirs->triangles_) triangles.emplace_back(t[0], t[1], t[2]);
  ASSERT_TRUE(PolyDataFromMesh(nullptr, reference, vertices.data(), triangles.data(),
                               int32_t(vertices.size()), int32_t(triangles.size())));
  ASSERT_GT(reference->GetNumberOfPolys(), 1000);

  double b[6];
  input->GetBounds(b);
  // The input's bounding-box diagonal, used so the gap is a fraction of the sphere's size rather
  // than an absolute distance.
  const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                                    (b[5] - b[4]) * (b[5] - b[4]));
  // The gap is measured both ways, so a part present in only one surface still raises one of the
  // two means.
  const double there = testing_support::GapToSurface(ours, reference).mean / diagonal;
  const double back = testing_support::GapToSurface(reference, ours).mean / diagonal;
  std::printf("Poisson beside Open3D's: mean %.3f%% and %.3f%% of the diagonal\n", 100 * there,
              100 * back);
  // Each mean gap must stay under 1% of the diagonal.
  EXPECT_LT(there, 0.01);
  EXPECT_LT(back, 0.01);
}
#endif

}  // namespace
