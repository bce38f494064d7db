// Under Xvfb: the CNC dialog driven through its own widgets' callbacks (the
// values each control sets, the banners, the refusals, the check marks after
// a reset); the section planes in the real 3D view by their pixels; the
// "Graphs Module" rows and a chart's values.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Chart.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Valuator.H>

#include <cmath>
#include <string>
#include <vector>

#include <vtkCutter.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "app/view/camera.h"
#include "app/view/gl_includes.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/shaders.h"
#include "app/view/view_state.h"
#include "cnc/section_planes.h"
#include "cnc/state.h"
#include "cnc/ui/cnc_dialog.h"
#include "cnc/ui/cnc_view.h"
#include "cnc/ui/graphs_dialog.h"
#include "cnc/ui/sections_dialog.h"
#include "cnc/offset_surface.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/poly_data_bridge.h"
#include "support/scripted_dialogs.h"
#include "view_harness.h"

namespace {

using testing_support::ScopedScriptedDialogs;
using view_harness::Frame;
using view_harness::RenderFrame;

testing_support::MeshData Sphere(float radius) {
  testing_support::MeshData m = testing_support::Icosphere(4);
  for (Vec3f& p : m.positions) p = p * radius;
  return m;
}

void Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  view_harness::OpenView();
  RegisterCncSteps();
  RegisterCncCommands();
  InstallCncView();
  RegisterCncDialog();
  RegisterGraphsDialog();
  RegisterCrossSectionsDialog();
}

class CncDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    ResetSystem(true);
    CncParameters = CncParameterRecord();
    CncState = CncStateRecord();
    ShowCncSimulationDialog();
    ASSERT_NE(CncDialog.Window, nullptr);
  }
  void TearDown() override {
    CloseCncDialogCallback();
    ResetSystem(true);
    CncParameters = CncParameterRecord();
    CncState = CncStateRecord();
  }
  // Presses (or ticks) the widget of that label; what it printed.
  std::string Press(const char* label, int value = 1) {
    Fl_Widget* w = FindCncDialogWidget(label);
    EXPECT_NE(w, nullptr) << label;
    if (!w) return "";
    if (auto* b = dynamic_cast<Fl_Button*>(w)) b->value(value);
    ::testing::internal::CaptureStdout();
    w->do_callback();
    return ::testing::internal::GetCapturedStdout();
  }
  int Ticked(const char* label) { return static_cast<Fl_Button*>(FindCncDialogWidget(label))->value(); }
};

TEST_F(CncDialogTest, WithoutAModelEveryControlRefuses) {
  ScopedScriptedDialogs dialogs;
  Press("Simulation - ON/OFF");
  Press("Ball Mill");
  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{"Error|Why don't you import a triangular model first?",
                                      "Error|Why don't you import a triangular model first?"}));
  EXPECT_EQ(CncState.SimulationOn, 0);
  EXPECT_EQ(Ticked("Simulation - ON/OFF"), 0);
  EXPECT_EQ(CncState.Kind, CutterKind::None);
}

TEST_F(CncDialogTest, CutterKindsResetAndBanners) {
  view_harness::ShowModel(Sphere(10));
  CncParameters.ModelDiameter = 50;  // H = 25
  GCodeBuffer.Count = 5;
  EXPECT_EQ(Press("Reset Parameters"),
            "\n\n-----------------------------------------------\n"
            "   All cutting parameters have been reseted.\n"
            "-----------------------------------------------\n\n\n");
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 28.0f);
  EXPECT_FLOAT_EQ(CncState.TwoToolY, 48.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter2Y, 48.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter2X, -30.0f);
  EXPECT_EQ(CncDialog.CL2X->value(), -30.0);
  EXPECT_EQ(GCodeBuffer.Count, 0);

  GCodeBuffer.Count = 5;
  Press("Ball Mill");
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 48.0f);
  EXPECT_EQ(CncParameters.Cutter1Z, 0.0f);
  EXPECT_EQ(CncState.BitSelected, 0);
  EXPECT_EQ(CncState.MillSelected, 1);
  EXPECT_EQ(GCodeBuffer.Count, 0);
  // The choice sets the height, not the "CL1-Y" spinner.
  EXPECT_EQ(CncDialog.CL1Y->value(), 28.0);

  CncDialog.C1CutDepth->value(4);
  Press("End Mill");
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 46.0f);
  EXPECT_EQ(CncState.Kind, CutterKind::EndMill);

  Press("Aligned Bit");
  EXPECT_EQ(CncParameters.Cutter1Z, -5.0f);
  EXPECT_EQ(CncDialog.CL1Z->value(), -5.0);
  EXPECT_EQ(CncState.BitSelected, 1);
  EXPECT_EQ(CncState.MillSelected, 0);

  CncDialog.C1CutDepth->value(2);
  Press("Apply");
  Press("2-Tools - End Mill");
  EXPECT_FLOAT_EQ(CncState.TwoToolY, 48.0f);
  EXPECT_EQ(CncState.TwoToolZ, -5.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter2Y, 48.0f);
  EXPECT_EQ(CncState.Cutter2Z, 0.0f);
  EXPECT_EQ(CncState.BitSelected, 1);
  EXPECT_EQ(CncState.MillSelected, 1);
  EXPECT_EQ(CncState.Kind, CutterKind::TwoToolsEndMill);

  // "Top" sets the view's preset; a cutter choice clears it again.
  Press("Top");
  EXPECT_EQ(ViewState.PresetFlags[kPresetTop], 1);
  Press("Rotated Bit");
  EXPECT_EQ(ViewState.PresetFlags[kPresetTop], 0);
}

