// The live scan as the model: rendering start, point display, the live mesh,
// the take-overs, the module's close and the export commands, headless
// through the scripted dialogs and recording model hooks.
#include "scanning/live_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "meshio_test_util.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_export.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_takeover.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

// All expected counts follow from this 12 x 16 grid: 192 points at step 1, 11 x 15 = 165 grid
// cells, and 330 triangles when every cell gives two.
constexpr int kRows = 12, kCols = 16;
// The question box must show this text exactly, trailing space included; the rendering test
// compares it character for character.
const char* const kQuestion =
    "Are you using Vertical Fringe Strips? (Yes = Vertical) - (No = Horizontal) ";

// Each test starts with freshly loaded maps. The hooks record every buffer upload and the last
// window title. The setup hook hands the scanner a copy of setup_, so a test can change setup_
// between idle steps and the next step picks the change up.
class LiveScan : public testing::Test {
 protected:
  void SetUp() override {
    RegisterScanningResetSteps();
    // A zero pause lets the take-over tests run without waiting; TearDown puts the 2000 ms back.
    ScanTakeOverPauseMs = 0;
    // The upload mask of each frame is appended, so uploads_.back() is the upload of the latest
    // idle step.
    Hooks().upload_buffers = [this](unsigned bits) { uploads_.push_back(bits); };
    Hooks().apply_window_title = [this](const std::string& t) { title_ = t; };
    // The scanner reads its setup through this hook. Returning true with setup_ copied is how the
    // step changes to 2 and 3 in later tests take effect.
    ScanModuleHooks().read_setup = [this](ScanSetupValues& v) {
      v = setup_;
      return true;
    };
    // At step 1 every pixel becomes a point, which is what the kRows * kCols counts in the tests
    // rely on.
    setup_.step = 1;
    setup_.Skew = 0;
    setup_.barycenter = 0;
    LoadMaps();
  }
  void TearDown() override {
    // The hooks are reset before ResetSystem because the lambdas capture this. Nothing may call
    // them once the fixture is gone.
    ScanModuleHooks() = ScanModuleHooksRecord();
    Hooks() = ModelHooks();
    ResetSystem(true);
    // These flags are globals that outlive the test, so every one a test sets by hand is zeroed
    // here.
    IdleScanUpdate = ScanPointDisplay = VirtualScanActive = MeshFilterOn = MultiPatchMode = 0;
    ReleasePhaseMaps();
    ReleaseReferencePhaseMaps();
    ReleaseIndexGrid();
    ScanTakeOverPauseMs = 2000;
  }

  // A tilted plane of kRows x kCols pixels, every one unwrapped, orange.
  void LoadMaps() {
    // Releasing first lets a test call LoadMaps again to replace maps it changed or released.
    ReleasePhaseMaps();
    AllocatePhaseMaps(kRows, kCols);
    PhaseMapSet.Width = kCols;
    PhaseMapSet.Height = kRows;
    // The phase rises by 0.01 per row and per column, for example 0.02 at (1, 1) and 0.26 at (11,
    // 15). The result is a smooth tilted plane with no jumps.
    for (int r = 0; r < kRows; ++r)
      for (int c = 0; c < kCols; ++c) PhaseMapSet.ObjectPhase.at<float>(r, c) = 0.01f * (r + c);
    // The texture colour (1, 0.5, 0) shows up as ColorRGBA(1, 0.5, 0, 1) in the model and as "255
    // 127 0" in the coloured PLY.
    PhaseMapSet.TextureMap.setTo(cv::Scalar(1.0, 0.5, 0.0));
    // Every pixel is marked unwrapped, so each one yields a point.
    PhaseMapSet.UnwrapStateMap.setTo(UnwrappedMark);
    PhaseMapSet.ObjectLowModulationMask.setTo(0);
  }

