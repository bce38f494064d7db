// The face-normal, Belyaev, Susan and closest-point tools against
// independent computations of the same: a double-precision NumPy reference
// (SciPy's k-d tree for the closest points) on CGAL's fandisk with seeded
// noise, VTK's point locator for the closest points themselves, and
// MeshLab's "TwoStep Smooth" (the same two phases as Belyaev, other weights)
// for the distance to the clean model. Distances are fractions of the
// bounding-box diagonal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPointLocator.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "model/geometry.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/poly_data_bridge.h"
#include "processing/average_smoothing.h"
#include "processing/belyaev_smoothing.h"
#include "processing/face_normal_filters.h"
#include "processing/susan_smoothing.h"
#include "smoothing_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace smoothing_test;
using testing_support::CurrentModel;
using testing_support::LoadModel;

// Path of the CGAL demo archive; without it the fandisk tests skip.
const char* const kCgalDemoData = "/usr/share/doc/libcgal-demo/data.tar.gz";

// Writes OFF text with no edge count; nine significant digits are enough for each float to read
// back unchanged.
bool WriteOff(const std::string& path, const MeshData& m) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return false;
  std::fprintf(f, "OFF\n%zu %zu 0\n", m.positions.size(), m.triangles.size());
  for (const Vec3f& p : m.positions) std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  for (const Triangle& t : m.triangles) std::fprintf(f, "3 %d %d %d\n", t[0], t[1], t[2]);
  // Returns the close status so that a failed final flush counts as failure.
  return std::fclose(f) == 0;
}

// CGAL's fandisk (6475 vertices, 12946 triangles), or nothing.
const MeshData* Fandisk() {
  // The static lambda runs once and caches its result, including nullptr, so a failed extraction
  // is not retried. The mesh is never deleted and lasts for the whole run.
  static const MeshData* fandisk = []() -> const MeshData* {
    ScratchFolder s;
    if (s.dir.empty() || access(kCgalDemoData, R_OK) != 0) return nullptr;
    // Extracts only the fandisk member into the scratch folder; the folder path is single-quoted
    // for the shell.
    const std::string command = std::string("tar xzf ") + kCgalDemoData + " -C '" + s.dir +
                                "' data/meshes/fandisk.off 2>/dev/null";
    auto* m = new MeshData;
    // The mesh is read while the scratch folder is still in scope.
    if (std::system(command.c_str()) != 0 || !ReadOff(s.dir + "/data/meshes/fandisk.off", *m)) {
      delete m;
      return nullptr;
    }
    return m;
  }();
  return fandisk;
}

double Diagonal(const MeshData& m) {
  Vec3f hi, lo;
  // ComputeBoundingBox takes the high corner first and then the low one.
  ComputeBoundingBox(hi, lo, m.positions.data(), int32_t(m.positions.size()));
  return Length(hi - lo);
}

// The fandisk moved along its vertex normals by seeded noise of the given
// standard deviation (a fraction of the diagonal).
MeshData NoisyFandisk(double sigma) {
  // Dereferences without a check, so callers must have passed REQUIRE_FANDISK first.
  MeshData m = *Fandisk();
  std::vector<Vec3f> fn(m.triangles.size()), vn(m.positions.size());
  ComputeFaceNormals(fn.data(), int32_t(fn.size()), m.positions.data(), m.triangles.data());
  ComputeVertexNormals(fn.data(), m.triangles.data(), int32_t(vn.size()), int32_t(fn.size()),
                       vn.data());
  std::mt19937 rng(17);
  // The seed is fixed, so every call gives the same noisy mesh. The deviation is sigma times the
  // diagonal, for example 1.4e-3 of it.
  std::normal_distribution<double> noise(0.0, sigma * Diagonal(m));
  for (size_t v = 0; v < vn.size(); ++v) m.positions[v] += vn[v] * float(noise(rng));
  return m;
}

