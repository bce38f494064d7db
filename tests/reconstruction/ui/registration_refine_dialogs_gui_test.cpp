// "Register Point Clouds" and "Refine Smoothing" in this process under Xvfb:
// the widgets against their tables, the greyed-out optimisation value, the
// refusal while scanning (registration only), the refine settings kept while
// a reopened dialog shows 5 and an unticked box, and "Apply" passing what
// the dialog shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "reconstruction/refine_smoothing.h"
#include "reconstruction/ui/dialog_dump.h"
#include "reconstruction/ui/registration_refine_dialogs.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace dialog_dump;

class RegistrationRefineDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the two dialogs' commands; the main window is a function-local static that lives
    // for the whole suite.
    RegisterRegistrationRefineDialogs();
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  void TearDown() override {
    // Closes both dialogs and pumps events before the globals are restored.
    for (ToolDialog* d : {&RegisterPointCloudsWindow, &RefineSmoothingWindow})
      if (d->window) d->window->do_callback();
    Pump(0.1);
    ScanningActive = 0;
    // 5 and 0 are the values a reopened Refine Smoothing dialog shows, so resetting the globals to
    // them undoes the edits made in the settings test.
    RefineSearchRadius = 5.0f;
    RefinePreserveFeature = 0;
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
  }
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(RegistrationRefineDialogs, AreBuiltAsTheirTables) {
  // Register Point Clouds opens at (110, 140) like the other dialogs, with its widgets listed in
  // child order.
  ASSERT_TRUE(RunCommand("ShowRegisterPointCloudsDialog"));
  Fl_Double_Window* w = RegisterPointCloudsWindow.window;
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Register Point Clouds");
  EXPECT_EQ(w->x(), 110);
  EXPECT_EQ(w->y(), 140);
  EXPECT_EQ(Dump(w),
            (std::vector<std::string>{
                "frame (5,5,200,195)",
                "Iterations (100,40,70,20) whole 1..10000 step 1 '100' 11/11 tip 'Specify the number "
                "of iterations you want to run.'",
                "Optimization Iter (100,65,70,20) whole 0..10000 step 1 '100' 11/11 tip 'Specify the "
                "number of iterations for internal optimization.'",
                "Corresponding Dist (103,90,70,20) real 0..10000 step 0.1 '1.0' 11/11 tip 'Specify "
                "the maximum corresponding distance.'",
                "Fitness Epsilon (100,115,70,20) real 0..10000 step 0.0001 '0.0001' 11/11 tip "
                "'Specify the the fitness epsilon.'",
                "check Inc. Registration (100,140,70,20) off tip 'If checked, it means the "
                "registration will be performed incrementally. (For example: "
                "0pc_&_1pc->then->1pc_&_2pc->then->2pc_&_3pc and so on. If not checked, then It "
                "means registration will be performed using the previous registration step. (For "
                "example: 0pc_&_1pc->then->both(0pc+1pc)_&_2pc->then->all_previous(0pc+1pc+2pc)_&_3pc "
                "and so on.)'",
                "button Apply (130,175,70,20)"}));
  // controls[1] is Optimization Iter; it is built inactive, so it shows greyed out.
  EXPECT_FALSE(RegisterPointCloudsWindow.controls[1]->active());
  // controls[4], the Inc. Registration box, draws its tick in green (0, 235, 0).
  EXPECT_EQ(RegisterPointCloudsWindow.controls[4]->selection_color(), fl_rgb_color(0, 235, 0));

  ASSERT_TRUE(RunCommand("ShowRefineSmoothingDialog"));
  w = RefineSmoothingWindow.window;
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->label(), "Refine Smoothing");
  EXPECT_EQ(Dump(w), (std::vector<std::string>{
                         "frame (5,5,200,195)",
                         "Search Radius (100,40,70,20) real 0.0001..100000 step 0.1 '5.0' 11/11 tip "
                         "'Specify the radius around a point for nearest neighbors.'",
                         "check Preserve Feature (100,65,70,20) off tip 'If it is checked, the "
                         "features could be preserved but it can take some more time.'",
                         "button Reset (130,150,70,20)", "button Apply (130,175,70,20)"}));
  // Only the first 47 characters of the Apply tooltip are pinned.
  EXPECT_EQ(std::string(Apply(w)->tooltip()).substr(0, 47),
            "This filter works best with point clouds. So, t");
  RunCommand("ShowRefineSmoothingDialog");
  EXPECT_EQ(RefineSmoothingWindow.window, w) << "one dialog for two picks";
}

