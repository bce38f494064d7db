// The surfaces from points and the outlier filter beside independent
// libraries: SciPy's qhull (2D Delaunay, convex hull) and k-d tree, and
// CGAL's advancing-front surface reconstruction (also beside the greedy
// projection).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <CGAL/Advancing_front_surface_reconstruction.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vtkCellArray.h>
#include <vtkCellCenters.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "power_crust/crust_checks.h"
#include "reconstruction/point_cloud_surfaces.h"
#include "reconstruction/power_crust/power_crust.h"
#include "reconstruction/sphere_points.h"
#include "reconstruction/surface_gap.h"
#include "reconstruction/surface_from_points.h"
#include "reconstruction/vtk_point_set_outlier_removal.h"

namespace {

namespace fs = std::filesystem;
using Point = std::array<double, 3>;
using Triangle = std::array<long, 3>;

const char* const kPython = SORVANE_REFERENCE_PYTHON;
const char* const kScript = SORVANE_SURFACE_REFERENCE;
const char* const kCgalDemoData = "/usr/share/doc/libcgal-demo/data.tar.gz";

vtkSmartPointer<vtkPolyData> Cloud(const std::vector<Point>& xyz) {
  vtkNew<vtkPoints> points;
  for (const Point& p : xyz) points->InsertNextPoint(p.data());
  auto cloud = vtkSmartPointer<vtkPolyData>::New();
  cloud->SetPoints(points);
  return cloud;
}

// Uniform points on a float grid, as the model stores them.
std::vector<Point> RandomPoints(int n, unsigned seed, bool flat) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> u(0, 1);
  std::vector<Point> xyz(n);
  for (Point& p : xyz) {
    const float x = float(u(random)), y = float(u(random)), z = float(u(random));
    p = {x, y, flat ? double(float(0.1 * std::sin(6 * x) * y)) : double(z)};
  }
  return xyz;
}

vtkSmartPointer<vtkPolyData> Surface(int mode, const std::vector<Point>& xyz, double p1,
                                     double p2 = 0) {
  auto output = vtkSmartPointer<vtkPolyData>::New();
  EXPECT_TRUE(GenerateMeshFromPoints(mode, 0, 0, 0, Cloud(xyz), output, p1, p2, 0, 0));
  return output;
}

// The surface's triangles as sorted triples of input point indices (every
// surface point must be an input point).
std::set<Triangle> InputTriangles(vtkPolyData* surface, const std::vector<Point>& xyz) {
  std::map<Point, long> where;
  for (std::size_t i = 0; i < xyz.size(); ++i) where[xyz[i]] = long(i);
  std::set<Triangle> triangles;
  vtkNew<vtkIdList> ids;
  for (vtkIdType c = 0; c < surface->GetNumberOfCells(); ++c) {
    surface->GetCellPoints(c, ids);
    EXPECT_EQ(ids->GetNumberOfIds(), 3);
    Triangle t;
    for (int k = 0; k < 3; ++k) {
      Point p;
      surface->GetPoint(ids->GetId(k), p.data());
      const auto found = where.find(p);
      if (found == where.end()) {
        ADD_FAILURE() << "a surface point that is no input point";
        return {};
      }
      t[k] = found->second;
    }
    std::sort(t.begin(), t.end());
    triangles.insert(t);
  }
  return triangles;
}

// Runs the SciPy reference on the points; its output's lines as numbers.
class Reference {
 public:
  Reference() {
    const fs::path dir = fs::temp_directory_path();
    const std::string stem = "surface_reference_" + std::to_string(getpid());
    in_ = dir / (stem + ".in");
    out_ = dir / (stem + ".out");
  }
  ~Reference() {
    std::error_code ignored;
    fs::remove(in_, ignored);
    fs::remove(out_, ignored);
  }

  std::ifstream Run(const char* mode, const std::vector<Point>& xyz,
                    const std::string& extra = "") {
    {
      std::ofstream in(in_);
      in.precision(17);
      for (const Point& p : xyz) in << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
    }
    const std::string command = std::string(kPython) + " " + kScript + " " + mode + " " +
                                in_.string() + " " + out_.string() + " " + extra;
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return std::ifstream(out_);
  }

 private:
  fs::path in_, out_;
};

std::set<Triangle> ReadTriangles(std::ifstream& in) {
  std::set<Triangle> triangles;
  Triangle t;
  while (in >> t[0] >> t[1] >> t[2]) {
    std::sort(t.begin(), t.end());
    triangles.insert(t);
  }
  return triangles;
}