void WriteInput(const std::string& path, const MeshData& m, const Vec3f* normals = nullptr) {
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Layout read by the reference: the two counts, one row per position, one per triangle, then an
  // optional normal per triangle.
  std::fprintf(f, "%zu %zu\n", m.positions.size(), m.triangles.size());
  for (const Vec3f& p : m.positions) std::fprintf(f, "%.9g %.9g %.9g\n", p.x, p.y, p.z);
  for (const Triangle& t : m.triangles) std::fprintf(f, "%d %d %d\n", t[0], t[1], t[2]);
  for (size_t t = 0; normals && t < m.triangles.size(); ++t)
    std::fprintf(f, "%.9g %.9g %.9g\n", normals[t].x, normals[t].y, normals[t].z);
  ASSERT_EQ(std::fclose(f), 0);
}

// Runs the reference; its output as doubles, row by row.
std::vector<double> Reference(const std::string& mode, const MeshData& input,
                              const std::string& arguments, const Vec3f* normals = nullptr) {
  ScratchFolder s;
  const std::string in = s.dir + "/in.txt", out = s.dir + "/out.txt";
  WriteInput(in, input, normals);
  const std::string command = std::string(SORVANE_REFERENCE_PYTHON) + " " +
                              SORVANE_FEATURE_SMOOTHING_REFERENCE + " " + mode + " " + in + " " +
                              out + " " + arguments;
  // EXPECT rather than ASSERT, so a failed run still returns what was read. The short result then
  // makes LargestGap fail.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<double> values;
  std::ifstream f(out);
  // Reads whitespace-separated numbers until the first one that does not parse.
  for (double x; f >> x;) values.push_back(x);
  return values;
}