TEST_F(RegistrationRefineDialogs, OnlyRegistrationIsRefusedWhileScanning) {
  ScanningActive = 1;
  // Registration is refused on opening: no window and one warning.
  RunCommand("ShowRegisterPointCloudsDialog");
  EXPECT_EQ(RegisterPointCloudsWindow.window, nullptr);
  EXPECT_EQ(boxes_->MessageLog(),
            std::vector<std::string>{std::string("Warning|") + kStopScanningFirstText});
  boxes_->Clear();
  // Refine Smoothing opens while scanning and shows no box.
  RunCommand("ShowRefineSmoothingDialog");
  EXPECT_NE(RefineSmoothingWindow.window, nullptr);
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(RegistrationRefineDialogs, RefineKeepsItsSettingsAndApplyUsesThem) {
  RunCommand("ShowRefineSmoothingDialog");
  // controls[0] is Search Radius and controls[1] Preserve Feature; each edit is followed by
  // do_callback because setting value() runs no callback, and the callback is what stores it in
  // RefineSearchRadius or RefinePreserveFeature.
  auto* radius = static_cast<Fl_Spinner*>(RefineSmoothingWindow.controls[0]);
  radius->value(2);
  radius->do_callback();
  auto* preserve = static_cast<Fl_Check_Button*>(RefineSmoothingWindow.controls[1]);
  preserve->value(1);
  preserve->do_callback();
  RefineSmoothingWindow.window->do_callback();
  Pump(0.1);
  RunCommand("ShowRefineSmoothingDialog");
  // The reopened dialog shows 5 and an unticked box while the globals keep 2 and 1.
  EXPECT_EQ(static_cast<Fl_Spinner*>(RefineSmoothingWindow.controls[0])->value(), 5.0);
  EXPECT_EQ(static_cast<Fl_Check_Button*>(RefineSmoothingWindow.controls[1])->value(), 0);
  EXPECT_EQ(RefineSearchRadius, 2.0f);
  EXPECT_EQ(RefinePreserveFeature, 1);

  // Apply smooths with radius 2: a point 3 from a row of points keeps its
  // place (fewer than 3 neighbours within 2 drop it; radius 5 would not).
  RefinePreserveFeature = 0;
  std::vector<Vec3f> row;
  // Two rows 1 apart along y, z zigzagging by ±0.2 in opposite phase, 40 points in all.
  for (int i = 0; i < 20; ++i) row.push_back({float(i), 0, (i % 2) ? 0.2f : -0.2f});
  for (int i = 0; i < 20; ++i) row.push_back({float(i), 1, (i % 2) ? -0.2f : 0.2f});
  // This lone point's nearest neighbours are (10,1,±0.2), about 3.006 away: outside radius 2 but
  // inside 5.
  row.push_back({10, 4, 0});
  testing_support::MeshData cloud;
  cloud.positions = row;
  testing_support::LoadModel(cloud);
  Apply(RefineSmoothingWindow.window)->do_callback();
  // 41 points go in and 40 remain.
  EXPECT_EQ(MeshRecord.VertexCount, 40);
}

TEST_F(RegistrationRefineDialogs, RegisterApplyPassesWhatTheDialogShows) {
  // Object 1 is 0.5 off object 0: found with "Corresponding Dist" 1, not 0.1.
  std::vector<Vec3f> grid;
  // Index is i*10+j and z = 0.1·(i·j mod 7); for example i=3, j=4 gives 12 mod 7 = 5, so z is 0.5.
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j) grid.push_back({float(i), float(j), 0.1f * float(i * j % 7)});
  // Each call rebuilds the model from all 200 points and two scene objects of 100 points each, the
  // second raised 0.5 in z.
  auto load = [&] {
    std::vector<Vec3f> shifted = grid;
    for (Vec3f& p : shifted) p.z += 0.5f;
    std::vector<Vec3f> both = grid;
    both.insert(both.end(), shifted.begin(), shifted.end());
    testing_support::MeshData cloud;
    cloud.positions = both;
    testing_support::LoadModel(cloud);  // resets the object count: first
    // Objects are created only after LoadModel, which resets the object count.
    NewSceneObjectList(2);
    PolyDataFromMesh(nullptr, SceneObjectList[0].PolyData, grid.data(), nullptr, 100, 0);
    PolyDataFromMesh(nullptr, SceneObjectList[1].PolyData, shifted.data(), nullptr, 100, 0);
    SceneObjectCount = 2;
  };
  RunCommand("ShowRegisterPointCloudsDialog");
  load();
  // controls[2] is Corresponding Dist, set without a callback, so Apply reads the spinner.
  static_cast<Fl_Spinner*>(RegisterPointCloudsWindow.controls[2])->value(0.1);
  Apply(RegisterPointCloudsWindow.window)->do_callback();
  // Position 150 is point 50 of the second object: grid[50] (i=5, j=0, so z 0) raised by 0.5. With
  // a distance of 0.1, below that offset, it stays 0.5 up.
  EXPECT_NEAR(MeshRecord.Positions[150].z, grid[50].z + 0.5f, 1e-5);
  load();
  static_cast<Fl_Spinner*>(RegisterPointCloudsWindow.controls[2])->value(1);
  Apply(RegisterPointCloudsWindow.window)->do_callback();
  // With distance 1 the 0.5 offset is found and the point lands back at z 0.
  EXPECT_NEAR(MeshRecord.Positions[150].z, grid[50].z, 1e-4);
}

}  // namespace
