// The whole offline road, end to end and scored against geometry the road
// never sees: a rig is rendered here (a spherical cap on a plane, the
// project's fringe patterns cast on it), its images go to disk as PNG or JPG
// files, and the driver, the rendering start, the per-frame update, the grid
// mesh and the PLY export turn them into a mesh whose every vertex depth is
// compared with the true height of the surface point its pixel sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "scanning/fringe_patterns.h"
#include "scanning/live_scan.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_export.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

// The rig, in millimetres on the reference plane z = 0. One camera pixel
// spans kPixel mm of the plane; so does one projector pixel.
constexpr int kCols = 200, kRows = 150;
constexpr double kPixel = 1.0;
constexpr int kPitch = 12;  // fringe period in projector (and plane) pixels
// Pinhole rig: camera at (0, 0, L), projector at (D, 0, L), both looking
// straight down.
constexpr double kL = 600, kD = 300;
// Collimated rig for the reference-free road: the camera looks straight down,
// the projector's parallel rays lean by atan(kLean) along x.
constexpr double kLean = 0.5;
// The cap: base radius and height.
constexpr double kCapRadius = 45, kCapHeight = 22;
const double kSphereRadius = (kCapRadius * kCapRadius + kCapHeight * kCapHeight) / (2 * kCapHeight);
const double kSphereCentre = kCapHeight - kSphereRadius;  // z of the sphere's centre

// The plane position of image pixel (row 0 at the top of the photograph).
double PlaneX(int c) { return (c - (kCols - 1) / 2.0) * kPixel; }
double PlaneY(int r) { return ((kRows - 1) / 2.0 - r) * kPixel; }

double CapHeightAt(double x, double y) {
  const double q = kSphereRadius * kSphereRadius - x * x - y * y;
  if (x * x + y * y >= kCapRadius * kCapRadius || q <= 0) return 0.0;
  return std::max(0.0, kSphereCentre + std::sqrt(q));
}

// Where the pixel's ray meets the surface: (x, y, h).
cv::Vec3d SurfacePoint(int r, int c, bool pinhole, bool cap) {
  const double X = PlaneX(c), Y = PlaneY(r);
  if (!cap) return {X, Y, 0.0};
  if (!pinhole) return {X, Y, CapHeightAt(X, Y)};
  // Ray (X, Y, 0) + h (-X / L, -Y / L, 1) against the sphere; the upper root.
  const cv::Vec3d o(X, Y, -kSphereCentre), d(-X / kL, -Y / kL, 1.0);
  const double a = d.dot(d), b = o.dot(d), k = o.dot(o) - kSphereRadius * kSphereRadius;
  const double disc = b * b - a * k;
  double h = 0;
  if (disc >= 0) h = std::max(0.0, (-b + std::sqrt(disc)) / a);
  if (h > 0 && CapHeightAt(X * (1 - h / kL), Y * (1 - h / kL)) <= 0) h = 0;
  return {X * (1 - h / kL), Y * (1 - h / kL), h};
}

// The projector pixel (u, v) that lights the surface point.
cv::Point2d ProjectorPixel(const cv::Vec3d& p, bool pinhole, double u0, double v0) {
  double xp = p[0], yp = p[1];
  if (pinhole) {
    xp = kD + (p[0] - kD) * kL / (kL - p[2]);
    yp = p[1] * kL / (kL - p[2]);
  } else {
    xp = p[0] + p[2] * kLean;
  }
  return {xp / kPixel + u0, v0 - yp / kPixel};
}

constexpr double kDark = 10;  // grey level where no fringe falls

// The camera's grey level where the projector pixel `at` lands: a bilinear
// sample of the float pattern, fading to dark over the outer 4 pixels of the
// projector's field (its lens is not perfectly sharp) and dark outside it.
double Sample(const cv::Mat& pattern, cv::Point2d at) {
  const int u = static_cast<int>(std::floor(at.x)), v = static_cast<int>(std::floor(at.y));
  if (u < 0 || v < 0 || u + 1 >= pattern.cols || v + 1 >= pattern.rows) return kDark;
  const double fu = at.x - u, fv = at.y - v;
  auto p = [&](int y, int x) { return static_cast<double>(pattern.at<float>(y, x)); };
  const double value = (1 - fv) * ((1 - fu) * p(v, u) + fu * p(v, u + 1)) +
                       fv * ((1 - fu) * p(v + 1, u) + fu * p(v + 1, u + 1));
  const double edge = std::min({at.x, at.y, pattern.cols - 1 - at.x, pattern.rows - 1 - at.y});
  const double w = std::min(1.0, edge / 4.0);
  return kDark + w * (value - kDark);
}

struct Rig {
  bool pinhole = true;
  // The projector's field on the plane leaves this many pixels unlit on each
  // side of the camera's view. A whole number of fringes, so that the
  // collimated rig's phase is 0 at the camera's column 0 up to whole cycles,
  // as the reference-free ramp expects.
  int unlit_margin = kPitch;
};

