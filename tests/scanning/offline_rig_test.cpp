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
#include "offline_rig.h"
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

using namespace offline_rig;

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
          // noise.
          const bool least_squares = unit < 0;
          const size_t lit = size_t(kCols - 2 * rig.unlit_margin) * (kRows - 2 * rig.unlit_margin);
          EXPECT_GT(score.vertices, lit * 6 / 10);
          EXPECT_GT(score.on_cap, least_squares ? size_t(1000) : size_t(4000));
          EXPECT_GE(score.within_1, 0.99);
          EXPECT_LT(score.worst, 0.05);
        }
      }
}

}  // namespace
