// The point-cloud library's dialogs in this process under Xvfb: the widgets
// against their tables, the settings the 2D and surfel dialogs keep while a
// reopened dialog shows the defaults, the refusals while scanning, and
// "Apply" passing what the dialog shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "reconstruction/point_cloud_commands.h"
#include "reconstruction/sphere_points.h"
#include "reconstruction/ui/dialog_dump.h"
#include "reconstruction/ui/point_cloud_dialogs.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace dialog_dump;
using testing_support::SpherePoints;

// One row per dialog: the command that opens it, the window title, the ToolDialog whose window
// field is checked, and the expected Dump output, one string per direct child of the window in
// child order.
struct Table {
  const char* command;
  const char* title;
  ToolDialog* dialog;
  std::vector<std::string> widgets;
};

// Rebuilt on every call, so TearDown and each loop get fresh rows; the K Search tooltip is held
// once because the greedy and Poisson rows expect the same text.
std::vector<Table> Tables() {
  const std::string gp_tip_k = "Specify the number of neighborhoods for normal estimation.";
  return {
      {"ShowTriangulation2DDialog", "2D Triangulation", &Triangulation2DWindow,
       {"frame (5,5,200,195)", "Smooth frame (10,10,190,75)", "Triangulate frame (10,90,190,80)",
        "Search Radius (100,40,70,20) real 0..100000 step 0.1 '0.0' 11/11 tip 'Specify the radius "
        "around a point for nearest neighbors.\n\n Specify zero (0) if you do not want to smooth "
        "the point cloud before triangulation.'",
        "check Preserve Features (25,65,125,20) off tip 'If it is checked, the features could be "
        "preserved but it can take some more time.'",
        "Alpha (100,120,70,20) real 0..100000 step 0.01 '0.65' 11/11 tip 'Specify the alpha or "
        "distance value to control output.'",
        "Tolerance (100,145,70,20) real 0..100000 step 0.1 '0.0' 11/11 tip 'Specify the tolerance "
        "value to control output.'",
        "button Apply (130,175,70,20)"}},
      {"ShowGreedyTriangulationDialog", "Greedy Projection Triangulation",
       &GreedyTriangulationWindow,
       {"frame (5,5,200,195)",
        "K Search (100,20,70,20) whole 1..100000 step 1 '20' 11/11 tip '" + gp_tip_k + "'",
        "Radius (100,45,70,20) real 0..10000 step 0.1 '10.0' 11/11 tip 'Specify the radius around "
        "each point to determine the neighborhood.'",
        "Mu (100,70,70,20) real 0..100 step 0.1 '1.3' 11/11 tip 'Specify the multiplier of the "
        "nearest neighbor distance to obtain the final search radius.'",
        "N Neighbors (100,95,70,20) whole 0..10000 step 1 '20' 11/11 tip 'Specify the number "
        "Neighbors you want to use for the search.'",
        "check Fix Normals (100,120,70,20) on tip 'if it is checked, normals will be consistented "
        "in the right direction.'",
        "check Fix Faces (100,145,70,20) on tip 'if it is checked, faces orientation will be "
        "consistented in the ccw direction.'",
        "button Apply (130,175,70,20)"}},
      {"ShowPoissonDialog", "Generate Mesh", &PoissonWindow,
       {"frame (5,5,200,195)",
        "K Search (100,40,70,20) whole 1..10000 step 1 '100' 11/11 tip '" + gp_tip_k + "'",
        "Depth (100,65,70,20) real 0..100 step 0.1 '8.0' 11/11 tip 'Specify the depth of the tree "
        "that will be used for triangulation.'",
        "Solver Divide (100,90,70,20) real 0..100 step 0.1 '8.0' 11/11 tip 'Specify the value for "
        "solver divide.'",
        "ISO Divide (100,115,70,20) real 0..100 step 0.1 '8.0' 11/11 tip 'Specify the depth at "
        "which a block iso-surface extractor should be used to extract the iso-surface.'",
        "button Apply (130,175,70,20)"}},
      {"ShowSurfelSmoothingDialog", "Surfel Smoothing", &SurfelSmoothingWindow,
       {"frame (5,5,200,195)",
        "Search Radius (100,40,70,20) real 0.0001..100000 step 0.1 '5.0' 11/11 tip 'Specify the "
        "radius around a point for nearest neighbors.'",
        "Smoothing Scale (100,65,70,20) real 0.0001..100000 step 0.1 '1.5' 11/11 tip 'Specify "
        "the smoothing factor.'",
        "button Reset (130,150,70,20)", "button Apply (130,175,70,20)"}},
  };
}

class PointCloudDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the dialog commands that RunCommand looks up; the main window is a function-local
    // static, so it is built once and outlives every test of the suite while MainWindow keeps
    // pointing at it.
    RegisterPointCloudDialogs();
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  void TearDown() override {
    // Closes each dialog still open through its window callback, then pumps events so the close is
    // carried out before the shared state below is reset.
    for (const Table& t : Tables())
      if (t.dialog->window) t.dialog->window->do_callback();
    Pump(0.1);
    ScanningActive = 0;
    // The 2D and surfel settings outlive their dialogs, so they are value-initialised here to keep
    // one test's edits from reaching the next.
    Triangulation2DSettings = {};
    SurfelSettings = {};
    ResetSystem(true);
  }
  // Loads the points as a model with positions only, then sets ModelLoaded itself after the load.
  static void LoadCloud(const std::vector<Vec3f>& points) {
    testing_support::MeshData cloud;
    cloud.positions = points;
    testing_support::LoadModel(cloud);
    ModelLoaded = 1;
  }
  // Records the message boxes raised while a test runs; MessageLog gives them as "Kind|text"
  // strings and Clear empties the record.
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(PointCloudDialogs, AreBuiltAsTheirTablesOnceAndFreshAfterAClose) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    // RunCommand must report success and leave the dialog's window set; the second call below must
    // reuse that window rather than build another.
    ASSERT_TRUE(RunCommand(t.command));
    Fl_Double_Window* w = t.dialog->window;
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->label(), t.title);
    EXPECT_EQ(w->x(), 110);
    EXPECT_EQ(w->y(), 140);
    EXPECT_TRUE(w->non_modal());
    EXPECT_EQ(Dump(w), t.widgets);
    RunCommand(t.command);
    EXPECT_EQ(t.dialog->window, w) << "one dialog for two picks";
  }
  // No model is loaded here, so the command may show the information box; either no box at all or
  // exactly that one passes.
  EXPECT_TRUE(RunCommand("MarchingCubesCallback"));
  EXPECT_TRUE(boxes_->boxes.empty() ||
              boxes_->MessageLog() ==
                  std::vector<std::string>{"Information|Why don't you import a Mesh model first?"});
}

