// The "Gaussian Splat" and "3D - Slow" dialogs in this process under Xvfb:
// the widgets against their tables, one window per dialog, the defaults
// after a close, the refusal while scanning, and each Apply passing the
// values it shows.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <cmath>
#include <string>
#include <vector>

#include <vtkNew.h>
#include <vtkPolyData.h>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "reconstruction/surface_from_points.h"
#include "reconstruction/ui/surface_dialogs.h"
#include "reconstruction/sphere_points.h"
#include "reconstruction/ui/dialog_dump.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::SpherePoints;
using namespace dialog_dump;

// One row per dialog, as for Dump: the command, the title, the ToolDialog and the expected widget
// lines in child order.
struct Table {
  const char* command;
  const char* title;
  ToolDialog* dialog;
  std::vector<std::string> widgets;
};

std::vector<Table> Tables() {
  return {
      {"ShowGaussianSplatterDialog", "Generate Gaussian Splatter", &GaussianSplatterDialog,
       {"frame (5,5,200,195)",
        "Radius (100,40,70,20) real 0..100000 step 0.01 '0.05' 11/11 tip 'Specify the radius of "
        "propagation of the splat.'",
        "Contour (100,65,70,20) real 0..10000 step 0.01 '0.01' 11/11 tip 'Specify the contour "
        "value.'",
        "Sample Dim X (100,90,70,20) whole 0..100 step 1 '50' 11/11 tip 'Specify the number of "
        "division along X-axis.'",
        "Sample Dim Y (100,115,70,20) whole 0..100 step 1 '50' 11/11 tip 'Specify the number of "
        "division along Y-axis.'",
        "Sample Dim Z (100,140,70,20) whole 0..100 step 1 '50' 11/11 tip 'RSpecify the number of "
        "division along Z-axis.'",
        "button Apply (130,175,70,20)"}},
      {"ShowDelaunay3DDialog", "Generate Mesh", &Delaunay3DDialog,
       {"frame (5,5,200,195)",
        "Alpha (100,40,70,20) real 0..100000 step 0.1 '0.7' 11/11 tip 'Specify the alpha or "
        "distance value to control output.'",
        "Tolerance (100,65,70,20) real 0..100000 step 0.01 '0.01' 11/11 tip 'Specify the "
        "tolerance value to control output.'",
        "button Apply (130,175,70,20)"}},
  };
}

class SurfaceDialogs : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Registers the two dialogs' commands; the function-local static main window lives for the
    // whole suite.
    RegisterSurfaceDialogs();
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  void TearDown() override {
    // Closes any open dialog and pumps events before scanning is cleared and the system reset.
    for (const Table& t : Tables())
      if (t.dialog->window) t.dialog->window->do_callback();
    Pump(0.1);
    ScanningActive = 0;
    ResetSystem(true);
  }
  // Loads the points as positions only and sets ModelLoaded after the load.
  void LoadCloud(const std::vector<Vec3f>& points) {
    testing_support::MeshData cloud;
    cloud.positions = points;
    testing_support::LoadModel(cloud);
    ModelLoaded = 1;
  }
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(SurfaceDialogs, AreBuiltAsTheirTablesOnceAndFreshAfterAClose) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    ASSERT_TRUE(RunCommand(t.command));
    Fl_Double_Window* w = t.dialog->window;
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->label(), t.title);
    EXPECT_EQ(w->x(), 110);
    EXPECT_EQ(w->y(), 140);
    // Both dialogs share the 210 × 205 window at (110, 140).
    EXPECT_EQ(w->w(), 210);
    EXPECT_EQ(w->h(), 205);
    EXPECT_TRUE(w->non_modal());
    EXPECT_EQ(Dump(w), t.widgets);

    // A second pick while the dialog is open keeps the same window.
    RunCommand(t.command);
    Pump(0.1);
    EXPECT_EQ(t.dialog->window, w);
    // The changed value is only shown. After the close, once events are pumped, the window is
    // nullptr, and the rebuilt dialog must show the table's defaults again, not 3.
    static_cast<Fl_Spinner*>(t.dialog->controls[0])->value(3);
    w->do_callback();
    Pump(0.1);
    EXPECT_EQ(t.dialog->window, nullptr);
    RunCommand(t.command);
    ASSERT_NE(t.dialog->window, nullptr);
    EXPECT_EQ(Dump(t.dialog->window), t.widgets);
  }
  // Opening, closing and reopening raise no box.
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(SurfaceDialogs, RefuseWhileScanning) {
  const std::vector<std::string> warning = {std::string("Warning|") + kStopScanningFirstText};
  LoadCloud(SpherePoints(300, 1.0f));
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    boxes_->Clear();
    ScanningActive = 1;
    RunCommand(t.command);
    EXPECT_EQ(t.dialog->window, nullptr);
    EXPECT_EQ(boxes_->MessageLog(), warning);
    // An Apply of a dialog opened before the scan started refuses too.
    ScanningActive = 0;
    RunCommand(t.command);
    ScanningActive = 1;
    boxes_->Clear();
    Apply(t.dialog->window)->do_callback();
    EXPECT_EQ(boxes_->MessageLog(), warning);
    // The refused Apply yields no triangles.
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
  }
}

