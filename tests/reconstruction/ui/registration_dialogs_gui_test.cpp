// "Register Meshes" and "Mesh Registration" in this process under Xvfb: the
// widgets against their tables, the scanning rules of each, and "Apply"
// passing what the dialog shows.
#include <gtest/gtest.h>

#include <FL/Fl_Spinner.H>

#include <string>
#include <vector>

#include <vtkPolyDataNormals.h>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "reconstruction/bumpy_surface.h"
#include "reconstruction/mesh_registration.h"
#include "reconstruction/ui/dialog_dump.h"
#include "reconstruction/ui/registration_dialogs.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace dialog_dump;
using testing_support::BumpySurface;
using testing_support::Moved;
using testing_support::RmsDistance;
using testing_support::TurnAboutZThenShift;

// Both iteration spinners of "Mesh Registration" expect this same tooltip.
const std::string kLoopTip = "Specify how many times do you want to run the optimization loop?";

class RegistrationDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the two dialogs' commands; the function-local static main window lives for the
    // whole suite and MainWindow points at it.
    RegisterRegistrationDialogs();
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  void TearDown() override {
    // Closes whichever of the two dialogs is open and pumps events before scanning, the system and
    // the scene object list are reset.
    for (ToolDialog* d : {&RegisterMeshesWindow, &FastRegistrationWindow})
      if (d->window) d->window->do_callback();
    Pump(0.1);
    ScanningActive = 0;
    ResetSystem(true);
    FreeSceneObjectList();
  }
  // Two copies of a bumpy surface, the second shifted, as a batch import
  // leaves them.
  void LoadShiftedPair(vtkPolyData* mesh, double dx) {
    NewSceneObjectList(2);
    vtkSmartPointer<vtkPolyData> copies[2] = {mesh, Moved(mesh, TurnAboutZThenShift(0, dx, 0, 0))};
    for (int i = 0; i < 2; ++i) {
      SceneObject& o = SceneObjectList[i];
      // Each object gets its own deep copy, so moving object 1 during registration leaves `mesh`,
      // the reference the checks compare against, as it was.
      o.PolyData = vtkSmartPointer<vtkPolyData>::New();
      o.PolyData->DeepCopy(copies[i]);
      ShowSceneObjectMesh(o, o.PolyData);
    }
    // The count is set only after both objects are filled and shown.
    SceneObjectCount = 2;
  }
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(RegistrationDialogs, AreBuiltAsTheirTables) {
  struct Table {
    const char* command;
    const char* title;
    ToolDialog* dialog;
    std::vector<std::string> widgets;
  } tables[] = {
      {"ShowRegisterMeshesDialog", "Register Meshes", &RegisterMeshesWindow,
       {"frame (5,5,200,195)",
        "Iterations (100,40,70,20) whole 1..100000 step 1 '100' 11/11 tip 'Specify the number of "
        "iterations you want to run.'",
        "Overlap Radius (100,65,70,20) real 0..10000 step 0.1 '1.0' 11/11 tip 'Specify the radius "
        "around a point for optimization. If the minimum distance between two patches is more "
        "than this value, then alignment may not occur. This value must be bigger than the "
        "minimum distance between two patches.'",
        "Threshold (100,90,70,20) real 0..10000 step 0.1 '0.5' 11/11 tip 'Specify the curvature "
        "threshold value. Lower value increases the accuracy.'",
        "button Apply (130,175,70,20)"}},
      {"ShowFastRegistrationDialog", "Mesh Registration", &FastRegistrationWindow,
       {"frame (5,5,200,195)",
        "N Iterations (100,40,70,20) whole 1..100000 step 1 '200' 11/11 tip '" + kLoopTip + "'",
        "Optimization Iterations (117,65,70,20) whole 0..100000 step 1 '200' 11/11 tip '" +
            kLoopTip + "'",
        "Maximum Distant (100,90,70,20) real 0..1 step 0.0001 '0.0001' 11/11 tip 'Specify the "
        "maximum mean distance value for loop stopping criteria.'",
        "button Apply (130,175,70,20)"}},
  };
  for (const Table& t : tables) {
    SCOPED_TRACE(t.title);
    // Besides matching its table, each dialog must open non-modal at (110, 140), and a second pick
    // must neither rebuild nor move it.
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
    EXPECT_EQ(w->x(), 110) << "a second pick leaves it where it is";
  }
}