TEST_F(PointCloudDialogs, SettingsOutliveTheDialogWhileItReopensWithTheDefaults) {
  RunCommand("ShowTriangulation2DDialog");
  // controls follow the Dump order without the frames: 0 Search Radius, 1 Preserve Features, 2
  // Alpha. Setting value() alone runs no callback, so do_callback stands in for the user's edit
  // that stores the value.
  auto* alpha = static_cast<Fl_Spinner*>(Triangulation2DWindow.controls[2]);
  alpha->value(2);
  alpha->do_callback();
  static_cast<Fl_Spinner*>(Triangulation2DWindow.controls[0])->value(1.5);
  Triangulation2DWindow.controls[0]->do_callback();
  static_cast<Fl_Check_Button*>(Triangulation2DWindow.controls[1])->value(1);
  Triangulation2DWindow.controls[1]->do_callback();
  Triangulation2DWindow.window->do_callback();
  Pump(0.1);
  // The reopened dialog shows the default 0.65, yet the settings still hold 2, 1.5 and 1 from the
  // edits made before the close.
  RunCommand("ShowTriangulation2DDialog");
  EXPECT_EQ(static_cast<Fl_Spinner*>(Triangulation2DWindow.controls[2])->value(), 0.65);
  EXPECT_EQ(Triangulation2DSettings.Alpha, 2.0f);
  EXPECT_EQ(Triangulation2DSettings.SearchRadius, 1.5f);
  EXPECT_EQ(Triangulation2DSettings.PreserveFeatures, 1);

  // "Apply" uses alpha 2: with alpha 0.65 a grid of spacing 0.5 with one
  // gap of 1.5 loses the triangles across the gap.
  std::vector<Vec3f> grid;
  // Columns 0..3 sit at x 0, 0.5, 1, 1.5 and columns 4..7 at x 3, 3.5, 4, 4.5, so the gap is 1.5
  // wide; 8 rows at spacing 0.5 give 7 rows of cells, each cell two triangles.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) grid.push_back({0.5f * i + (i < 4 ? 0.0f : 1.0f), 0.5f * j, 0});
  // Zero radius skips the smoothing step, as the dialog's tooltip says, so only alpha decides
  // which triangles survive.
  Triangulation2DSettings.SearchRadius = 0;
  LoadCloud(grid);
  // The spinner still shows 0.65 here, so 7 columns × 7 rows × 2 = 98 triangles shows Apply reads
  // Triangulation2DSettings.Alpha (2), not the spinner.
  Apply(Triangulation2DWindow.window)->do_callback();
  EXPECT_EQ(MeshRecord.TriangleCount, 7 * 7 * 2);
  // Set directly, with the grid reloaded so this Apply starts from the same cloud; only the six
  // 0.5-wide cell columns remain, 6 × 7 × 2 = 84 triangles.
  Triangulation2DSettings.Alpha = 0.65f;
  LoadCloud(grid);
  Apply(Triangulation2DWindow.window)->do_callback();
  EXPECT_EQ(MeshRecord.TriangleCount, 6 * 7 * 2);

  // The surfel dialog keeps its search radius the same way: it reopens showing 5 while
  // SurfelSettings holds 2.
  RunCommand("ShowSurfelSmoothingDialog");
  auto* radius = static_cast<Fl_Spinner*>(SurfelSmoothingWindow.controls[0]);
  radius->value(2);
  radius->do_callback();
  SurfelSmoothingWindow.window->do_callback();
  Pump(0.1);
  RunCommand("ShowSurfelSmoothingDialog");
  EXPECT_EQ(static_cast<Fl_Spinner*>(SurfelSmoothingWindow.controls[0])->value(), 5.0);
  EXPECT_EQ(SurfelSettings.SearchRadius, 2.0f);
}

TEST_F(PointCloudDialogs, RefuseWhileScanning) {
  // Every refusal is expected to raise exactly this one warning box.
  const std::vector<std::string> warning = {std::string("Warning|") + kStopScanningFirstText};
  LoadCloud(SpherePoints(300, 10.0f));
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    boxes_->Clear();
    ScanningActive = 1;
    RunCommand(t.command);
    // With scanning on, the command leaves no window and shows only the warning.
    EXPECT_EQ(t.dialog->window, nullptr);
    EXPECT_EQ(boxes_->MessageLog(), warning);
    ScanningActive = 0;
    // Opened with scanning off, then scanning is switched on, so the refusal checked next is the
    // one inside Apply.
    RunCommand(t.command);
    ScanningActive = 1;
    boxes_->Clear();
    Apply(t.dialog->window)->do_callback();
    EXPECT_EQ(boxes_->MessageLog(), warning);
    // The refused Apply yields no triangles; the loaded cloud has points only.
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
    ScanningActive = 0;
  }
}

TEST_F(PointCloudDialogs, PoissonApplyTruncatesTheDepth) {
  const auto points = SpherePoints(1500, 50.0f);
  RunCommand("ShowPoissonDialog");
  LoadCloud(points);
  // controls[1] is Depth; it is set without a callback, so this Apply reads the spinner as shown,
  // 6.9.
  static_cast<Fl_Spinner*>(PoissonWindow.controls[1])->value(6.9);
  Apply(PoissonWindow.window)->do_callback();
  const int32_t from_dialog = MeshRecord.TriangleCount;
  LoadCloud(points);
  // 100 and the two 8s are the other values the dialog shows by default; the same triangle count
  // with depth 6 means 6.9 went in as 6.
  ASSERT_TRUE(PoissonApply(100, 6, 8, 8));
  EXPECT_EQ(from_dialog, MeshRecord.TriangleCount);
  LoadCloud(points);
  // Depth 5 must give a different count, or the equality above would not tell depths apart.
  ASSERT_TRUE(PoissonApply(100, 5, 8, 8));
  EXPECT_NE(from_dialog, MeshRecord.TriangleCount);
}

}  // namespace