TEST_F(SurfaceDialogs, ApplyPassesTheShownValues) {
  const auto points = SpherePoints(500, 2.0f);
  vtkSmartPointer<vtkPolyData> input;
  // The same 500 points, as poly data for the direct runs that the dialog's Apply is compared
  // with.
  ASSERT_TRUE(PolyDataFromMesh(nullptr, input, points.data(), nullptr, 500, 0));

  // The splatter with values other than the defaults; the contour travels in
  // double precision, the radius in single.
  RunCommand("ShowGaussianSplatterDialog");
  // In control order: Radius 0.07, Contour 0.33 and Sample Dims 31, 32, 33. They are set without
  // callbacks, so Apply reads the spinners.
  const std::vector<double> splat = {0.07, 0.33, 31, 32, 33};
  for (size_t i = 0; i < splat.size(); ++i)
    static_cast<Fl_Spinner*>(GaussianSplatterDialog.controls[i])->value(splat[i]);
  vtkNew<vtkPolyData> expected;
  // The expected mesh comes from a direct call with the same five values: 31, 32 and 33 as the
  // sample dims, the radius and the contour last.
  ASSERT_TRUE(GenerateMeshFromPoints(kGaussianSplat, 31, 32, 33, input, expected, 0, 0,
                                     double(0.07f), 0.33));
  LoadCloud(points);
  Apply(GaussianSplatterDialog.window)->do_callback();
  // Both the vertex and the triangle counts must match the direct run.
  EXPECT_EQ(MeshRecord.VertexCount, expected->GetNumberOfPoints());
  EXPECT_EQ(MeshRecord.TriangleCount, expected->GetNumberOfPolys());

  RunCommand("ShowDelaunay3DDialog");
  // Alpha 0; Tolerance stays at its shown 0.01, passed to the direct call as double(0.01f).
  static_cast<Fl_Spinner*>(Delaunay3DDialog.controls[0])->value(0);
  vtkNew<vtkPolyData> hull;
  ASSERT_TRUE(GenerateMeshFromPoints(kDelaunay3D, 0, 0, 0, input, hull, 0, double(0.01f), 0, 0));
  LoadCloud(points);
  Apply(Delaunay3DDialog.window)->do_callback();
  EXPECT_EQ(MeshRecord.TriangleCount, hull->GetNumberOfPolys());
  // More than 900 triangles rules out the two runs matching only by both being empty.
  EXPECT_GT(MeshRecord.TriangleCount, 900);

  // No model: the splat says so, "3D - Slow" ends silently.
  boxes_->Clear();
  // A single point replaces the cloud.
  LoadCloud({{1, 1, 1}});
  Apply(GaussianSplatterDialog.window)->do_callback();
  Apply(Delaunay3DDialog.window)->do_callback();
  // Exactly one box: the information from the splat, none from "3D - Slow".
  EXPECT_EQ(boxes_->MessageLog(),
            std::vector<std::string>{"Information|Why don't you import a Mesh model first?"});
}

}  // namespace