TEST_F(RegistrationDialogs, ScanningRefusesRegisterMeshesAndTheFastApply) {
  const std::vector<std::string> warning = {std::string("Warning|") + kStopScanningFirstText};
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(30, 8, 3, 1);
  LoadShiftedPair(mesh, 0.3);
  ScanningActive = 1;
  // "Register Meshes" refuses at opening: no window and one warning.
  RunCommand("ShowRegisterMeshesDialog");
  EXPECT_EQ(RegisterMeshesWindow.window, nullptr);
  EXPECT_EQ(boxes_->MessageLog(), warning);
  boxes_->Clear();
  // "Mesh Registration" opens while scanning with no box; its refusal comes only from Apply.
  RunCommand("ShowFastRegistrationDialog");
  ASSERT_NE(FastRegistrationWindow.window, nullptr);
  EXPECT_TRUE(boxes_->boxes.empty());
  Apply(FastRegistrationWindow.window)->do_callback();
  EXPECT_EQ(boxes_->MessageLog(), warning);
  // The refused Apply leaves no vertices in MeshRecord.
  EXPECT_EQ(MeshRecord.VertexCount, 0);
  ScanningActive = 0;
  Apply(FastRegistrationWindow.window)->do_callback();
  // Once scanning stops, Apply brings object 1, loaded with the 0.3 shift, back onto the unshifted
  // mesh to an RMS distance under 1e-4, and MeshRecord then holds both objects' vertices.
  EXPECT_LT(RmsDistance(SceneObjectList[1].Normals->GetOutput(), mesh), 1e-4);
  EXPECT_EQ(MeshRecord.VertexCount, 2 * mesh->GetNumberOfPoints());
}

TEST_F(RegistrationDialogs, ApplyPassesWhatTheDialogShows) {
  // The dialog's run equals the direct call with its values and the fixed
  // change threshold 0.8 and normal agreement 0.0001; the radii differ.
  vtkSmartPointer<vtkPolyData> mesh = BumpySurface(60, 12);
  // Opened once; each pass reloads the pair before the direct call and again before Apply, since
  // each run moves object 1.
  RunCommand("ShowRegisterMeshesDialog");
  std::vector<double> errors;
  for (double radius : {0.1, 2.0}) {
    SCOPED_TRACE(radius);
    LoadShiftedPair(mesh, 0.3);
    // 100 and 0.5 are the Iterations and Threshold the dialog shows by default.
    RegisterMeshesByCurvature(100, radius, 0.5, 0.8, 0.0001);
    vtkNew<vtkPolyData> direct;
    // Copied out because the next LoadShiftedPair replaces object 1 and its output.
    direct->DeepCopy(SceneObjectList[1].Normals->GetOutput());
    LoadShiftedPair(mesh, 0.3);
    // Only Overlap Radius (controls[1]) differs from the shown defaults, and it is set without a
    // callback, so Apply reads the spinner.
    static_cast<Fl_Spinner*>(RegisterMeshesWindow.controls[1])->value(radius);
    Apply(RegisterMeshesWindow.window)->do_callback();
    // An RMS of exactly 0 requires the dialog's run to reproduce the direct call point for point.
    EXPECT_EQ(RmsDistance(SceneObjectList[1].Normals->GetOutput(), direct), 0);
    errors.push_back(RmsDistance(direct, mesh));
    EXPECT_EQ(MeshRecord.VertexCount, 2 * mesh->GetNumberOfPoints());
  }
  // Radius 2 must at least halve radius 0.1's error, so the radius passed through really changes
  // the outcome.
  EXPECT_LT(errors[1], errors[0] / 2);
}

}  // namespace
