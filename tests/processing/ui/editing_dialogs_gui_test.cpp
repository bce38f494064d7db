// The transform, primitive and colouring windows in this process under Xvfb:
// their widgets against the dialog tables, one window per tool, and each
// Apply, button and slider reaching its command.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>

#include <cstdio>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "app/view/view_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/vertex_attributes.h"
#include "processing/ui/color_dialogs.h"
#include "processing/ui/primitive_dialogs.h"
#include "processing/ui/transform_dialogs.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

// Runs the FLTK event loop in 0.02 s waits until about `seconds` have passed, so that shows, hides
// and redraws started by a command happen before the test reads the windows.
void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) Fl::wait(0.02);
}

// A widget without a tooltip yields an empty string, so the result can always be concatenated and
// compared.
std::string Tip(const Fl_Widget* w) { return w->tooltip() ? w->tooltip() : ""; }

// One line per widget: kind, label, place, and what the user reads off it.
std::vector<std::string> Dump(Fl_Group* window) {
  // Each direct child of the window gives exactly one line, even a widget of none of the kinds
  // below, which gives an empty line plus any tip. This keeps the line count equal to the child
  // count. The kinds are tried in this order: spinner, check, slider, button, box. Check must come
  // before button because Fl_Check_Button derives from Fl_Button.
  std::vector<std::string> lines;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* w = window->child(i);
    // snprintf truncates to the buffer, so a label longer than the buffer would no longer match
    // its expected line.
    char head[160];
    std::snprintf(head, sizeof head, "'%s' (%d,%d,%d,%d)", w->label() ? w->label() : "", w->x(),
                  w->y(), w->w(), w->h());
    std::string line;
    if (auto* s = dynamic_cast<Fl_Spinner*>(w)) {
      char more[160];
      // Numbers are printed with %g, so a range of 1000000 appears as 1e+06. The shown text is
      // read from the spinner's first child, its text input, and is the string the user sees
      // rather than the numeric value.
      std::snprintf(more, sizeof more, " %g..%g step %g shows '%s'", s->minimum(), s->maximum(),
                    s->step(), static_cast<Fl_Input*>(s->child(0))->value());
      line = std::string("spinner ") + head + more;
    } else if (auto* c = dynamic_cast<Fl_Check_Button*>(w)) {
      line = std::string("check ") + head + (c->value() ? " on" : " off");
    } else if (auto* v = dynamic_cast<Fl_Value_Slider*>(w)) {
      char more[96];
      std::snprintf(more, sizeof more, " %g..%g step %g value %g", v->minimum(), v->maximum(),
                    v->step(), v->value());
      line = std::string("slider ") + head + more;
    } else if (dynamic_cast<Fl_Button*>(w)) {
      line = std::string("button ") + head;
    } else if (dynamic_cast<Fl_Box*>(w)) {
      // Only FL_ENGRAVED_BOX is reported. Any other frame style prints as a plain frame.
      line = std::string("frame ") + head + (w->box() == FL_ENGRAVED_BOX ? " engraved" : "");
    }
    if (!Tip(w).empty()) line += " tip '" + Tip(w) + "'";
    lines.push_back(line);
  }
  return lines;
}

// Returns the first direct child whose label equals `label` exactly, or null if there is none.
// Unlabelled children are skipped and nested groups are not searched.
Fl_Widget* Labelled(Fl_Group* w, const std::string& label) {
  for (int i = 0; i < w->children(); ++i)
    if (w->child(i)->label() && label == w->child(i)->label()) return w->child(i);
  return nullptr;
}

// Counts shown top-level windows whose title matches exactly. The tests use it to prove that
// picking a command twice leaves one window, or, for the parts dialog, two.
int WindowsTitled(const std::string& title) {
  int n = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    n += w->shown() && w->label() && title == w->label();
  return n;
}

// Returns the first match in FLTK's window list, or null if there is none.
Fl_Window* WindowTitled(const std::string& title) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    if (w->shown() && w->label() && title == w->label()) return w;
  return nullptr;
}