// Every edge of a closed surface is shared by exactly two triangles.
bool IsClosed(const std::set<Triangle>& triangles) {
  std::map<std::pair<long, long>, int> edges;
  for (const Triangle& t : triangles)
    for (int k = 0; k < 3; ++k) ++edges[std::minmax(t[k], t[(k + 1) % 3])];
  return std::all_of(edges.begin(), edges.end(), [](const auto& e) { return e.second == 2; });
}

class SurfaceCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!*kPython) GTEST_SKIP() << "python3 with NumPy and SciPy is not installed";
  }
  Reference reference_;
};

TEST_F(SurfaceCrossCheck, Delaunay2DIsQhullsTriangulationOfTheProjectionLessHullSlivers) {
  const std::vector<Point> xyz = RandomPoints(2000, 3, true);
  const std::set<Triangle> ours = InputTriangles(Surface(kDelaunay2D, xyz, 0.0), xyz);
  std::ifstream out = reference_.Run("delaunay2d", xyz);
  const std::set<Triangle> qhull = ReadTriangles(out);
  ASSERT_GT(qhull.size(), 3900u);
  for (const Triangle& t : ours) ASSERT_TRUE(qhull.count(t)) << t[0] << ' ' << t[1] << ' ' << t[2];
  // What is missing are thin triangles along the hull.
  std::printf("%zu of qhull's %zu triangles\n", ours.size(), qhull.size());
  EXPECT_GE(ours.size(), qhull.size() * 98 / 100);
  // The points fill the unit square: the missing triangles lie along its
  // border.
  for (const Triangle& t : qhull) {
    if (ours.count(t)) continue;
    bool near_border = false;
    for (int a = 0; a < 2; ++a) {
      const double c = (xyz[t[0]][a] + xyz[t[1]][a] + xyz[t[2]][a]) / 3;
      near_border = near_border || c < 0.05 || c > 0.95;
    }
    EXPECT_TRUE(near_border) << "a missing triangle inside: " << t[0] << ' ' << t[1] << ' ' << t[2];
  }
}

TEST_F(SurfaceCrossCheck, Delaunay3DOfASphereIsQhullsHullLessSlivers) {
  std::vector<Point> xyz;
  for (const Vec3f& p : testing_support::SpherePoints(2000, 50.0f)) xyz.push_back({p.x, p.y, p.z});
  const std::set<Triangle> ours = InputTriangles(Surface(kDelaunay3D, xyz, 0.0), xyz);
  std::ifstream out = reference_.Run("hull", xyz);
  double volume = 0;
  out >> volume;
  const std::set<Triangle> hull = ReadTriangles(out);
  ASSERT_EQ(hull.size(), 3996u);
  for (const Triangle& t : ours) ASSERT_TRUE(hull.count(t)) << t[0] << ' ' << t[1] << ' ' << t[2];
  EXPECT_GE(ours.size(), hull.size() - 20);
}

TEST_F(SurfaceCrossCheck, Delaunay3DOfAFilledCubeIsAClosedSurfaceInsideTheHull) {
  const std::vector<Point> xyz = RandomPoints(2000, 7, false);
  vtkSmartPointer<vtkPolyData> surface = Surface(kDelaunay3D, xyz, 0.0);
  const std::set<Triangle> ours = InputTriangles(surface, xyz);
  EXPECT_TRUE(IsClosed(ours));
  std::ifstream out = reference_.Run("hull", xyz);
  double hull_volume = 0;
  out >> hull_volume;
  vtkNew<vtkMassProperties> mass;
  mass->SetInputData(surface);
  mass->Update();
  // Its vertices are input points, so it cannot leave the hull: it encloses
  // a little less, through the concave dents the alpha test leaves.
  EXPECT_LT(mass->GetVolume(), hull_volume);
  EXPECT_GT(mass->GetVolume(), 0.9 * hull_volume);
  EXPECT_GT(ours.size(), ReadTriangles(out).size());
}