TEST_F(CncDialogTest, SimulationTakesTheSpinnersAndRunGcWaitsForAnImport) {
  view_harness::ShowModel(Sphere(10));
  CncDialog.CL1X->value(-7);
  CncDialog.CL1Y->value(61);
  CncDialog.CL1Z->value(2);
  CncDialog.Feedrate->value(3);
  EXPECT_EQ(Press("Simulation - ON/OFF", 1),
            "\n\n-------------------------------------\n"
            "   Simulation has been turned on.\n"
            "-------------------------------------\n\n\n");
  EXPECT_EQ(CncState.SimulationOn, 1);
  EXPECT_EQ(CncState.Approaching, 1);
  EXPECT_EQ(CncParameters.Cutter1X, -7.0f);
  EXPECT_EQ(CncState.Cutter1Y, 61.0f);
  EXPECT_EQ(CncParameters.Cutter1Z, 2.0f);
  EXPECT_EQ(CncParameters.FeedRate, 3.0f);
  EXPECT_EQ(Press("Simulation - ON/OFF", 0),
            "\n\n----------------------------------\n"
            "   Simulation has been stopped.\n"
            "----------------------------------\n\n\n");
  EXPECT_EQ(CncState.SimulationOn, 0);

  Press("Run Gc", 1);
  EXPECT_EQ(CncParameters.LiveMode, 1);
  EXPECT_EQ(Ticked("Run Gc"), 0);
  CncState.GCodeLoaded = 1;
  Press("Run Gc", 1);
  EXPECT_EQ(CncParameters.LiveMode, 0);
  Press("Run Gc", 0);
  EXPECT_EQ(CncParameters.LiveMode, 1);

  EXPECT_EQ(Press("Stop After 1 Finish Round", 1),
            "\n\n-------------------------------------------------------\n"
            "   The cutting tool will be stopped after one round.\n"
            "-------------------------------------------------------\n\n\n");
  EXPECT_EQ(CncState.StopAfterOneRound, 1);
  EXPECT_FALSE(FindCncDialogWidget("Enable Multi-threading")->active());
}

TEST_F(CncDialogTest, ToolPathStartsAnEmptyBufferAndTicksFollowTheFlags) {
  view_harness::ShowModel(Sphere(10));
  {
    // Cancelled at the thickness prompt: off again, the buffer untouched.
    ScopedScriptedDialogs dialogs;
    dialogs->prompt_answers.push_back(std::nullopt);
    Press("Generate Tool Path", 1);
    EXPECT_EQ(Ticked("Generate Tool Path"), 0);
    EXPECT_EQ(GCodeBuffer.Records, nullptr);
  }
  ASSERT_TRUE(AllocateGCodeRecords(10));
  GCodeBuffer.Count = 7;
  ScopedScriptedDialogs dialogs;
  dialogs->prompt_answers.push_back(std::string("5"));
  const std::string out = Press("Generate Tool Path", 1);
  EXPECT_NE(out.find("\n\n--------------------------------------\n"
                     "   Tool path generation is Enabled.\n"
                     "-------------------------------------\n\n\n"),
            std::string::npos);
  EXPECT_EQ(CncState.ToolPathOn, 1);
  EXPECT_EQ(GCodeBuffer.Count, 0);
  EXPECT_EQ(GCodeBuffer.Capacity, 1000000);
  EXPECT_EQ(Ticked("Surfaces - On/Off"), 1);
  EXPECT_EQ(Press("Generate Tool Path", 0),
            "\n\n---------------------------------------\n"
            "   Tool path generation is disabled.\n"
            "--------------------------------------\n\n\n");

  // Without a backup "Reset Model" warns; with one it restores (banner E).
  Press("Reset Model");
  EXPECT_EQ(dialogs->MessageLog().back(), std::string("Warning|") + kNoBackupText);
  CreateInternalBackup();
  EXPECT_EQ(Press("Reset Model"),
            "\n\n---------------------------------\n"
            "   The data has been restored.\n"
            "---------------------------------\n\n\n");

  // After the system reset the ticks show the cleared flags.
  Press("Load Tools", 1);
  EXPECT_EQ(CncState.ShowCutters, 1);
  ResetSystem(false);
  EXPECT_EQ(Ticked("Load Tools"), 0);
  EXPECT_EQ(Ticked("Surfaces - On/Off"), 0);
  // The close clears the run flags; the next opening starts from the values.
  CncState.SimulationOn = 1;
  CncParameters.Cutter1Radius = 7;
  CloseCncDialogCallback();
  EXPECT_EQ(CncState.SimulationOn, 0);
  ShowCncSimulationDialog();
  EXPECT_EQ(CncDialog.C1Radius->value(), 7.0);
}

