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
#include <fstream>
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
#include "scanning/rt_capture.h"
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
  EXPECT_EQ(d->w(), 512 + 586);
  EXPECT_EQ(d->h(), 542);
  EXPECT_EQ(d->gl->x(), 571);
  EXPECT_EQ(d->gl->y(), 15);
  EXPECT_EQ(d->gl->w(), 512);
  EXPECT_EQ(d->pitch->value(), 32);
  EXPECT_EQ(d->plane_width->value(), 12);
  EXPECT_EQ(d->plane_height->value(), 12);
  EXPECT_EQ(PhaseMapSet.Width, 512);
  EXPECT_EQ(CurrentWindowTitle.substr(CurrentWindowTitle.size() - 15), " - Untitled.pts");
  EXPECT_EQ(FringePatternSet.PatternsGenerated, 0);
  // Open without a scan, the scanner lets the view rest between events.
  EXPECT_FALSE(VirtualScannerIdle());

  d->start_stop->value(1);
  d->start_stop->do_callback();
  ASSERT_EQ(VirtualScanRunning, 1);
  RunCycles(2);
  // The bare plane: about 14.7 vertical periods of the 16 the projector
  // throws, the rest falls beside the camera's view.
  const std::vector<cv::Mat> plane = CaptureCopies();
  EXPECT_TRUE(VirtualScannerIdle()) << "a running scan asks for its next frame";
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

struct SpinnerRow {
  Fl_Spinner* VirtualScannerDialog::*widget;
  const char* label;
  int x, y, w, h;
  double minimum, maximum, step, value;
};