TEST_F(SurfaceCrossCheck, OutlierOrderIsTheKdTreeRankingOfSciPy) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> u(-10, 10);
  std::vector<Point> xyz(3000);
  for (Point& p : xyz) p = {double(float(u(random))), double(float(u(random))), double(float(u(random)))};
  vtkNew<vtkPointSetOutlierRemoval> filter;
  filter->SetInputData(Cloud(xyz));
  filter->SetOutlierFraction(0.0);
  filter->Update();
  vtkPolyData* output = filter->GetOutput();
  ASSERT_EQ(output->GetNumberOfPoints(), 3000);

  std::ifstream out = reference_.Run("nearest", xyz);
  std::vector<double> scipy;
  for (double d; out >> d;) scipy.push_back(d);
  ASSERT_EQ(scipy.size(), xyz.size());
  std::map<Point, long> where;
  for (std::size_t i = 0; i < xyz.size(); ++i) where[xyz[i]] = long(i);
  std::vector<double> sorted = scipy;
  std::sort(sorted.begin(), sorted.end());
  std::set<long> seen;
  for (vtkIdType k = 0; k < 3000; ++k) {
    Point p;
    output->GetPoint(k, p.data());
    const long i = where.at(p);
    ASSERT_TRUE(seen.insert(i).second) << "point " << i << " twice";
    // The k-th point has the k-th smallest distance.
    ASSERT_NEAR(scipy[i], sorted[k], 1e-12 * sorted[k]) << k;
  }
}

// The power crust's poles beside the Voronoi vertices of qhull's Delaunay
// triangulation of the same integral samples and corners: the same poles in
// the same order, their weights, and the second poles dropped as too near.
// A noisy sphere off the origin gives second poles on both sides.
TEST_F(SurfaceCrossCheck, PowerCrustPolesAreTheSamplesVoronoiPoles) {
  std::mt19937 random(5);
  std::normal_distribution<double> g;
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  std::vector<Point> xyz(1000);
  for (Point& p : xyz) {
    const double x = g(random), y = g(random), z = g(random);
    const double scale = 10 * (1 + noise(random)) / std::sqrt(x * x + y * y + z * z);
    p = {3 + scale * x, -2 + scale * y, 7 + scale * z};
  }
  std::vector<double> flat;
  for (const Point& p : xyz) flat.insert(flat.end(), p.begin(), p.end());
  for (const double tolerance : {0.6, 0.3, 1.5}) {
    SCOPED_TRACE(tolerance);
    power_crust::PowerCrustOutput ours;
    ASSERT_TRUE(power_crust::RunPowerCrust(flat.data(), long(xyz.size()), tolerance, &ours));
    std::ifstream in = reference_.Run("poles", xyz, std::to_string(tolerance));
    std::vector<std::array<double, 4>> poles;
    std::string word;
    int bad = -1;
    for (std::array<double, 4> p; in >> word;) {
      if (word == "bad") {
        in >> bad;
        break;
      }
      p[0] = std::stod(word);
      in >> p[1] >> p[2] >> p[3];
      poles.push_back(p);
    }
    std::printf("tolerance %.1f: %zu poles, %d bad\n", tolerance, poles.size(), bad);
    EXPECT_EQ(ours.bad_poles, bad);
    if (tolerance >= 1) {
      EXPECT_EQ(bad, 0);
    }
    ASSERT_EQ(ours.pole_weights.size(), poles.size());
    for (std::size_t i = 0; i < poles.size(); ++i) {
      for (int k = 0; k < 3; ++k) ASSERT_NEAR(ours.poles[3 * i + k], poles[i][k], 1e-9) << i;
      ASSERT_NEAR(ours.pole_weights[i], poles[i][3], 1e-9 * std::max(1.0, std::fabs(poles[i][3])))
          << i;
    }
  }
}

// A scanned figure (libcgal-demo's kitten, single precision as the model
// holds it) and CGAL's advancing-front surface through its points, made
// once for the tests beside it.
class KittenCrossCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::string command =
        std::string("tar -xzOf ") + kCgalDemoData + " data/points_3/kitten.xyz";
    FILE* pipe = fs::exists(kCgalDemoData) ? popen(command.c_str(), "r") : nullptr;
    if (!pipe) return;
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    std::vector<Kernel::Point_3> cgal_points;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      double x, y, z;
      if (std::sscanf(line, "%lf %lf %lf", &x, &y, &z) != 3) continue;
      xyz_.push_back({double(float(x)), double(float(y)), double(float(z))});
      cgal_points.emplace_back(xyz_.back()[0], xyz_.back()[1], xyz_.back()[2]);
    }
    pclose(pipe);
    std::vector<std::array<std::size_t, 3>> facets;
    CGAL::advancing_front_surface_reconstruction(cgal_points.begin(), cgal_points.end(),
                                                 std::back_inserter(facets));
    front_ = Cloud(xyz_);
    vtkNew<vtkCellArray> cells;
    for (const auto& f : facets) {
      const vtkIdType ids[3] = {vtkIdType(f[0]), vtkIdType(f[1]), vtkIdType(f[2])};
      cells->InsertNextCell(3, ids);
    }
    front_->SetPolys(cells);
    double b[6];
    front_->GetBounds(b);
    diagonal_ = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) +
                          (b[5] - b[4]) * (b[5] - b[4]));
  }
  static void TearDownTestSuite() {
    xyz_.clear();
    front_ = nullptr;
  }
  void SetUp() override {
    if (xyz_.empty()) GTEST_SKIP() << "libcgal-demo is not installed";
    ASSERT_GT(xyz_.size(), 5000u);
  }

  struct Gap {
    double mean = 0, max = 0;  // as shares of the diagonal
  };
  // From every vertex of `from` to the nearest point of `to`'s surface.
  static Gap Distances(vtkPolyData* from, vtkPolyData* to) {
    const testing_support::SurfaceGap gap = testing_support::GapToSurface(from, to);
    return {gap.mean / diagonal_, gap.max / diagonal_};
  }

  static std::vector<Point> xyz_;
  static vtkSmartPointer<vtkPolyData> front_;
  static double diagonal_;
};

