// The virtual scanner built for real under Xvfb and run frame by frame with
// Mesa's OpenGL: the fringes on the bare plane, the reference frames without
// the model, and the scan of a sphere scored against the sphere itself with
// VTK's implicit distance, for the default set-up and for set-up 1.
#include "scanning/ui/virtual_scanner_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "scanning/fringe_patterns.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"
#include "support/scripted_dialogs.h"

namespace {

namespace fs = std::filesystem;

void Pump(double seconds = 0.2) {
  for (double t = 0; t < seconds; t += 0.01) Fl::wait(0.01);
}

// One frame of the GL window, as the idle pass and the event loop give it.
void Frame() {
  VirtualScannerIdle();
  Fl::flush();
}

// Runs whole cycles from the start of one (the counter at 0), then the idle
// pass that converts the last cycle's phases.
void RunCycles(int cycles) {
  ASSERT_EQ(VirtualRig.FrameCounter, 0);
  const int per_cycle = 10 * EffectiveVirtualDelay(VirtualRig.Delay) + 1;
  for (int i = 0; i < cycles * per_cycle; ++i) Frame();
  ASSERT_EQ(VirtualRig.FrameCounter, 0);
  VirtualScannerIdle();
}

std::vector<cv::Mat> CaptureCopies() {
  std::vector<cv::Mat> out;
  for (const cv::Mat& m : VirtualCaptureImages) out.push_back(m.clone());
  return out;
}

// The sphere from CGAL's demo data, unpacked once.
std::string SpherePath() {
  static std::string path;
  if (path.empty()) {
    const fs::path dir = fs::temp_directory_path() / ("sorvane-virtual-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string command = "tar -xzf /usr/share/doc/libcgal-demo/data.tar.gz -C '" +
                                dir.string() + "' data/meshes/sphere.ply";
    if (std::system(command.c_str()) == 0) path = (dir / "data/meshes/sphere.ply").string();
  }
  return path;
}

struct Accuracy {
  double rms = 0, p95 = 0, extent = 0;
  double max_radius = 0;  // largest distance of a point from the z axis
  size_t points = 0;
};

// Distances of the points to the sphere mesh, mean vertex subtracted as the
// import does.
Accuracy Score(const Vec3f* p, int n) {
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(SpherePath().c_str());
  reader->Update();
  vtkPolyData* mesh = reader->GetOutput();
  double mean[3] = {0, 0, 0};
  const vtkIdType count = mesh->GetNumberOfPoints();
  for (vtkIdType i = 0; i < count; ++i) {
    double q[3];
    mesh->GetPoint(i, q);
    for (int k = 0; k < 3; ++k) mean[k] += q[k] / double(count);
  }
  for (vtkIdType i = 0; i < count; ++i) {
    double q[3];
    mesh->GetPoint(i, q);
    mesh->GetPoints()->SetPoint(i, q[0] - mean[0], q[1] - mean[1], q[2] - mean[2]);
  }
  double b[6];
  mesh->GetBounds(b);
  vtkNew<vtkImplicitPolyDataDistance> distance;
  distance->SetInput(mesh);
  Accuracy a;
  a.extent = std::max({b[1] - b[0], b[3] - b[2], b[5] - b[4]});
  std::vector<double> d;
  for (int i = 0; i < n; ++i) {
    double q[3] = {p[i].x, p[i].y, p[i].z};
    d.push_back(std::fabs(distance->EvaluateFunction(q)));
    a.max_radius = std::max(a.max_radius, std::hypot(q[0], q[1]));
  }
  a.points = d.size();
  if (d.empty()) return a;
  double s = 0;
  for (double v : d) s += v * v;
  a.rms = std::sqrt(s / double(d.size()));
  std::sort(d.begin(), d.end());
  a.p95 = d[size_t(0.95 * double(d.size() - 1))];
  return a;
}

// Periods of the fringes along the middle row of a grey image: half the
// number of crossings of the row's mean.
double PeriodsAcross(const cv::Mat& bgr) {
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  const int r = grey.rows / 2;
  double mean = 0;
  for (int c = 0; c < grey.cols; ++c) mean += grey.at<uchar>(r, c) / double(grey.cols);
  int crossings = 0;
  bool above = grey.at<uchar>(r, 0) > mean;
  int first = -1, last = -1;
  for (int c = 1; c < grey.cols; ++c) {
    const bool a = grey.at<uchar>(r, c) > mean;
    if (a != above) {
      ++crossings;
      if (first < 0) first = c;
      last = c;
    }
    above = a;
  }
  // Whole periods between the first and last crossing, scaled to the width.
  if (crossings < 2) return 0;
  return (crossings - 1) / 2.0 * grey.cols / double(last - first);
}

class VirtualScanner : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterScanningResetSteps();
    RegisterScanningModuleCommands();
  }
  void SetUp() override {
    main_ = std::make_unique<Fl_Window>(100, 80, 300, 200, "Main");
    main_->end();
    main_->show();
    Pump();
  }
  void TearDown() override {
    if (VirtualScannerWindow) CloseVirtualScannerCallback(VirtualScannerWindow, nullptr);
    Pump(0.05);
    main_.reset();
  }
  // Patterns as the fringe dialog's defaults make them, 4-step vertical.
  void Generate(int pitch, int width, int height) {
    FringePatternSet.FringeType = 2;
    GenerateFringePatterns(pitch, 127.5, 127.5, width, height);
  }
  testing_support::ScopedScriptedDialogs dialogs_;
  std::unique_ptr<Fl_Window> main_;
};