class Sections : public ::testing::Test {
 protected:
  void SetUp() override {
    Install();
    SectionPlanes = SectionPlanesRecord();
    view_harness::ShowModel(Sphere(10));
    ViewState.RotY = 0.0f;  // looking down -z, +x to the right
  }
  void TearDown() override {
    CloseCrossSectionsDialogCallback();
    SectionPlanes = SectionPlanesRecord();
    ResetSystem(true);
  }
  void Tick(const char* label, int on) {
    auto* b = static_cast<Fl_Button*>(FindCrossSectionsWidget(label));
    ASSERT_NE(b, nullptr) << label;
    b->value(on);
    b->do_callback();
  }
};

TEST_F(Sections, PlanesCutTheDrawnSphere) {
  const Frame whole = RenderFrame();
  const double cx = whole.CentroidX(), width = whole.LitWidth();
  ASSERT_GT(width, 50);
  ShowCrossSectionsDialog();
  Tick("Show Planes", 0);  // the mesh alone
  Tick("YZ-Plane", 1);
  Frame f = RenderFrame();
  EXPECT_GT(f.CentroidX(), cx + 0.15 * width) << "the negative-X half stays";
  EXPECT_NEAR(f.LitWidth(), width / 2, 3);
  Tick("Reverse", 1);
  f = RenderFrame();
  EXPECT_LT(f.CentroidX(), cx - 0.15 * width) << "the positive-X half stays";
  Tick("YZ-Plane", 0);

  // The Z plane keeps z <= offset: at -5 only the back cap, of radius
  // sqrt(100 - 25), stays (seen without perspective, so the far cap is not
  // drawn smaller).
  Tick("Reverse", 1);  // nothing enabled: nothing flips
  EXPECT_EQ(SectionPlanes.Sign[2], 1.0);
  Tick("XY-Plane", 1);
  ViewState.Parallel = 1;
  const double flat_width = RenderFrame().LitWidth();
  SectionPlanes.Offset[2] = -5;
  f = RenderFrame();
  ViewState.Parallel = 0;
  EXPECT_NEAR(f.LitWidth() / flat_width, std::sqrt(75.0) / 10.0, 0.03);

  // "Reset": offsets 0, tilts 1 degree, and the controls show them.
  auto* slider = static_cast<Fl_Valuator*>(FindCrossSectionsWidget("XY"));
  auto* dial = static_cast<Fl_Valuator*>(FindCrossSectionsWidget("XY-Plane", true));
  slider->value(-5);
  dial->value(40);
  static_cast<Fl_Button*>(FindCrossSectionsWidget("Reset"))->do_callback();
  EXPECT_EQ(slider->value(), 0.0);
  EXPECT_EQ(dial->value(), 1.0);
  EXPECT_EQ(SectionPlanes.Angle[2], 1.0f);
  // Under the built-in shader program too.
  Tick("XY-Plane", 0);
  SectionPlanes.Sign[0] = 1;
  Tick("YZ-Plane", 1);
  ASSERT_TRUE(LoadDefaultShader());
  f = RenderFrame();
  DisableShaders();
  EXPECT_GT(f.CentroidX(), cx + 0.15 * width) << "the shader program does not clip";
  Tick("YZ-Plane", 0);
  // The point display is not clipped.
  Tick("XY-Plane", 1);
  SectionPlanes.Offset[2] = -5;
  SetRenderToggle(kTogglePoints, true);
  f = RenderFrame();
  SetRenderToggle(kTogglePoints, false);
  EXPECT_GT(f.LitWidth(), 0.95 * width);
}