class EditingDialogs : public testing::Test {
 protected:
  // Registering the three dialog groups makes their "Show..." names available to RunCommand. The
  // main window is a function-local static, so it is built once and outlives every test. The
  // dialogs are placed relative to it; the test checks x == MainWindow->x() + 10.
  static void SetUpTestSuite() {
    RegisterTransformDialogs();
    RegisterColorDialogs();
    RegisterPrimitiveDialogs();
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  // Each open dialog is closed through its window callback, so the dialog's own close path runs.
  // Afterwards any remaining window is hidden. Then the queued hides are processed before
  // ResetSystem(true) runs.
  void TearDown() override {
    for (ToolDialog* d : {&TranslateWindow, &RotationWindow, &ScalingWindow, &CylinderWindow,
                          &SphereWindow, &RectangleWindow, &TorusWindow})
      if (d->window) d->window->do_callback();
    if (ColorizeWindow) ColorizeWindow->do_callback();
    if (ColorIntensityWindow) ColorIntensityWindow->do_callback();
    // The loop restarts from Fl::first_window after every hide because hiding removes that window
    // from the list being walked.
    for (Fl_Window* w = Fl::first_window(); w; w = Fl::first_window()) w->hide();
    Pump(0.1);
    ResetSystem(true);
  }
  // Captures the message boxes raised during a test. ColourWindows clears and then reads its log.
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(EditingDialogs, TransformDialogsMatchTheirTables) {
  // Both check boxes of a dialog share one tooltip, so each text is written once here.
  const char* translate_tip =
      "When a new object is merged into the old one using the Merge feature, then old or new "
      "object can be translated separately.";
  const char* scale_tip =
      "When a new object is merged into the old one using the Merge feature, then old or new "
      "object can be scaled separately.";
  const struct {
    const char* command;
    const char* title;
    ToolDialog* dialog;
    std::vector<std::string> lines;
  } tables[] = {
      {"ShowTranslateDialog",
       "Translate",
       &TranslateWindow,
       {"frame '' (5,5,200,195)",
        "spinner 'X' (100,40,70,20) -1e+06..1e+06 step 0.001 shows '0.000' tip 'Translation in X "
        "axis.'",
        "spinner 'Y' (100,65,70,20) -1e+06..1e+06 step 0.001 shows '0.000' tip 'Translation in Y "
        "axis.'",
        "spinner 'Z' (100,90,70,20) -1e+06..1e+06 step 0.001 shows '0.000' tip 'Translation in Z "
        "axis.'",
        std::string("check 'Old Mesh' (100,115,70,20) off tip '") + translate_tip + "'",
        std::string("check 'New Mesh' (100,140,70,20) off tip '") + translate_tip + "'",
        "button 'Apply' (130,175,70,20)"}},
      {"ShowScaleDialog",
       "Scaling",
       &ScalingWindow,
       {"frame '' (5,5,200,195)",
        "spinner 'Scaling Factor' (100,40,70,20) -1e+06..1e+06 step 0.5 shows '1.0' tip 'Specify "
        "the scaling factor value.'",
        std::string("check 'Old Mesh' (100,65,70,20) off tip '") + scale_tip + "'",
        std::string("check 'New Mesh' (100,90,70,20) off tip '") + scale_tip + "'",
        "button 'Apply' (130,175,70,20)"}},
      {"ShowCreateCylinderDialog",
       "Create a Cylinder",
       &CylinderWindow,
       {"frame '' (5,5,200,195) engraved",
        "spinner 'Top Radius' (100,40,70,20) 1e-07..1e+09 step 0.1 shows '20.0' tip 'Cylinder "
        "radius'",
        "spinner 'Bottom Radius' (100,65,70,20) 1e-07..1e+09 step 0.1 shows '20.0' tip "
        "'Cylinder radius'",
        "spinner 'Length' (100,90,70,20) 1e-07..1e+09 step 0.1 shows '100.0' tip 'Cylinder "
        "length'",
        "spinner 'Sides' (100,115,70,20) 1e-07..1e+09 step 1 shows '36' tip 'Rotation-wise total "
        "cylinder sides.'",
        "check 'Open/Close' (100,140,70,20) on tip 'If it is checked, created cylinder will be "
        "closed from both ends.'",
        "button 'Apply' (130,175,70,20)"}},
      {"ShowCreateTorusDialog",
       "Create a Torus",
       &TorusWindow,
       {"frame '' (5,5,200,195)",
        "spinner 'Rings' (100,40,70,20) 3..2000 step 1 shows '30' tip 'How many rings do you "
        "want to generate ? (torus resolution)'",
        "spinner 'Inner Radius' (100,65,70,20) 0..1e+06 step 0.1 shows '32.0' tip 'Specify the "
        "inner radius.'",
        "spinner 'Outer Radius' (100,90,70,20) 0..1e+06 step 0.1 shows '10.0' tip 'Specify the "
        "outer radius.'",
        "button 'Apply' (130,175,70,20)"}},
  };
  // Each command runs twice. The second run must reuse the first window, and only then are size,
  // place and every widget line compared.
  for (const auto& t : tables) {
    SCOPED_TRACE(t.title);
    ASSERT_TRUE(RunCommand(t.command));
    ASSERT_TRUE(RunCommand(t.command));
    Pump(0.1);
    ASSERT_NE(t.dialog->window, nullptr);
    EXPECT_EQ(WindowsTitled(t.title), 1) << "one window however often it is picked";
    EXPECT_EQ(std::string(t.dialog->window->label()), t.title);
    EXPECT_EQ(t.dialog->window->w(), 210);
    EXPECT_EQ(t.dialog->window->h(), 205);
    EXPECT_EQ(t.dialog->window->x(), MainWindow->x() + 10);
    EXPECT_EQ(Dump(t.dialog->window), t.lines);
  }
}

TEST_F(EditingDialogs, AppliesReachTheirCommands) {
  // Translate with both parts ticked: the old part moves and "New Mesh" clears.
  testing_support::MeshData two = testing_support::UnitCube();
  // A second unit cube is built 5 units along x. Its vertices become indices 8 to 15 and its
  // triangle indices are shifted by 8.
  for (int i = 0; i < 8; ++i) two.positions.push_back(two.positions[i] + Vec3f(5, 0, 0));
  for (int i = 0; i < 12; ++i)
    two.triangles.push_back(
        Triangle(two.triangles[i][0] + 8, two.triangles[i][1] + 8, two.triangles[i][2] + 8));
  testing_support::LoadModel(two);
  // Eight base vertices mark indices 0 to 7 as the old part and 8 to 15 as the new part.
  MeshRecord.BaseVertexCount = 8;
  ShowTranslateDialog();
  // The controls follow the dialog table: 0 to 2 are the X, Y and Z spinners, and 3 and 4 are the
  // Old Mesh and New Mesh boxes.
  auto* x = static_cast<Fl_Spinner*>(TranslateWindow.controls[0]);
  x->value(2);
  static_cast<Fl_Check_Button*>(TranslateWindow.controls[3])->value(1);
  static_cast<Fl_Check_Button*>(TranslateWindow.controls[4])->value(1);
  Labelled(TranslateWindow.window, "Apply")->do_callback();
  // Vertex 1 has x = 1, so moving by 2 gives 3. Vertex 9 stays at 1 + 5 = 6, which shows the new
  // part did not move even though its box was ticked.
  EXPECT_FLOAT_EQ(MeshRecord.Positions[1].x, 3);
  EXPECT_FLOAT_EQ(MeshRecord.Positions[9].x, 6);
  EXPECT_EQ(static_cast<Fl_Check_Button*>(TranslateWindow.controls[4])->value(), 0);

  // Rotate by the dialog's angles.
  testing_support::LoadModel(testing_support::Box({0, 1, 0}, {0.5f, 2, 0.5f}));
  ShowRotateDialog();
  // Ninety degrees goes into the rotation dialog's first spinner. Only the resulting lower z bound
  // is checked.
  static_cast<Fl_Spinner*>(RotationWindow.controls[0])->value(90);
  Labelled(RotationWindow.window, "Apply")->do_callback();
  EXPECT_NEAR(MeshRecord.BoundsMin.z, -2, 1e-5);

  // The fit also returns the view to its start.
  ViewState.RotY = 70;
  ViewState.Zoom = 3;
  // The view fields are set to other values first, so the test can see that the fit puts RotY back
  // to 15 and Zoom back to 0.
  FitMeshInUnitBoxCallback();
  EXPECT_EQ(ViewState.RotY, 15.0f);
  EXPECT_EQ(ViewState.Zoom, 0.0f);
  EXPECT_NEAR(MeshRecord.BoundsMax.z, 1, 1e-5);

  // A torus from its dialog.
  ShowCreateTorusDialog();
  // With 12 in the Rings spinner, the torus gets 12 × 12 = 144 vertices and twice that many, 288,
  // triangles.
  static_cast<Fl_Spinner*>(TorusWindow.controls[0])->value(12);
  Labelled(TorusWindow.window, "Apply")->do_callback();
  EXPECT_EQ(MeshRecord.VertexCount, 144);
  EXPECT_EQ(MeshRecord.TriangleCount, 288);
  // The sphere's refusal.
  ShowCreateSphereDialog();
  // Sets 4 in the sphere dialog's second spinner. After Apply the model is expected to hold 2048
  // triangles.
  static_cast<Fl_Spinner*>(SphereWindow.controls[1])->value(4);
  Labelled(SphereWindow.window, "Apply")->do_callback();
  EXPECT_EQ(MeshRecord.TriangleCount, 2048);
}

TEST_F(EditingDialogs, ColourWindows) {
  testing_support::LoadModel(testing_support::Box({0, 0, 0}, {2, 1, 1}));
  // Opened twice, the Colorize Mesh window must still exist only once.
  ASSERT_TRUE(RunCommand("ShowColorizeDialog"));
  ASSERT_TRUE(RunCommand("ShowColorizeDialog"));
  Pump(0.1);
  ASSERT_NE(ColorizeWindow, nullptr);
  EXPECT_EQ(WindowsTitled("Colorize Mesh"), 1);
  EXPECT_EQ(ColorizeWindow->w(), 230);
  EXPECT_EQ(ColorizeWindow->h(), 360);
  const std::vector<std::string> lines = Dump(ColorizeWindow);
  // Only the frame, the first and last two buttons, and the total of 15 widgets are pinned. The
  // middle rows are not compared.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "frame '' (10,10,210,310) engraved");
  EXPECT_EQ(lines[1],
            "button 'Apply Selected Color to Mesh' (20,20,190,20) tip 'Apply any color to mesh.'");
  EXPECT_EQ(lines[13],
            "button 'Change Contrast' (20,284,190,20) tip 'Adjust contrast of the colors.'");
  EXPECT_EQ(lines[14], "button 'Reset' (10,330,210,20) tip 'Reset to default.'");
  // The gradient button is expected to create per-vertex colours and set ColorsShown to 1.
  Labelled(ColorizeWindow, "Gradient From -X to X")->do_callback();
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(ColorsShown, 1);

  // Intensity: the sliders and the RED offset on grey.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.Colors[v] = {0.6f, 0.6f, 0.6f};
  ShowColorIntensityDialog();
  Pump(0.1);
  ASSERT_NE(ColorIntensityWindow, nullptr);
  const std::vector<std::string> sliders = Dump(ColorIntensityWindow);
  ASSERT_EQ(sliders.size(), 6u);
  EXPECT_EQ(sliders[2],
            "slider 'RED Intensity' (20,70,160,20) -1..0 step 0.01 value 0 tip 'Change the "
            "intensity of colors.'");
  // IntensitySliders[1] is the RED slider. Because value() does not fire the callback, do_callback
  // is called next. With -0.5, red becomes 0.6 - 0.5 = 0.1 while green stays at 0.6.
  IntensitySliders[1]->value(-0.5);
  IntensitySliders[1]->do_callback();
  EXPECT_NEAR(MeshRecord.Colors[3].r, 0.1f, 1e-6f);
  EXPECT_NEAR(MeshRecord.Colors[3].g, 0.6f, 1e-6f);
  // Reset brings red back to 0.6 and puts the slider back to 0.
  Labelled(ColorIntensityWindow, "Reset")->do_callback();
  EXPECT_NEAR(MeshRecord.Colors[3].r, 0.6f, 1e-6f);
  EXPECT_EQ(IntensitySliders[1]->value(), 0.0);

  // Without colours: the warning and no window.
  ColorIntensityWindow->do_callback();
  ResetColors();
  boxes_->Clear();
  ShowColorIntensityDialog();
  EXPECT_EQ(ColorIntensityWindow, nullptr);
  EXPECT_EQ(boxes_->MessageLog(),
            std::vector<std::string>{"Warning|Object does not have any color."});

  // The parts dialog: a new window on every pick.
  ShowColorizePartsDialog();
  ShowColorizePartsDialog();
  Pump(0.1);
  EXPECT_EQ(WindowsTitled("Colorize"), 2);
  Fl_Window* parts = WindowTitled("Colorize");
  ASSERT_NE(parts, nullptr);
  EXPECT_NE(Labelled(parts, "Old Mesh/Point cloud"), nullptr);
  EXPECT_NE(Labelled(parts, "New Mesh/Point cloud"), nullptr);
}

}  // namespace