std::vector<Point> KittenCrossCheck::xyz_;
vtkSmartPointer<vtkPolyData> KittenCrossCheck::front_;
double KittenCrossCheck::diagonal_ = 0;

// Mode 1 beside the advancing front: the two surfaces lie close everywhere.
TEST_F(KittenCrossCheck, UnorganizedPointsFollowTheAdvancingFrontSurface) {
  vtkSmartPointer<vtkPolyData> ours = Surface(kSurfaceReconstruction, xyz_, 20);
  ASSERT_GT(ours->GetNumberOfPolys(), 1000);
  Gap gap = Distances(ours, front_);
  std::printf("ours to the front: mean %.3f%%, max %.3f%% of the diagonal\n", 100 * gap.mean,
              100 * gap.max);
  EXPECT_LT(gap.mean, 0.005);
  EXPECT_LT(gap.max, 0.03);
  gap = Distances(front_, ours);
  std::printf("the front to ours: mean %.3f%%, max %.3f%% of the diagonal\n", 100 * gap.mean,
              100 * gap.max);
  EXPECT_LT(gap.mean, 0.005);
  EXPECT_LT(gap.max, 0.03);
}

// Greedy projection beside the advancing front: both triangulate the
// scanned points themselves, so their vertices coincide; the triangles'
// centres show whether they span the same surface.
TEST_F(KittenCrossCheck, GreedyProjectionFollowsTheAdvancingFrontSurface) {
  vtkSmartPointer<vtkPolyData> ours;
  // Radius about six point spacings, the other values the dialog's.
  ASSERT_TRUE(GreedyTriangulate(Cloud(xyz_), 20, 0.1, 2.5, 100, 45, 10, 120, 1, 1, ours));
  ASSERT_GT(ours->GetNumberOfPolys(), 5000);
  const auto centres = [](vtkPolyData* surface) {
    vtkNew<vtkCellCenters> filter;
    filter->SetInputData(surface);
    filter->Update();
    return vtkSmartPointer<vtkPolyData>(filter->GetOutput());
  };
  for (auto [from, to] : {std::pair<vtkPolyData*, vtkPolyData*>{ours, front_}, {front_, ours}}) {
    const Gap gap = Distances(centres(from), to);
    std::printf("%s: mean %.3f%%, max %.3f%% of the diagonal\n",
                from == ours ? "greedy to the front" : "the front to greedy", 100 * gap.mean,
                100 * gap.max);
    EXPECT_LT(gap.mean, 0.005);
    EXPECT_LT(gap.max, 0.03);
  }
}

// Mode 5 ("PowerCrust Mesh") closes the figure, on the advancing front.
TEST_F(KittenCrossCheck, PowerCrustClosesTheFigureOnTheAdvancingFront) {
  vtkSmartPointer<vtkPolyData> ours = Surface(kPowerCrust, xyz_, 0.6);
  ASSERT_GT(ours->GetNumberOfPolys(), 1000);
  const power_crust_test::SurfaceFacts facts = power_crust_test::Examine(ours);
  EXPECT_EQ(facts.edges_not_in_two, 0);
  EXPECT_EQ(facts.pieces, 1);
  EXPECT_GT(facts.volume, 0) << "faces point inwards";
  const Gap gap = Distances(ours, front_);
  std::printf("power crust to the front: mean %.3f%%, max %.3f%% of the diagonal\n",
              100 * gap.mean, 100 * gap.max);
  EXPECT_LT(gap.mean, 0.005);
}

}  // namespace