TEST_F(VirtualScanner, StartsWithTheGeneratedSetAndShowsItsFringesOnThePlane) {
  ASSERT_TRUE(RunCommand("ShowVirtualScannerDialog"));
  Pump();
  VirtualScannerDialog* d = VirtualScannerWindow;
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x(), main_->x() + 10);
  EXPECT_EQ(d->y(), main_->y() + 60);
  // Without patterns the start does nothing.
  ASSERT_TRUE(RunCommand("StartVirtualScanner"));
  EXPECT_EQ(d->gl, nullptr);

  Generate(32, 512, 512);
  ASSERT_TRUE(RunCommand("StartVirtualScanner"));
  Pump();
  ASSERT_NE(d->gl, nullptr);
  EXPECT_EQ(d->w(), 512 + 420);
  EXPECT_EQ(d->h(), 542);
  EXPECT_EQ(d->gl->x(), 405);
  EXPECT_EQ(d->gl->y(), 15);
  EXPECT_EQ(d->gl->w(), 512);
  EXPECT_EQ(d->pitch->value(), 32);
  EXPECT_EQ(d->plane_width->value(), 12);
  EXPECT_EQ(d->plane_height->value(), 12);
  EXPECT_EQ(PhaseMapSet.Width, 512);
  EXPECT_EQ(CurrentWindowTitle.substr(CurrentWindowTitle.size() - 15), " - Untitled.pts");
  EXPECT_EQ(FringePatternSet.PatternsGenerated, 0);

  d->start_stop->value(1);
  d->start_stop->do_callback();
  ASSERT_EQ(VirtualScanRunning, 1);
  RunCycles(2);
  // The bare plane: about 14.7 vertical periods of the 16 the projector
  // throws, the rest falls beside the camera's view.
  const std::vector<cv::Mat> plane = CaptureCopies();
  const double periods = PeriodsAcross(plane[5]);
  EXPECT_NEAR(periods, 14.7, 0.4);
  // "D: " and "L: " follow the rig.
  EXPECT_EQ(d->baseline->value(), 60);
  EXPECT_EQ(d->distance->value(), 200);
  // No model: the live scan is the plane, which "On-Off RP" takes out.
  EXPECT_EQ(ScanCloud.ScanVertexCount, 0);

  // The sphere through Step-3's chooser.
  ASSERT_FALSE(SpherePath().empty());
  dialogs_->file_answers.push_back({SpherePath()});
  ASSERT_TRUE(RunCommand("ImportVirtualScanModel"));
  ASSERT_EQ(VirtualModel.TriangleCount, 320);
  EXPECT_STREQ(d->original->value(), "W=1.00 \nH=1.00 \nD=1.00");
  RunCycles(2);
  const std::vector<cv::Mat> scan = CaptureCopies();
  // The reference frames never see the model; the object frames do.
  for (int k = 5; k <= 8; ++k) {
    cv::Mat diff;
    cv::absdiff(scan[size_t(k)], plane[size_t(k)], diff);
    double worst = 0;
    cv::minMaxLoc(diff.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 1) << "image " << k;
  }
  for (int k = 0; k <= 3; ++k) {
    cv::Mat diff, grey;
    cv::absdiff(scan[size_t(k)], plane[size_t(k)], diff);
    cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
    EXPECT_GT(cv::countNonZero(grey > 20), 5000) << "image " << k;
  }

  // Accuracy of the default set-up (model 2, Quality-G, "Barycenter" off).
  d->barycenter->value(0);
  VirtualScannerIdle();
  const Accuracy two = Score(ScanCloud.ScanPoints, ScanCloud.ScanVertexCount);
  EXPECT_GT(two.points, 5000u);
  EXPECT_LE(two.rms, 0.008 * two.extent);
  EXPECT_LE(two.p95, 0.015 * two.extent);
  // No point of the plane: nothing beyond the sphere's outline.
  EXPECT_LE(two.max_radius, 0.5 * two.extent * 1.02);
  std::printf("model 2: %zu points, RMS %.3f%%, 95th percentile %.3f%%\n", two.points,
              100 * two.rms / two.extent, 100 * two.p95 / two.extent);

  // Set-up 1 moves nothing but the model flags here.
  d->setup->value(1);
  d->setup->do_callback();
  EXPECT_EQ(ConversionModel.Model1, 1);
  RunCycles(2);
  const Accuracy one = Score(ScanCloud.ScanPoints, ScanCloud.ScanVertexCount);
  EXPECT_GT(one.points, 5000u);
  EXPECT_LE(one.rms, 0.005 * one.extent);
  std::printf("model 1: %zu points, RMS %.3f%%, 95th percentile %.3f%%\n", one.points,
              100 * one.rms / one.extent, 100 * one.p95 / one.extent);

  // The close takes the scan over as a mesh and forgets the model.
  CloseVirtualScannerCallback(d, nullptr);
  EXPECT_EQ(VirtualScannerWindow, nullptr);
  EXPECT_GT(MeshRecord.TriangleCount, 1000);
  EXPECT_EQ(VirtualModel.VertexCount, 0);
  EXPECT_TRUE(VirtualCaptureImages[0].empty());
  EXPECT_EQ(ConversionModel.Model2, 1);
}

}  // namespace