  // Start Point Cloud Rendering (answering the question) and one idle pass.
  void StartPoints() {
    // The Yes answer is queued before the callback asks. As the first test shows, Yes sets
    // VerticalFringes to 1.
    dialogs_->answers.push_back(platform::Answer::Yes);
    IdleScanUpdate = 1;  // what the offline set's button sets
    StartRenderingCallback();
    // The idle pass does the conversion that the assertions after StartPoints read. Before it
    // runs, the model holds only the grey start colours.
    RealTimeScannerIdleStep();
  }
  // ON Triangulation and one idle pass.
  void StartMesh() {
    StartPoints();
    // Triangulation needs displayed points (see TriangulationWaitsForPoints…), so StartMesh always
    // goes through StartPoints first.
    TriangulationOnCallback();
    RealTimeScannerIdleStep();
  }

  // Queues the answers and file answers handed to dialogs and records every box shown, so the
  // tests run headless.
  testing_support::ScopedScriptedDialogs dialogs_;
  ScanSetupValues setup_;
  std::vector<unsigned> uploads_;
  std::string title_;
};

TEST_F(LiveScan, RenderingStartsOnlyOnProcessedMapsAndAsksTheFringeOrientation) {
  // With no phase maps, starting must show no box and leave rendering off.
  ReleasePhaseMaps();
  StartRenderingCallback();
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(ScanRenderingOn, 0);

  LoadMaps();
  // Each answer makes exactly one box and sets VerticalFringes: 1 for Yes, 0 for No.
  for (auto answer : {platform::Answer::Yes, platform::Answer::No}) {
    dialogs_->Clear();
    dialogs_->answers.push_back(answer);
    StartRenderingCallback();
    ASSERT_EQ(dialogs_->boxes.size(), 1u);
    EXPECT_EQ(dialogs_->boxes[0].title, "Warning");
    EXPECT_EQ(dialogs_->boxes[0].text, kQuestion);
    EXPECT_EQ(VerticalFringes, answer == platform::Answer::Yes ? 1 : 0);
  }
  EXPECT_EQ(title_, "Sorvane Scanner Pro (v2.3.1) - Untitled.pts");
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(ScanRenderingOn + ScanPointDisplay + ScanPointUpdate + ReferenceFreeMode, 4);
  EXPECT_EQ(ReferenceMode, 0);
  // The cloud and the index grid are sized to the full map, 12 x 16 = 192, whatever the step.
  EXPECT_EQ(ScanCloud.Capacity, kRows * kCols);
  EXPECT_EQ(IndexGridRows, kRows);
  EXPECT_EQ(IndexGridColumns, kCols);
  // Right after the start, before any idle pass, colours are the grey 0.6. The texture colours
  // only arrive with a conversion.
  EXPECT_EQ(MeshRecord.Colors[kRows * kCols - 1], ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  EXPECT_EQ(ColorsShown, 1);

  // With the reference: no question, and the reference phase is needed.
  dialogs_->Clear();
  // There are no reference maps yet, so the call changes nothing and the reference-free start
  // stays.
  StartRenderingWithReferenceCallback();
  EXPECT_EQ(ReferenceMode, 0) << "nothing happened, the last start stands";
  EXPECT_EQ(ReferenceFreeMode, 1);
  // Reference maps of the object's size are enough to start reference mode, and this time no
  // question is asked.
  AllocateReferencePhaseMaps(kRows, kCols);
  StartRenderingWithReferenceCallback();
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_EQ(ReferenceMode, 1);
  EXPECT_EQ(ReferenceFreeMode, 0);
}

TEST_F(LiveScan, PointDisplayCopiesEveryConversionIntoTheModel) {
  StartPoints();
  EXPECT_EQ(ScanCloud.ScanVertexCount, kRows * kCols);
  EXPECT_EQ(MeshRecord.VertexCount, kRows * kCols);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(MeshRecord.Colors[7], ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
  // Model positions are the scan cloud's points, compared here at pixel (1, 1).
  EXPECT_EQ(MeshRecord.Positions[kCols + 1], ScanCloud.ScanPoints[kCols + 1]);
  // Every second row and column from now on.
  setup_.step = 2;
  RealTimeScannerIdleStep();
  EXPECT_EQ(MeshRecord.VertexCount, kRows * kCols / 4);
  EXPECT_EQ(RenderStep, 2);
}

TEST_F(LiveScan, TheLiveMeshIsTriangulatedEveryFrame) {
  StartMesh();
  EXPECT_EQ(ScanningActive, 1);
  EXPECT_EQ(ScanPointDisplay, 0);
  // 11 x 15 = 165 cells, two triangles each, gives 330.
  const int cells = (kRows - 1) * (kCols - 1);
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * cells);
  EXPECT_EQ(ScanCloud.ScanTriangleCount, 2 * cells);
  ASSERT_FALSE(uploads_.empty());
  // A mesh frame uploads positions, vertex normals, indices and colours together.
  EXPECT_EQ(uploads_.back(),
            kBufferPositions | kBufferVertexNormals | kBufferIndices | kBufferColors);
  // Unnormalised face normals; vertex normals fresh each frame.
  const Vec3f n0 = MeshRecord.VertexNormals[kCols + 1];
  RealTimeScannerIdleStep();
  EXPECT_EQ(MeshRecord.VertexNormals[kCols + 1], n0);

  // "Mesh Filter": the border triangles share too few triangles.
  MeshFilterOn = 1;
  RealTimeScannerIdleStep();
  // The filter must remove some triangles but not all, so the count lies strictly between 165 and
  // 330.
  EXPECT_LT(MeshRecord.TriangleCount, 2 * cells);
  EXPECT_GT(MeshRecord.TriangleCount, cells);
  MeshFilterOn = 0;

  // A frame without triangles shows none (not the last frame's).
  PhaseMapSet.UnwrapStateMap.setTo(0);
  PhaseMapSet.UnwrapStateMap.at<float>(0, 0) = UnwrappedMark;
  RealTimeScannerIdleStep();
  EXPECT_EQ(MeshRecord.TriangleCount, 0);

  // "Stop/Start" freezes the mesh.
  LoadMaps();
  RealTimeScannerIdleStep();
  ASSERT_EQ(MeshRecord.TriangleCount, 2 * cells);
  // Updates stop. Step 3 would change the mesh if a conversion ran, so an unchanged 330 proves
  // none did.
  ScanPointUpdate = 0;
  setup_.step = 3;
  RealTimeScannerIdleStep();
  EXPECT_EQ(MeshRecord.TriangleCount, 2 * cells);
}

TEST_F(LiveScan, TriangulationWaitsForPointsAndStaysOffInMultiPatchMode) {
  TriangulationOnCallback();
  EXPECT_EQ(ScanningActive, 0) << "no points yet";
  StartPoints();
  // In multi-patch mode, switching triangulation on leaves the display on points.
  MultiPatchMode = 1;
  TriangulationOnCallback();
  EXPECT_EQ(ScanningActive, 0);
  EXPECT_EQ(ScanPointDisplay, 1);
}

TEST_F(LiveScan, ModelArraysReplacedByACommandAreNotWrittenAnyMore) {
  StartPoints();
  // A command (say, a duplicate merge) shrank the model behind the scanner.
  ModelFree(MeshRecord.Positions);
  MeshRecord.Positions = ModelAllocateFilled<Vec3f>(4, Vec3f(9, 9, 9));
  MeshRecord.VertexCount = 4;
  RealTimeScannerIdleStep();
  // The idle step must leave the four replaced vertices as they are, neither overwriting them nor
  // restoring the scan's 192.
  EXPECT_EQ(MeshRecord.VertexCount, 4);
  EXPECT_EQ(MeshRecord.Positions[3], Vec3f(9, 9, 9));
}

TEST_F(LiveScan, OffScanningTakesTheLiveMeshOverWithItsColours) {
  StartMesh();
  // With the filter on, the triangle count differs from the full 330, so the take-over is seen to
  // keep the filtered mesh.
  MeshFilterOn = 1;
  RealTimeScannerIdleStep();
  const int32_t nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  // The triangles are copied out because the callback may replace MeshRecord.Triangles; the
  // comparison needs the values from before.
  const std::vector<Triangle> triangles(MeshRecord.Triangles, MeshRecord.Triangles + nt);
  SceneObjectCount = 0;
  OffScanningCallback();
  EXPECT_EQ(MeshRecord.VertexCount, nv);
  EXPECT_EQ(MeshRecord.TriangleCount, nt);
  EXPECT_EQ(std::vector<Triangle>(MeshRecord.Triangles, MeshRecord.Triangles + nt), triangles);
  EXPECT_EQ(MeshRecord.Colors[nv - 1], ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
  EXPECT_EQ(ColorsShown, 1);
  EXPECT_EQ(ScanningActive, 0);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(title_, "Sorvane Scanner Pro (v2.3.1) - Untitled.stl");
  // After the take-over, all four phase maps and the cloud's points are gone.
  for (const cv::Mat* m : {&PhaseMapSet.ObjectPhase, &PhaseMapSet.UnwrapStateMap,
                           &PhaseMapSet.TextureMap, &PhaseMapSet.WrappedObjectPhase})
    EXPECT_TRUE(m->empty());
  EXPECT_EQ(ScanCloud.ScanPoints, nullptr);
  // Nothing of the scan is left to take over or export.
  OffScanningCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, nt);
}

TEST_F(LiveScan, TriangulateScanToModelKeepsWhatTheAngleFilterAccepts) {
  // A pixel without a point (its phase is not finite) and a step in depth
  // that makes slivers.
  for (int r = 0; r < kRows; ++r) PhaseMapSet.ObjectPhase.at<float>(r, 10) = 40.0f;
  PhaseMapSet.ObjectPhase.at<float>(5, 5) = std::numeric_limits<float>::infinity();
  StartPoints();
  const int32_t n = MeshRecord.VertexCount;
  ASSERT_EQ(n, kRows * kCols - 1);
  // The expectation is built with the same grid, step and angle threshold. Counting first sizes
  // the buffer; the resize then keeps only the triangles the filter accepted.
  const ScanGridSource grid = LiveScanGrid(n, RenderStep);
  std::vector<Triangle> expected(size_t(CountScanGridTriangles(grid)));
  expected.resize(size_t(TriangulateScanGrid(grid, TriangleAngleThreshold, MeshRecord.Positions,
                                             expected.data(), int64_t(expected.size()))));
  // This guard checks that the angle filter really rejected triangles, so the comparison tests the
  // filter.
  ASSERT_LT(expected.size(), size_t(CountScanGridTriangles(grid)));

  TriangulateScanToModel();
  EXPECT_EQ(MeshRecord.VertexCount, n);
  ASSERT_EQ(MeshRecord.TriangleCount, int32_t(expected.size()));
  EXPECT_EQ(
      std::vector<Triangle>(MeshRecord.Triangles, MeshRecord.Triangles + MeshRecord.TriangleCount),
      expected);
  for (const Triangle& t : expected)
    for (int k = 0; k < 3; ++k) EXPECT_LT(t[k], n);
  EXPECT_EQ(title_, "Sorvane Scanner Pro (v2.3.1) - Untitled.stl");
  EXPECT_TRUE(PhaseMapSet.UnwrapStateMap.empty());
}

TEST_F(LiveScan, ClosingTheModuleHandsOverAndSwitchesTheDisplayOff) {
  StartPoints();
  // Model2 and Collimating are preset to 0 and 1 so the close can be seen to set them to 1 and 0.
  ConversionModel = ConversionModelFlags{0, 0, 0, 1, 0, 1};
  MeshFilterOn = 1;
  CloseScanModule();
  EXPECT_EQ(ConversionModel.Model2, 1);
  EXPECT_EQ(ConversionModel.Collimating, 0);
  EXPECT_EQ(MeshFilterOn, 0);
  EXPECT_GT(MeshRecord.TriangleCount, 0) << "triangulated from the live points";
  EXPECT_EQ(IdleScanUpdate + ScanRenderingOn + ScanPointDisplay + ReferenceFreeMode, 0);
  EXPECT_TRUE(PhaseMapSet.ObjectPhase.empty());

  // Even when nothing can be taken over, the display goes off with the maps.
  LoadMaps();
  StartPoints();
  // Without the cloud there is nothing to take over, yet the display flags must still go off.
  ReleaseScanCloud();
  CloseScanModule();
  EXPECT_EQ(IdleScanUpdate + ScanRenderingOn + ScanPointDisplay, 0);
  // If a flag stayed on, this idle step would read the released maps and cloud.
  RealTimeScannerIdleStep();  // reads nothing that is gone
}

TEST_F(LiveScan, AHandedOverFileTakesARunningScanOver) {
  StartMesh();
  // With neither idle update nor virtual capture running, the take-over leaves the scan active.
  IdleScanUpdate = 0;
  TakeOverRunningScan();
  EXPECT_EQ(ScanningActive, 1) << "no idle update or virtual capture runs";
  VirtualScanActive = 1;
  TakeOverRunningScan();
  EXPECT_EQ(ScanningActive, 0);
  EXPECT_EQ(title_, "Sorvane Scanner Pro (v2.3.1) - Untitled.stl");
}

class ScanExport : public LiveScan {
 protected:
  // Queues the answer for the file dialog, runs the command, and returns the last message in
  // "kind|text" form, or "" when none was shown.
  std::string Export(void (*command)(), const std::string& answer) {
    dialogs_->Clear();
    dialogs_->file_answers.push_back({answer});
    command();
    return dialogs_->MessageLog().empty() ? "" : dialogs_->MessageLog().back();
  }
  // The temporary folder all export files are written to.
  meshio_test::TempDir dir_;
};

TEST_F(ScanExport, AddsTheExtensionOnlyWhenMissingAndNamesTheFileWritten) {
  StartMesh();
  const std::string done = "Done|File has been exported at ";
  // A name that already ends in ".ply" is kept as it is, while the other two get ".ply" and
  // ".pcloud" added.
  EXPECT_EQ(Export(ExportScanPlyCallback, dir_.Path("scan.ply")), done + dir_.Path("scan.ply"));
  EXPECT_EQ(Export(ExportScanColoredPlyCallback, dir_.Path("coloured")),
            done + dir_.Path("coloured.ply"));
  EXPECT_EQ(Export(ExportScanPcloudCallback, dir_.Path("points")),
            done + dir_.Path("points.pcloud"));
  EXPECT_FALSE(std::fopen(dir_.Path("scan.ply.ply").c_str(), "r"));
  // boxes.front() belongs to the last export, the point cloud one, so this checks the pcloud
  // chooser's filter.
  ASSERT_EQ(dialogs_->boxes.front().kind, testing_support::RecordedBox::FileChooser);
  EXPECT_EQ(dialogs_->boxes.front().text, "Point Cloud (*.pcloud)\t*.pcloud");
  const std::string coloured = meshio_test::ReadFile(dir_.Path("coloured.ply"));
  EXPECT_NE(coloured.find("element vertex " + std::to_string(kRows * kCols)), std::string::npos);
  // The first vertex is at the origin and carries the texture colour 0.5 written as 127.
  EXPECT_NE(coloured.find("\n0.000000 0.000000 0.000000 255 127 0\n"), std::string::npos);

  // A folder that does not exist cannot be written, so the error box is shown.
  EXPECT_EQ(Export(ExportScanPlyCallback, dir_.Path("no/such/folder/scan")),
            "Error|File is not saved.");
  // A cancelled dialog writes and says nothing.
  dialogs_->Clear();
  ExportScanPlyCallback();
  EXPECT_TRUE(dialogs_->MessageLog().empty());
}

TEST_F(ScanExport, NeedsTheScanAndForTheMeshItsTriangles) {
  StartPoints();
  // With points but no triangles, the coloured PLY export shows no box at all, not even the
  // chooser.
  EXPECT_EQ(Export(ExportScanColoredPlyCallback, dir_.Path("a")), "") << "no triangles";
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_NE(Export(ExportScanPlyCallback, dir_.Path("b")), "");
  ReleasePhaseMaps();
  // Once the maps are released there is no scan, so the point cloud export also stays silent.
  EXPECT_EQ(Export(ExportScanPcloudCallback, dir_.Path("c")), "");
  EXPECT_TRUE(dialogs_->boxes.empty());
}

}  // namespace