// The N images of the scene (with or without the cap) lit by the project's
// N-step patterns, as a camera would record them (8-bit).
std::vector<cv::Mat> RenderSet(const Rig& rig, int steps, bool cap) {
  const int margin = rig.unlit_margin;
  const int pw = kCols - 2 * margin, ph = kRows - 2 * margin;
  // Projector pixel 0 lights the plane at the camera's column `margin`.
  const double u0 = -PlaneX(margin) / kPixel, v0 = PlaneY(margin) / kPixel;
  std::vector<cv::Mat> images;
  for (int k = 0; k < steps; ++k) {
    cv::Mat pattern(ph, pw, CV_32FC1);
    GenerateSinusoidalPattern(pattern, true, kPitch, pw, ph, FringePhaseShift(steps, k), 120.0,
                              100.0);
    cv::Mat image(kRows, kCols, CV_8UC1);
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        const cv::Vec3d p = SurfacePoint(r, c, rig.pinhole, cap);
        image.at<uint8_t>(r, c) =
            cv::saturate_cast<uint8_t>(Sample(pattern, ProjectorPixel(p, rig.pinhole, u0, v0)));
      }
    images.push_back(image);
  }
  return images;
}

// An exported vertex and the image pixel it came from (row 0 at the top of
// the photograph).
struct Vertex {
  int r, c;
  cv::Vec3d p;
};

class OfflineRig : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sorvane_rig_" + std::to_string(::getpid()));
    fs::create_directories(folder_);
    RegisterScanningResetSteps();
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
    setup_.step = 1;
    setup_.barycenter = 0;
    // The pinhole rig as typed into "Setup Parameters (mm)".
    setup_.P = kPitch;
    setup_.D = static_cast<float>(kD);
    setup_.Do = 0;
    setup_.L = static_cast<float>(kL);
    setup_.W = static_cast<float>((kCols - 1) * kPixel);
    setup_.H = static_cast<float>((kRows - 1) * kPixel);
    // The collimated rig as typed into "Offline - Without Ref. Images": the
    // plane's ramp across the width, and millimetres per cycle of shift.
    setup_.Width = setup_.W;
    setup_.Height = setup_.H;
    setup_.Skew = static_cast<float>(double(kCols) / kPitch);
    setup_.Scale = static_cast<float>(kPitch * kPixel / kLean);
  }
  void TearDown() override {
    ScanModuleHooks() = ScanModuleHooksRecord();
    ResetSystem(true);
    IdleScanUpdate = ScanPointDisplay = VirtualScanActive = 0;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseIndexGrid();
    fs::remove_all(folder_);
  }

  // Writes object, texture and (with reference) plane images; the names in
  // set order.
  std::vector<std::string> WriteFiles(const Rig& rig, int steps, bool with_reference,
                                      const std::string& ext) {
    std::vector<cv::Mat> images = RenderSet(rig, steps, true);
    cv::Mat texture(kRows, kCols, CV_8UC3, cv::Scalar(40, 160, 220));
    images.push_back(texture);
    if (with_reference)
      for (const cv::Mat& m : RenderSet(rig, steps, false)) images.push_back(m);
    std::vector<std::string> names;
    const std::string stem = "rig" + std::to_string(steps) + (with_reference ? "r" : "") +
                             (rig.pinhole ? "p" : "c");
    for (size_t i = 0; i < images.size(); ++i) {
      names.push_back((folder_ / (stem + "_" + std::to_string(1000000 + i) + ext)).string());
      // JPG at the camera software's best quality: still lossy, but its 8 x 8
      // blocks no longer bend the phase of the dim fringes at the field's edge.
      EXPECT_TRUE(cv::imwrite(names.back(), images[i], {cv::IMWRITE_JPEG_QUALITY, 100}));
    }
    return names;
  }

  // Files -> driver -> rendering start -> update -> grid mesh -> PLY; the
  // exported vertices with their image pixels, row-major like the writer.
  std::vector<Vertex> RunRoad(int steps, bool with_reference,
                              const std::vector<std::string>& names) {
    dialogs_->Clear();
    IdleScanUpdate = 1;
    ProcessPhaseFileSet(steps, with_reference, names, 0.5f, 0.02f);
    EXPECT_EQ(dialogs_->boxes.size(), 1u);
    if (dialogs_->boxes.empty() || dialogs_->boxes[0].title != "Done") return {};
    dialogs_->Clear();
    if (with_reference) {
      StartRenderingWithReferenceCallback();
    } else {
      dialogs_->answers.push_back(platform::Answer::Yes);  // vertical fringes
      StartRenderingCallback();
    }
    // The start resets the scanner's set-up; the model is chosen after it.
    ConversionModel = ConversionModelFlags{0, 0, 1, 0, 0};
    RealTimeScannerIdleStep();
    TriangulationOnCallback();
    RealTimeScannerIdleStep();
    const std::string path = (folder_ / "scan.ply").string();
    dialogs_->file_answers.push_back({path});
    ExportScanColoredPlyCallback();
    EXPECT_EQ(dialogs_->MessageLog().back(), "Done|File has been exported at " + path);

    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(path.c_str());
    reader->Update();
    vtkPolyData* mesh = reader->GetOutput();
    EXPECT_GT(mesh->GetNumberOfCells(), 0);
    // The vertex lines follow the grid's vertices row by row; map rows are
    // photograph rows bottom up.
    std::vector<Vertex> out;
    const cv::Mat& states = PhaseMapSet.UnwrapStateMap;
    const cv::Mat& low = PhaseMapSet.ObjectLowModulationMask;
    vtkIdType next = 0;
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) {
        if (states.at<float>(r, c) != UnwrappedMark || low.at<uint8_t>(r, c) != 0 ||
            IndexGrid[r][c] < 0)
          continue;
        if (next >= mesh->GetNumberOfPoints()) {
          ADD_FAILURE() << "fewer vertices than grid pixels";
          return out;
        }
        double p[3];
        mesh->GetPoint(next++, p);
        out.push_back({kRows - 1 - r, c, cv::Vec3d(p[0], p[1], p[2])});
      }
    EXPECT_EQ(next, mesh->GetNumberOfPoints());
    return out;
  }

  fs::path folder_;
  ScanSetupValues setup_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