TEST_F(VirtualScanner, EveryWidgetWhereTheDialogPutsIt) {
  ASSERT_TRUE(RunCommand("ShowVirtualScannerDialog"));
  Pump();
  VirtualScannerDialog* d = VirtualScannerWindow;
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->label(), "Real-time Virtual 3D Scanner");
  EXPECT_EQ(d->w(), 566);
  EXPECT_EQ(d->h(), 440);
  // A second pick keeps the one dialog.
  ASSERT_TRUE(RunCommand("ShowVirtualScannerDialog"));
  EXPECT_EQ(VirtualScannerWindow, d);

  const char* const labels[10] = {
      "Move Camera Along X",    "Move Camera Along Y",    "Move Camera Along Z",
      "Move Projector Along X", "Move Projector Along Y", "Move Projector Along Z",
      "Move Object Along X",    "Move Object Along Y",    "Move Object Along Z",
      "Light Intensity"};
  // Light Intensity at 328, not 332: its label inside the panel.
  const int ys[10] = {15, 50, 85, 120, 155, 190, 225, 260, 295, 328};
  const double ranges[10][4] = {{-999, 999, 1, 0},  {-999, 999, 1, 0},   {0, 999, 1, 200},
                                {-999, 999, 1, -60}, {-999, 999, 1, 0},  {0, 999, 1, 200},
                                {-99, 99, 0.1, 0},   {-99, 99, 0.1, 0},  {-4, 99, 0.1, 0},
                                {0, 1, 0.1, 0.6}};
  for (int i = 0; i < 10; ++i) {
    const FL_SliderInputFloat* s = d->sliders[i];
    EXPECT_STREQ(s->label(), labels[i]);
    EXPECT_EQ(s->x(), 20);
    EXPECT_EQ(s->y(), ys[i]);
    EXPECT_EQ(s->w(), 160);
    EXPECT_EQ(s->slider->minimum(), ranges[i][0]) << labels[i];
    EXPECT_EQ(s->slider->maximum(), ranges[i][1]) << labels[i];
    EXPECT_DOUBLE_EQ(s->slider->step(), ranges[i][2]) << labels[i];
    EXPECT_DOUBLE_EQ(s->slider->value(), ranges[i][3]) << labels[i];
    ASSERT_NE(s->tooltip(), nullptr);
  }
  EXPECT_STREQ(d->sliders[0]->tooltip(),
               "Translate camera along X-axis.\n\nNote: You can also use keyboard left and "
               "right arrow keys in order to move the slider.");
  EXPECT_STREQ(d->sliders[8]->tooltip(),
               "Translate imported model along Z-axis.\n\nNote: You can also use keyboard left "
               "and right arrow keys in order to move the slider.");

  const SpinnerRow spinners[] = {
      {&VirtualScannerDialog::residue, "Residue", 235, 90, 55, 24, 0, 1, 0.001, 0.1},
      {&VirtualScannerDialog::range, "Range", 315, 90, 55, 24, 0.000001, 1, 0.001, 0.01},
      {&VirtualScannerDialog::pitch, "P: ", 235, 120, 55, 24, 0, 360, 0.1, 16},
      {&VirtualScannerDialog::distance, "L: ", 315, 120, 55, 24, 0, 100000, 0.1, 200},
      {&VirtualScannerDialog::baseline, "D: ", 235, 150, 55, 24, 0, 100000, 0.1, 40},
      {&VirtualScannerDialog::focal, "f: ", 315, 150, 55, 24, 0, 100, 1, 0},
      {&VirtualScannerDialog::plane_width, "W: ", 235, 180, 55, 24, 0, 100000, 0.1, 512},
      {&VirtualScannerDialog::plane_height, "H: ", 315, 180, 55, 24, 0, 100000, 0.1, 512},
      {&VirtualScannerDialog::x_factor, "X: ", 235, 210, 55, 24, 0, 1000, 0.001, 1},
      {&VirtualScannerDialog::y_factor, "Y: ", 315, 210, 55, 24, 0, 1000, 0.001, 1},
      {&VirtualScannerDialog::z_factor, "Z: ", 235, 240, 55, 24, 0, 1000, 0.001, 1},
      {&VirtualScannerDialog::delay, "Delay", 240, 335, 54, 20, 1, 1000, 1, 4},
  };
  for (const SpinnerRow& r : spinners) {
    const Fl_Spinner* s = d->*r.widget;
    EXPECT_STREQ(s->label(), r.label);
    EXPECT_EQ(s->x(), r.x) << r.label;
    EXPECT_EQ(s->y(), r.y) << r.label;
    EXPECT_EQ(s->w(), r.w) << r.label;
    EXPECT_EQ(s->h(), r.h) << r.label;
    EXPECT_DOUBLE_EQ(s->minimum(), r.minimum) << r.label;
    EXPECT_DOUBLE_EQ(s->maximum(), r.maximum) << r.label;
    EXPECT_DOUBLE_EQ(s->step(), r.step) << r.label;
    EXPECT_DOUBLE_EQ(s->value(), r.value) << r.label;
    EXPECT_NE(s->tooltip(), nullptr) << r.label;
  }
  EXPECT_STREQ(d->pitch->tooltip(),
               "P (Pitch) the spatial period of the fringe pattern projected on the reference "
               "plane.");
  // The scanning module's texts where both windows have the control.
  EXPECT_STREQ(d->distance->tooltip(),
               "L is the working distance between the reference plane and the entrance pupil "
               "of camera and projector.");

  struct ChoiceRowCheck {
    Fl_Choice* choice;
    int x, y, w, h;
    std::vector<std::string> items;
  };
  const ChoiceRowCheck choices[] = {
      {d->steps, 210, 20, 293, 30,
       {"Follow these steps for Real-time Virtual 3D Scanning",
        " Step-1: Create 4-Step Sin Patterns", " Step-2: Create Scanning Window",
        " Step-3: Import 3D Model and Select Start/Stop Scanning"}},
      {d->setup, 210, 280, 270, 25,
       {"Phase-to-Coordinates Conv. Algorithms", "   1 - Aligned Camera (Perspective)",
        "   2 - Aligned Camera (Perspective)", "   3 - Aligned Projector (Perspective)",
        "   4 - Aligned Camera (Collimating)", "   5 - Aligned Laser (Collimating)",
        "   Horizontal Patterns - Aligned Camera (Perspective)"}},
      {d->unwrapping, 385, 52, 161, 25,
       {"Phase Unwrapping Algorithm", "Quality-G", "Flood-Fill", "MultiLevel", "Linear"}},
      {d->phase_display, 210, 310, 167, 20,
       {"Display and Save Phases", " Object Color Map", " Wrapped Object Phase",
        " Wrapped Reference Phase", " Unwrapped Object Phase", " Unwrapped Reference Phase",
        " Depth Map = (Obj - Ref)", " Save Phases"}},
      {d->view, 379, 310, 84, 20, {"Camera - 1", "Camera - 2", "Camera - 3", "Camera - 4"}},
      {d->export_choice, 10, 413, 143, 19, {" - CCW Triangles (*.ply)"}},
  };
  for (const ChoiceRowCheck& c : choices) {
    EXPECT_EQ(c.choice->x(), c.x);
    EXPECT_EQ(c.choice->y(), c.y);
    EXPECT_EQ(c.choice->w(), c.w);
    EXPECT_EQ(c.choice->h(), c.h);
    ASSERT_EQ(c.choice->size() - 1, int(c.items.size()));
    for (size_t i = 0; i < c.items.size(); ++i)
      EXPECT_STREQ(c.choice->menu()[i].label(), c.items[i].c_str());
    EXPECT_EQ(c.choice->value(), 0);
  }

  struct CheckRow {
    Fl_Check_Button* check;
    const char* label;
    int y, value;
  };
  const CheckRow checks[] = {{d->start_stop, "Start/Stop", 362, 0},
                             {d->remove_ref, "On-Off RP", 378, 1},
                             {d->barycenter, "Barycenter", 394, 1},
                             {d->flat_smooth, "Flat/Smooth", 410, 0},
                             {d->mesh_filter, "Mesh Filter", 426, 0}};
  for (const CheckRow& c : checks) {
    EXPECT_STREQ(c.check->label(), c.label);
    EXPECT_EQ(c.check->x(), 158);
    EXPECT_EQ(c.check->y(), c.y);
    EXPECT_EQ(c.check->value(), c.value) << c.label;
  }
  EXPECT_EQ(d->render->minimum(), 1);
  EXPECT_EQ(d->render->maximum(), 50);
  EXPECT_EQ(d->render->value(), 2);
  EXPECT_STREQ(d->triangulation_on->label(), "ON\nTriangulation");
  EXPECT_EQ(d->triangulation_on->x(), 234);
  EXPECT_STREQ(d->scanning_off->label(), "OFF\nScanning");
  EXPECT_STREQ(d->original->label(), "Original");
  EXPECT_EQ(d->original->x(), 308);
  EXPECT_STREQ(d->scanned->label(), "Scanned");
  EXPECT_STREQ(d->scale->label(), "Scale");
  EXPECT_STREQ(d->save->label(), "Save");

  // "Start/Stop" without patterns turns itself off.
  d->start_stop->value(1);
  d->start_stop->do_callback();
  EXPECT_EQ(d->start_stop->value(), 0);
  EXPECT_EQ(VirtualScanRunning, 0);
  // "Save" marks the next cycle.
  d->save->do_callback();
  EXPECT_EQ(VirtualRig.SaveNextCycle, 1);
  VirtualRig.SaveNextCycle = 0;
  // The scaling dialog, a new one on every press.
  d->scale->do_callback();
  d->scale->do_callback();
  int scaling = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->label() && std::string(w->label()) == "Scaling") ++scaling;
  EXPECT_EQ(scaling, 2);
}