// A moved and tilted plane seen edge-on (the X plane turns about Y; the
// view looks down Y): the edge of what is drawn lies on VTK's section of
// the same mesh by the same plane, projected with the view's matrices.
TEST_F(Sections, TiltedPlaneEdgeLiesOnVtksSection) {
  SelectViewPreset(ViewPreset::Top);
  ViewState.Parallel = 1;
  SectionPlanes.Enabled[0] = 1;
  SectionPlanes.ShowPlanes = 0;
  SectionPlanes.Offset[0] = 3;
  SectionPlanes.Angle[0] = 20;
  // The matrices as the frame has them, inside the scene transform.
  static GLint viewport[4];
  static GLdouble modelview[16], projection[16];
  RegisterDisplayStep(DisplaySlot::ScenePlanes, "test: matrices", [] {
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
  });
  const Frame f = RenderFrame();
  RemoveDisplayStep("test: matrices");
  ViewState.Parallel = 0;

  // Kept: n . p + 3 >= 0 with n the X axis turned 20 degrees about Y.
  const double a = 20 * M_PI / 180, n[3] = {std::cos(a), 0, -std::sin(a)};
  vtkSmartPointer<vtkPolyData> mesh;
  ASSERT_TRUE(PolyDataFromMesh(nullptr, mesh, MeshRecord.Positions, MeshRecord.Triangles,
                               MeshRecord.VertexCount, MeshRecord.TriangleCount));
  vtkNew<vtkPlane> plane;
  plane->SetOrigin(-3 * n[0], -3 * n[1], -3 * n[2]);
  plane->SetNormal(n[0], n[1], n[2]);
  vtkNew<vtkCutter> cutter;
  cutter->SetInputData(mesh);
  cutter->SetCutFunction(plane);
  cutter->Update();
  vtkPoints* section = cutter->GetOutput()->GetPoints();
  ASSERT_GT(section->GetNumberOfPoints(), 20);

  auto project = [&](const double p[3], double w[2]) {
    double z = 0;
    gluProject(p[0], p[1], p[2], modelview, projection, viewport, &w[0], &w[1], &z);
    w[1] = f.height - w[1];  // rows from the top
  };
  // The kept side's direction on the screen.
  double o[3] = {-3 * n[0], -3 * n[1], -3 * n[2]}, k[3] = {o[0] + n[0], o[1] + n[1], o[2] + n[2]};
  double wo[2], wk[2], centre[2], top[2];
  project(o, wo);
  project(k, wk);
  const double len = std::hypot(wk[0] - wo[0], wk[1] - wo[1]);
  ASSERT_GT(len, 1.0);
  const double dx = (wk[0] - wo[0]) / len, dy = (wk[1] - wo[1]) / len;
  const double origin[3] = {0, 0, 0}, rim[3] = {10, 0, 0};
  project(origin, centre);
  project(rim, top);
  const double radius = std::hypot(top[0] - centre[0], top[1] - centre[1]);
  int checked = 0;
  for (vtkIdType i = 0; i < section->GetNumberOfPoints(); ++i) {
    double w[2];
    project(section->GetPoint(i), w);
    // Away from the outline, where the sphere's own edge meets the cut, and
    // from the frame's border.
    if (std::hypot(w[0] - centre[0], w[1] - centre[1]) > radius - 4) continue;
    if (w[0] < 6 || w[1] < 6 || w[0] > f.width - 7 || w[1] > f.height - 7) continue;
    // The first lit pixel walking from the cut side towards the kept side.
    double edge = 99;
    for (double t = -5; t <= 5; t += 0.25) {
      const int x = int(std::floor(w[0] + t * dx)), y = int(std::floor(w[1] + t * dy));
      if (f.Lit(x, y)) {
        edge = t;
        break;
      }
    }
    // One pixel, and the half pixel a sample may sit from a pixel's centre.
    EXPECT_LE(std::fabs(edge), 1.5) << w[0] << " " << w[1];
    ++checked;
  }
  EXPECT_GT(checked, 10);
}

TEST(GraphsModule, RowsAndAChartOfTheProfile) {
  Install();
  testing_support::MeshData plate;
  plate.positions = {{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}};
  plate.triangles = {{0, 1, 2}, {0, 2, 3}};
  view_harness::ShowModel(plate);
  ShowGraphsDialog();
  ASSERT_NE(GraphsDialogWindow(), nullptr);
  Fl_Double_Window* chart_window = ShowProfileGraph(ProfileKind::XZ, 4, 0.3f);
  ASSERT_EQ(chart_window->children(), 1);
  auto* chart = static_cast<Fl_Chart*>(chart_window->child(0));
  EXPECT_STREQ(chart_window->label(),
               "Graph 'X vs Z' Represents Cross-section of XZ Plane of Top View");
  // Lines at x = -1, -0.5, 0, 0.5 and 1 (the plate's borders included).
  EXPECT_EQ(chart->size(), 5);
  EXPECT_EQ(chart->type(), FL_LINE_CHART);
  chart_window->hide();
  CloseGraphsDialogCallback();
  EXPECT_EQ(GraphsDialogWindow(), nullptr);
  ResetSystem(true);
}

}  // namespace