// Depth errors over every vertex, as a share of the cap's height, after the
// constant the road leaves free: whole multiples of `unit` when it is above
// 0, nothing when it is 0, any value (the median) when below 0.
struct DepthScore {
  double within_1 = 0, worst = 0;
  size_t vertices = 0, on_cap = 0;
};
DepthScore ScoreDepths(const std::vector<Vertex>& vertices, bool pinhole, double unit) {
  DepthScore s;
  s.vertices = vertices.size();
  if (vertices.empty()) return s;
  std::vector<double> differences;
  std::vector<double> truth;
  for (const Vertex& v : vertices) {
    const double h = SurfacePoint(v.r, v.c, pinhole, true)[2];
    truth.push_back(h);
    differences.push_back(v.p[2] - h);
    s.on_cap += h > 0;
  }
  std::vector<double> sorted = differences;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  double k = 0;
  if (unit < 0) k = sorted[sorted.size() / 2];
  if (unit > 0) k = std::round(sorted[sorted.size() / 2] / unit) * unit;
  size_t within = 0;
  for (double d : differences) {
    const double e = std::fabs(d - k) / kCapHeight;
    s.worst = std::max(s.worst, e);
    within += e < 0.01;
  }
  s.within_1 = double(within) / differences.size();
  return s;
}

const char* const kMethodNames[4] = {"quality guided", "flood fill", "multi-level", "linear"};

void SetUnwrap(int which) {
  UnwrapAlgorithm = UnwrapAlgorithmFlags{0, 0, 0, 0};
  int* flags[4] = {&UnwrapAlgorithm.QualityG, &UnwrapAlgorithm.FloodFill,
                   &UnwrapAlgorithm.MultiLevel, &UnwrapAlgorithm.Linear};
  *flags[which] = 1;
}

// Every step count, each unwrapping method, with and without reference, from
// PNG and from JPG files: depth within 1% of the cap's height at 99% of the
// vertices, none beyond 5%, after the constant each road leaves free (whole
// cycles of Scale without reference, half cycles at 5 steps; any value for
// least squares; none for the aligned path methods with reference).
TEST_F(OfflineRig, EveryRoadGivesTheCapsDepth) {
  for (const std::string ext : {".png", ".jpg"})
    for (int steps : {3, 4, 5, 7})
      for (bool with_reference : {false, true}) {
        Rig rig;
        rig.pinhole = with_reference;
        const auto names = WriteFiles(rig, steps, with_reference, ext);
        for (int method = 0; method < 4; ++method) {
          SCOPED_TRACE(::testing::Message() << ext << ", " << steps << " steps, reference "
                                            << with_reference << ", " << kMethodNames[method]);
          SetUnwrap(method);
          const std::vector<Vertex> vertices = RunRoad(steps, with_reference, names);
          double unit = 0;
          if (!with_reference) unit = setup_.Scale * (steps == 5 ? 0.5 : 1.0);
          if (with_reference && method == 3) unit = -1;
          const DepthScore score = ScoreDepths(vertices, rig.pinhole, unit);
          // Most of the lit plane and of the cap (about 4,800 pixels in view)
          // is kept, every vertex within 5% of the cap's height, 99% within 1%.
          // The least-squares road keeps what its weights trust: their
          // histogram threshold gives much of the cap up under compression
          // noise, and along the lit region's lower edge its object and
          // reference solutions (weighted differently) part by 1 to 3%.
          const bool least_squares = unit < 0;
          const size_t lit = size_t(kCols - 2 * rig.unlit_margin) * (kRows - 2 * rig.unlit_margin);
          EXPECT_GT(score.vertices, lit * 6 / 10);
          EXPECT_GT(score.on_cap, least_squares ? size_t(1000) : size_t(4000));
          EXPECT_GE(score.within_1, least_squares ? 0.9 : 0.99);
          EXPECT_LT(score.worst, 0.05);
        }
      }
}

}  // namespace