TEST_F(VirtualScanner, DelayAndDepthChangeAtTheCycleEndAndViewsWait) {
  ASSERT_TRUE(RunCommand("ShowVirtualScannerDialog"));
  Generate(32, 128, 96);
  ASSERT_TRUE(RunCommand("StartVirtualScanner"));
  Pump();
  VirtualScannerDialog* d = VirtualScannerWindow;
  ASSERT_NE(d->gl, nullptr);
  EXPECT_EQ(d->gl->w(), 128);
  EXPECT_EQ(d->h(), 470);
  ASSERT_FALSE(SpherePath().empty());
  ASSERT_EQ(LoadVirtualModel(SpherePath(), nullptr), VirtualImportResult::Loaded);
  d->start_stop->value(1);
  d->start_stop->do_callback();
  for (int i = 0; i < 10; ++i) Frame();
  // Mid-cycle: the delay and the depth wait for the processing, x moves now.
  d->delay->value(2);
  d->sliders[8]->SetValue(3);
  d->sliders[6]->SetValue(1.5);
  Frame();
  EXPECT_EQ(VirtualRig.Delay, 4);
  EXPECT_EQ(VirtualRig.ObjectDepth, 0);
  EXPECT_EQ(VirtualRig.ObjectOffset.x, 1.5f);
  while (VirtualRig.FrameCounter != 0) Frame();
  EXPECT_EQ(VirtualRig.Delay, 2);
  EXPECT_EQ(VirtualRig.ObjectDepth, 3);
  EXPECT_EQ(VirtualRig.FrameCounter, 0);
  // The reference frames draw the model out of sight.
  for (int i = 0; i <= 10; ++i) Frame();
  EXPECT_EQ(VirtualRig.ObjectDepth, -30000);
  while (VirtualRig.FrameCounter != 0) Frame();

  // Other views: the cycle runs, no points come.
  d->view->value(2);
  d->view->do_callback();
  EXPECT_EQ(VirtualRig.View, VirtualView::Camera3);
  const int points = ScanCloud.ScanVertexCount;
  for (int i = 0; i < 25; ++i) Frame();
  EXPECT_EQ(ScanCloud.ScanVertexCount, points);
  d->view->value(0);
  d->view->do_callback();
  // The live mesh: views other than the first are refused with a box.
  for (int i = 0; i < 25; ++i) Frame();
  ASSERT_GT(ScanCloud.ScanVertexCount, 2);
  d->triangulation_on->do_callback();
  ASSERT_EQ(ScanningActive, 1);
  d->view->value(1);
  d->view->do_callback();
  EXPECT_EQ(VirtualRig.View, VirtualView::Camera1);
  EXPECT_EQ(d->view->value(), 0);
  ASSERT_FALSE(dialogs_->boxes.empty());
  EXPECT_EQ(dialogs_->MessageLog().back(),
            "Warning|Switch to other views only compatible with point cloud rendering but you "
            "are rendering the reconstructed surface.");
  for (int i = 0; i < 25; ++i) Frame();
  EXPECT_GT(MeshRecord.TriangleCount, 10);

  // A damaged file: the message, the sphere stays.
  const std::string bad = fs::path(SpherePath()).parent_path().string() + "/bad.obj";
  std::ofstream(bad) << "v 0 0 0\nv 1 0 0\nf 1 2 3\n";
  dialogs_->file_answers.push_back({bad});
  ASSERT_TRUE(RunCommand("ImportVirtualScanModel"));
  EXPECT_EQ(dialogs_->MessageLog().back(),
            "Error|File data doesn't match or incompatible. Please try to match your file with "
            "the sample obj file of this software.");
  EXPECT_EQ(VirtualModel.TriangleCount, 320);
}

}  // namespace

// Real-time scanning converts into the same phase maps: a close while it
// runs keeps them (and the captured images); one without it releases them.
TEST_F(VirtualScanner, CloseKeepsThePhaseMapsWhileRealTimeScanningRuns) {
  for (int rt : {1, 0}) {
    SCOPED_TRACE(rt);
    ASSERT_TRUE(RunCommand("ShowVirtualScannerDialog"));
    Generate(16, 128, 128);
    ASSERT_TRUE(RunCommand("StartVirtualScanner"));
    Pump();
    VirtualScannerDialog* d = VirtualScannerWindow;
    ASSERT_NE(d, nullptr);
    ASSERT_FALSE(PhaseMapSet.ObjectPhase.empty());
    CaptureImageSet.RtScanning = rt;
    CloseVirtualScannerCallback(d, nullptr);
    CaptureImageSet.RtScanning = 0;
    EXPECT_EQ(!PhaseMapSet.ObjectPhase.empty(), rt == 1);
    EXPECT_EQ(!VirtualCaptureImages[0].empty(), rt == 1);
  }
}