// The largest distance between our positions and the reference's rows, as
// a fraction of the diagonal; vertices in `skip` are not compared.
double LargestGap(const std::vector<Vec3f>& ours, const std::vector<double>& theirs,
                  double diagonal, const std::vector<bool>& skip = {}) {
  // The reference may append rows after the positions, such as normals and flags; only the first
  // three per vertex are compared.
  EXPECT_GE(theirs.size(), 3 * ours.size());
  // A gap no tolerance accepts, so the caller's EXPECT_LT fails too.
  if (theirs.size() < 3 * ours.size()) return 1e9;
  double gap = 0;
  for (size_t v = 0; v < ours.size(); ++v) {
    if (!skip.empty() && skip[v]) continue;
    const double dx = ours[v].x - theirs[3 * v], dy = ours[v].y - theirs[3 * v + 1],
                 dz = ours[v].z - theirs[3 * v + 2];
    gap = std::max(gap, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  // Passing a diagonal of 1.0 makes the result an absolute distance.
  return gap / diagonal;
}

// An empty configured interpreter path means the NumPy reference is unavailable.
bool HaveReference() { return std::string(SORVANE_REFERENCE_PYTHON).size() > 0; }

#define REQUIRE_FANDISK()                                                              \
  if (!HaveReference() || !Fandisk()) GTEST_SKIP() << "NumPy or CGAL's fandisk missing"

class FeatureSmoothingReference : public testing::Test {
 protected:
  void TearDown() override { ResetSystem(true); }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(FeatureSmoothingReference, MeanBelyaevAndSusanEqualNumPyOnTheFandisk) {
  REQUIRE_FANDISK();
  const MeshData noisy = NoisyFandisk(1.4e-3);
  const double diagonal = Diagonal(noisy);
  // Each case pairs our call with the reference mode and an argument string carrying the same
  // values; Susan with default SusanParameters is compared against "3 2 10 10 1".
  struct Case {
    const char* name;
    const char* mode;
    std::string arguments;
    void (*apply)();
  } cases[] = {
      {"mean", "mean", "3 0", [] { MeanFilterApply(3, false); }},
      {"Belyaev", "belyaev", "3 20 3 10 0", [] { BelyaevSmoothApply(3, 20, 3, 10, false); }},
      {"Belyaev at 40", "belyaev", "2 5 2 40 0", [] { BelyaevSmoothApply(2, 5, 2, 40, false); }},
      {"Susan", "susan", "3 2 10 10 1", [] { SusanSmoothApply(SusanParameters()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reloaded for every case, so each filter starts from the same noisy mesh.
    LoadModel(noisy);
    c.apply();
    const MeshData ours = CurrentModel();
    // Rows are matched by vertex index, so the vertex count must not change.
    ASSERT_EQ(ours.positions.size(), noisy.positions.size()) << "no vertex merged";
    const double gap = LargestGap(ours.positions, Reference(c.mode, noisy, c.arguments), diagonal);
    std::printf("%s: largest gap to NumPy %.3g of the diagonal\n", c.name, gap);
    // Within 1e-5 of the bounding-box diagonal.
    EXPECT_LT(gap, 1e-5);
  }
}

TEST_F(FeatureSmoothingReference, SusanEqualsNumPyOnAnOpenGridWithItsBorderKept) {
  if (!HaveReference()) GTEST_SKIP() << "NumPy missing";
  MeshData grid = InMergeOrder(testing_support::Grid(20, 16, 0.1f));
  // A smooth sine height field, jittered afterwards with seed 23, gives the filter noise to remove
  // on a surface with a real border.
  for (Vec3f& p : grid.positions) p.z = 0.3f * std::sin(3 * p.x) * std::cos(2 * p.y);
  grid = Jittered(grid, 0.01f, 23);
  const double diagonal = Diagonal(grid);
  // Runs both border modes; the final argument, 1 or 0, and the sigma values 3 and 4 mirror the
  // parameters set here.
  for (const bool exclude : {true, false}) {
    LoadModel(grid);
    SusanParameters s;
    s.exclude_border = exclude;
    s.sigma_c = 3;
    s.sigma_s = 4;
    SusanSmoothApply(s);
    const double gap = LargestGap(CurrentModel().positions,
                                  Reference("susan", grid, std::string("3 2 3 4 ") +
                                                               (exclude ? "1" : "0")),
                                  diagonal);
    EXPECT_LT(gap, 1e-5) << exclude;
  }
}

TEST_F(FeatureSmoothingReference, MedianEqualsNumPyPassByPass) {
  REQUIRE_FANDISK();
  const MeshData noisy = NoisyFandisk(1.4e-3);
  const double diagonal = Diagonal(noisy);
  MeshData input = noisy;
  int unsure_total = 0;
  // Each pass starts the reference from our previous result, so differences do not build up over
  // the three passes.
  for (int pass = 0; pass < 3; ++pass) {
    const SmoothingMesh mesh = LoadWithTables(input);
    std::vector<Vec3f> normals(input.triangles.size());
    ComputeFaceNormals(normals.data(), mesh.triangle_count, mesh.positions, mesh.triangles);
    // Kept because MedianFilterStep rewrites normals in place, while the reference must receive
    // the normals from before the step.
    const std::vector<Vec3f> before = normals;
    const std::vector<double> theirs =
        Reference("median_pass", input, "0", before.data());
    MedianFilterStep(mesh, normals.data(), false);
    const size_t nv = input.positions.size(), nt = input.triangles.size();
    // Three values per vertex for positions, three per triangle for normals, then one near-tie
    // flag per triangle.
    ASSERT_EQ(theirs.size(), 3 * nv + 4 * nt);
    // A differing choice only where two angles lie within 1e-6 rad; the
    // vertices of such triangles then move differently.
    std::vector<bool> skip(nv, false);
    for (size_t t = 0; t < nt; ++t) {
      // A non-zero flag marks a triangle whose choice the reference reports as near-tied.
      const bool unsure = theirs[3 * nv + 3 * nt + t] != 0;
      unsure_total += unsure;
      if (unsure) {
        // The triangle's normal is not compared, and its vertices are excluded from the position
        // gap.
        for (int k = 0; k < 3; ++k) skip[size_t(input.triangles[t][k])] = true;
        continue;
      }
      const double* n = &theirs[3 * nv + 3 * t];
      EXPECT_NEAR(normals[t].x, n[0], 1e-6) << t;
      EXPECT_NEAR(normals[t].y, n[1], 1e-6) << t;
      EXPECT_NEAR(normals[t].z, n[2], 1e-6) << t;
    }
    const MeshData ours = CurrentModel();
    const double gap = LargestGap(ours.positions, theirs, diagonal, skip);
    std::printf("median pass %d: largest gap %.3g of the diagonal\n", pass, gap);
    EXPECT_LT(gap, 1e-5);
    // Our output becomes both sides' input for the next pass.
    input = ours;
  }
  std::printf("median: %d near-tied choices in three passes\n", unsure_total);
}

// A random cloud in the unit cube: no two distances tie.
MeshData RandomCloud(int n, unsigned seed) {
  MeshData m;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(0, 1);
  for (int i = 0; i < n; ++i) m.positions.push_back({u(rng), u(rng), u(rng)});
  return m;
}

TEST_F(FeatureSmoothingReference, ClosestPointsAreThoseOfVtkPointLocator) {
  const MeshData cloud = RandomCloud(3000, 4);
  LoadModel(cloud);
  vtkSmartPointer<vtkPolyData> poly;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, poly, cloud.positions.data(), nullptr,
                               int32_t(cloud.positions.size()), 0));
  vtkNew<vtkPointLocator> locator;
  locator->SetDataSet(poly);
  locator->BuildLocator();
  vtkNew<vtkIdList> ids;
  for (const int n : {1, 6, 17}) {
    std::vector<Vec3f> targets(cloud.positions.size());
    // Each target is compared with the mean of the locator's n closest points. Those include the
    // point itself at distance zero, so n = 1 expects each target to equal its point.
    ASSERT_TRUE(AverageClosestPoints(float(n), targets.data()));
    double gap = 0;
    for (size_t i = 0; i < cloud.positions.size(); ++i) {
      const Vec3f& p = cloud.positions[i];
      const double x[3] = {p.x, p.y, p.z};
      locator->FindClosestNPoints(n, x, ids);
      Vec3f sum;
      for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
        sum += cloud.positions[size_t(ids->GetId(k))];
      // The mean is formed as the sum times 1/n, in float like the targets.
      gap = std::max(gap, double(Length(sum * (1.0f / float(n)) - targets[i])));
    }
    // An absolute tolerance, as the cloud lies in the unit cube.
    EXPECT_LT(gap, 1e-6) << n;
  }
}

TEST_F(FeatureSmoothingReference, AverageEqualsSciPyClosestPointMeans) {
  if (!HaveReference()) GTEST_SKIP() << "NumPy missing";
  const MeshData cloud = RandomCloud(2000, 8);
  struct Case {
    int iterations, n;
    double weight;
  };
  std::vector<Case> cases;
  std::string arguments;
  // 2 * 3 * 2 = 12 cases, each appending its iterations, n and weight to the reference arguments.
  for (const int iterations : {1, 5})
    for (const int n : {2, 6, 11})
      for (const double weight : {0.5, 1.0}) {
        cases.push_back({iterations, n, weight});
        char triple[64];
        std::snprintf(triple, sizeof triple, " %d %d %g", iterations, n, weight);
        arguments += triple;
      }
  // Every case in one run of the reference (its start is most of its time).
  const std::vector<double> theirs = Reference("average", cloud, arguments);
  const size_t rows = 3 * cloud.positions.size();
  // One block of three values per point for each case, in the order the cases were appended.
  ASSERT_EQ(theirs.size(), cases.size() * rows);
  for (size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    LoadModel(cloud);
    SurfaceOptimizationApply(c.iterations, float(c.n), float(c.weight), false);
    // The k-th case's block of rows.
    const std::vector<double> these(theirs.begin() + long(k * rows), theirs.begin() + long((k + 1) * rows));
    // A diagonal of 1.0 makes the gap absolute.
    const double gap = LargestGap(CurrentModel().positions, these, 1.0);
    EXPECT_LT(gap, 1e-6) << c.iterations << " " << c.n << " " << c.weight;
  }
}

// MeshLab's TwoStep Smooth with our step counts, its RMS distance to the
// clean fandisk beside ours.
TEST_F(FeatureSmoothingReference, BelyaevIsAtLeastAsCloseToTheCleanFandiskAsMeshLab) {
  REQUIRE_FANDISK();
  if (std::system("command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null") != 0)
    GTEST_SKIP() << "meshlab or xvfb is not installed";
  const MeshData& clean = *Fandisk();
  // The noise deviation here is 1.39e-3 of the diagonal, slightly below the 1.4e-3 used elsewhere.
  const MeshData noisy = NoisyFandisk(1.39e-3);
  const double diagonal = Diagonal(clean);
  // RMS of per-vertex distances to the clean fandisk at the same index, as a fraction of its
  // diagonal.
  auto rms = [&](const std::vector<Vec3f>& p) {
    double sum = 0;
    for (size_t v = 0; v < p.size(); ++v) {
      const Vec3f d = p[v] - clean.positions[v];
      sum += double(Dot(d, d));
    }
    return std::sqrt(sum / double(p.size())) / diagonal;
  };
  LoadModel(noisy);
  BelyaevSmoothApply(3, 20, 3, 10, false);
  const double ours = rms(CurrentModel().positions);

  ScratchFolder s;
  ASSERT_TRUE(WriteOff(s.dir + "/in.off", noisy));
  {
    // The script gives TwoStep Smooth the values 3, 20, 3 and 10 used in the Belyaev call above,
    // on the whole mesh.
    std::ofstream script(s.dir + "/twostep.mlx");
    script << "<!DOCTYPE FilterScript>\n<FilterScript>\n"
              " <filter name=\"TwoStep Smooth\">\n"
              "  <Param type=\"RichInt\" value=\"3\" name=\"stepSmoothNum\"/>\n"
              "  <Param type=\"RichFloat\" value=\"10\" name=\"normalThr\"/>\n"
              "  <Param type=\"RichInt\" value=\"20\" name=\"stepNormalNum\"/>\n"
              "  <Param type=\"RichInt\" value=\"3\" name=\"stepFitNum\"/>\n"
              "  <Param type=\"RichBool\" value=\"false\" name=\"Selected\"/>\n"
              " </filter>\n</FilterScript>\n";
  }
  // meshlabserver runs under a virtual X display from xvfb-run, with its output sent to a log in
  // the scratch folder.
  const std::string command = "cd '" + s.dir +
                              "' && xvfb-run -a -s '-screen 0 640x480x24' meshlabserver -i in.off"
                              " -o out.off -s twostep.mlx >meshlab.log 2>&1";
  MeshData theirs;
  // Skips rather than fails when MeshLab produces no output or a different vertex count, since the
  // RMS compares by index.
  if (std::system(command.c_str()) != 0 || !ReadOff(s.dir + "/out.off", theirs) ||
      theirs.positions.size() != noisy.positions.size())
    GTEST_SKIP() << "meshlabserver did not run the filter";
  const double meshlab = rms(theirs.positions);
  std::printf("RMS to the clean fandisk: noise %.3g, ours %.3g, MeshLab %.3g of the diagonal\n",
              rms(noisy.positions), ours, meshlab);
  // Ours must be no farther from the clean fandisk than MeshLab's result.
  EXPECT_LE(ours, meshlab);
}

}  // namespace
