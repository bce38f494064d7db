// The twelve smoothing dialogs in this process under Xvfb: every widget against
// the dialog tables, one window per tool, the defaults again after a close,
// each Apply reading its own dialog while all are open, and the Susan
// dialog's "Optimization?" unlocking its two spinners.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "processing/fujiwara_smoothing.h"
#include "processing/laplacian_smoothing.h"
#include "processing/smoothing.h"
#include "processing/smoothing_fixtures.h"
#include "processing/ui/feature_smoothing_dialogs.h"
#include "processing/ui/smoothing_dialogs.h"
#include "processing/average_smoothing.h"
#include "processing/belyaev_smoothing.h"
#include "processing/face_normal_filters.h"
#include "processing/susan_smoothing.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::MeshData;

// Runs the FLTK event loop in 0.02 s waits for about `seconds`, so window shows and closes are
// processed before the test inspects them.
void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) Fl::wait(0.02);
}

// Resolves an FLTK colour index to its RGB triple. Expectations can then be written as rgb(r,g,b)
// instead of as palette indices.
std::string Rgb(Fl_Color c) {
  unsigned char r, g, b;
  Fl::get_color(c, r, g, b);
  char s[32];
  std::snprintf(s, sizeof s, "rgb(%d,%d,%d)", r, g, b);
  return s;
}

// Formats a widget's geometry as "(x,y,w,h)". Expected() builds the same format from the table
// rows.
std::string Place(const Fl_Widget* w) {
  return "(" + std::to_string(w->x()) + "," + std::to_string(w->y()) + "," + std::to_string(w->w()) +
         "," + std::to_string(w->h()) + ")";
}

std::string Tip(const Fl_Widget* w) { return w->tooltip() ? w->tooltip() : ""; }

// One line per widget of the window, in creation order.
std::vector<std::string> Dump(Fl_Double_Window* window) {
  // Produces one line per direct child in creation order. Check is tested before button because
  // Fl_Check_Button derives from Fl_Button. A widget of an unknown kind gives an "other widget"
  // line, which no table produces, so an extra widget makes the comparison fail.
  std::vector<std::string> lines;
  for (int i = 0; i < window->children(); ++i) {
    Fl_Widget* w = window->child(i);
    const std::string label = w->label() ? w->label() : "";
    char sizes[64];
    std::snprintf(sizes, sizeof sizes, " size %d", w->labelsize());
    if (auto* s = dynamic_cast<Fl_Spinner*>(w)) {
      char range[128];
      // A spinner whose type is FL_INT_INPUT prints as "whole", any other as "real". Limits and
      // step use %g, so 1e-05 and -100000 print exactly as the table strings are written.
      std::snprintf(range, sizeof range, " %s %g..%g step %g shows '%s' text %d",
                    s->type() == FL_INT_INPUT ? "whole" : "real", s->minimum(), s->maximum(),
                    s->step(), static_cast<Fl_Input*>(s->child(0))->value(), s->textsize());
      // The left-alignment test prints as 1 or 0, and an inactive spinner gets a trailing "
      // inactive". The table's `active` field depends on this.
      lines.push_back("spinner '" + label + "' " + Place(w) + range + sizes + " left " +
                      std::to_string(w->align() == FL_ALIGN_LEFT) + " tip '" + Tip(w) + "'" +
                      (w->active() ? "" : " inactive"));
    } else if (auto* c = dynamic_cast<Fl_Check_Button*>(w)) {
      lines.push_back("check '" + label + "' " + Place(w) + (c->value() ? " on" : " off") +
                      sizes + " font " + std::to_string(c->labelfont()) + " tip '" + Tip(w) + "'");
    } else if (dynamic_cast<Fl_Button*>(w)) {
      lines.push_back("button '" + label + "' " + Place(w) + " " + Rgb(w->color()) + sizes +
                      " tip '" + Tip(w) + "'");
    } else if (dynamic_cast<Fl_Box*>(w)) {
      // Only FL_THIN_DOWN_BOX frames print as "thin sunken". Every other box style prints as
      // "other".
      lines.push_back("frame '" + label + "' " + Place(w) + " " +
                      (w->box() == FL_THIN_DOWN_BOX ? "thin sunken " : "other ") + Rgb(w->color()));
    } else {
      lines.push_back("other widget '" + label + "'");
    }
  }
  return lines;
}

// The dialog tables as the user sees them.
struct Row {
  // Fields after `tooltip` have defaults, so most rows stop at the tooltip. Expected() ignores
  // `step` for Whole rows and always writes 1. `active` false expects a greyed-out spinner, and
  // `h` is the widget height.
  enum Kind { Whole, Real, Check } kind;
  const char* label;
  int x, y, w;
  const char* shown;  // the spinner's text, or "on"/"off"
  const char* range;  // "1..1000" for spinners
  const char* tooltip;
  const char* step = "0.0001";  // real spinners
  bool active = true;
  int h = 20;
};

// One dialog: the command that opens it, its window title, the ToolDialog whose window and
// controls the tests read, and its widget rows in creation order.
struct Table {
  const char* command;
  const char* title;
  ToolDialog* dialog;
  std::vector<Row> rows;
};

// For example, IterationsTip("Taubin Smoothing") ends with "...number of total iterations for
// Taubin Smoothing." The tool names are copied exactly as the dialogs spell them.
std::string IterationsTip(const char* tool) {
  return std::string("Specify how many times do you want to run the smoothing loop? This is the "
                     "number of total iterations for ") + tool + ".";
}

const char* const kNotBorders = "If it is checked, borders will not be considered for smoothing.";

// The tip strings are function-local statics because the rows keep only their c_str() pointers. A
// local std::string would leave those pointers dangling once Tables() returned. The list itself is
// rebuilt on every call.
std::vector<Table> Tables() {
  static const std::string laplacian = IterationsTip("LapLacian Smoothing");
  static const std::string weighted = IterationsTip("LapLacian Weighted Angle Smoothing");
  static const std::string hc = IterationsTip("Laplacian-HC Smoothing");
  static const std::string taubin = IterationsTip("Taubin Smoothing");
  static const std::string fujiwara = IterationsTip("Fujiwara Smoothing");
  static const std::string face = IterationsTip("Face Normals Smoothing");
  static const std::string mean = IterationsTip("Mesh Mean Smoothing");
  static const std::string median = IterationsTip("Mesh Median Smoothing");
  static const std::string belyaev = IterationsTip("Feature Preserved based Belyaev Smoothing");
  const char* kDeltaOne = "Delta should be one for this algorithm. It could be less than one.";
  // The real-valued limits are written as %g prints them. For 100000 that is plain digits; 1000000
  // would have to be written 1e+06.
  const char* real = "-100000..100000";
  return {
      {"ShowLaplacianSmoothingDialog", "LapLacian Smoothing", &LaplacianSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "2", "1..1000", laplacian.c_str()},
        {Row::Check, "Exclude Border", 100, 65, 100, "off", "", kNotBorders}}},
      {"ShowWeightedAngleSmoothingDialog", "Weighted Angle Smoothing", &WeightedAngleSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "5", "1..100000", weighted.c_str()},
        {Row::Real, "Delta", 100, 65, 70, "0.9000", real, "Enter the value of Delta."},
        {Row::Check, "Exclude Border", 100, 90, 100, "off", "", kNotBorders}}},
      {"ShowLaplacianHCSmoothingDialog", "Laplacian-HC Smoothing", &LaplacianHCSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "5", "1..100000", hc.c_str()},
        {Row::Real, "Alpha", 100, 65, 70, "1.0000", real, "Enter the value of Alpha."},
        {Row::Real, "Beta", 100, 90, 70, "0.5000", real, "Enter the value of Beta."},
        {Row::Check, "Exclude Border", 100, 115, 70, "off", "", kNotBorders}}},
      {"ShowTaubinSmoothingDialog", "Taubin Smoothing", &TaubinSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "30", "1..100000", taubin.c_str()},
        {Row::Real, "Lambda", 100, 65, 70, "0.5000", real, "Enter the value of lambda."},
        {Row::Real, "Mu", 100, 90, 70, "-0.5300", real, "Enter the value of mu."},
        {Row::Check, "Exclude Border", 100, 115, 70, "off", "", kNotBorders}}},
      {"ShowFujiwaraSmoothingDialog", "Fujiwara Smoothing", &FujiwaraSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "3", "1..100000", fujiwara.c_str()},
        {Row::Real, "Delta", 100, 65, 70, "0.8000", real, "Enter the value of lambda."},
        {Row::Check, "Exclude Border", 100, 90, 100, "off", "",
         "If it is checked, borders will be considered for smoothing."}}},
      {"ShowBorderSmoothingDialog", "Borders Smoothing", &BorderSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "6", "1..100000", fujiwara.c_str()},
        {Row::Real, "Delta", 100, 65, 70, "0.7000", real, "Enter the value of lambda."},
        {Row::Check, "Exclude Border", 100, 90, 100, "off", "",
         "If it is checked, only borders will be smoothed."}}},
      {"ShowFaceNormalSmoothingDialog", "Face Normals Smoothing", &FaceNormalSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "3", "1..100000", face.c_str()},
        {Row::Check, "Enhance Feature?", 99, 65, 70, "off", "",
         "If it is checked, sharp features of the model will be enhanced. Increase smoothing "
         "iterations for better result i.e. 50"},
        {Row::Real, "Weight A", 100, 90, 70, "0.3", "1e-05..100000",
         "Specify the weight for enhancing features.", "0.1"},
        {Row::Real, "Weight B", 100, 115, 70, "5.0", "1e-05..100000",
         "Specify the weight for original normals.", "0.1"}}},
      {"ShowMeanFilterDialog", "Mean Smoothing", &MeanFilterDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "3", "1..100000", mean.c_str()},
        {Row::Real, "Delta", 100, 65, 70, "1.0", "0..1", kDeltaOne, "0.1", false},
        {Row::Check, "Exclude Border", 100, 90, 100, "off", "", kNotBorders}}},
      {"ShowMedianFilterDialog", "Median Smoothing", &MedianFilterDialog,
       {{Row::Whole, "Iterations", 100, 40, 70, "10", "1..100000", median.c_str()},
        {Row::Real, "Delta", 100, 65, 70, "1.0", "0..1", kDeltaOne, "0.1", false},
        {Row::Check, "Exclude Border", 100, 90, 100, "off", "", kNotBorders}}},
      {"ShowBelyaevSmoothingDialog", "Belyaev Smoothing", &BelyaevSmoothingDialog,
       {{Row::Whole, "Iterations", 100, 20, 70, "3", "1..100000", belyaev.c_str()},
        {Row::Whole, "Normals Iter", 100, 45, 70, "20", "1..100000",
         "Specify how many times do you want to run the Averaging Face Normals loop? This is "
         "the number of total iterations for Weighted Angle based Averaging Face Normals."},
        {Row::Whole, "MeshFitting Iter", 100, 70, 70, "3", "1..100000",
         "Specify how many times do you want to run the Mesh Fitting loop? This is the number "
         "of total iterations for Fitting Mesh to Modified Normals."},
        {Row::Real, "Delta", 100, 95, 70, "10.0", "0..90",
         "Specify the angle threshold. It will preserve the sharp edges and it could be from 0 "
         "to 90 degree.", "0.1"},
        {Row::Check, "Exclude Border", 100, 120, 100, "off", "", kNotBorders}}},
      {"ShowSurfaceOptimizationDialog", "Surface Optimization", &SurfaceOptimizationDialog,
       {{Row::Whole, "N Iterations", 100, 40, 70, "5", "1..100000",
         "Specify how many times do you want to run the optimization loop?"},
        {Row::Whole, "Closest Points", 100, 65, 70, "6", "0..1000",
         "How many closest points you want to include for optimization? A higher value will "
         "increase the smoothness."},
        {Row::Real, "Weight", 100, 90, 70, "0.5", "0..5",
         "Specify the weight value for each vertex.", "0.1"},
        {Row::Check, "Exclude Border", 100, 115, 100, "off", "", kNotBorders}}},
      {"ShowSusanSmoothingDialog", "Susan Smoothing", &SusanSmoothingDialog,
       {{Row::Whole, "N Iterations", 100, 10, 70, "3", "1..100000",
         "Specify how many times do you want to run the smoothing iterations?"},
        {Row::Whole, "Smoothing Iter", 100, 35, 70, "2", "0..100000",
         "Specify how many times do you want to run the Susan smoothing loop? Smoothing loop "
         "will be performed (N Iterations x Smoothing Iterations) times."},
        {Row::Real, "Sigma C", 50, 58, 45, "10.0", "1.5..100000",
         "Specify the value of Sigma C constant. It is the coefficient of average edge length. "
         "A higher value will increase the smoothness.", "0.1"},
        {Row::Real, "Sigma S", 150, 58, 45, "10.0", "1.5..100000",
         "Specify the value of Sigma S constant. It is the coefficient of average angle between "
         "the vertex normals. A higher value will increase the smoothness.", "0.1"},
        {Row::Check, "Optimization?", 10, 78, 95, "off", "",
         "If it is checked, optimization will be performed after each N iteration using the "
         "following two parameters."},
        {Row::Whole, "Closest Points", 100, 98, 70, "10", "0..1000",
         "How many closest points you want to include for optimization. A higher value will "
         "increase the smoothness.", "", false},
        {Row::Real, "Weight", 100, 123, 70, "0.3", "0..5",
         "Specify the weight value for each vertex.  A higher value will increase the speed of "
         "vertex to the averaged one.", "0.1", false},
        {Row::Check, "Exclude Border", 10, 155, 100, "on", "", kNotBorders}}},
  };
}

// Builds the lines Dump() should produce, character for character. Every dialog gets the same
// sunken frame first and fixed Reset and Apply buttons last. For example, the Laplacian Iterations
// row gives "spinner 'Iterations' (100,40,70,20) whole 1..1000 step 1 shows '2' text 11 size 11
// left 1 tip '...'". Any change to Dump's format must be made here too.
std::vector<std::string> Expected(const Table& t) {
  std::vector<std::string> lines = {"frame '' (5,5,200,195) thin sunken rgb(235,235,235)"};
  for (const Row& r : t.rows) {
    const std::string place = "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
                              std::to_string(r.w) + "," + std::to_string(r.h) + ")";
    if (r.kind == Row::Check) {
      lines.push_back("check '" + std::string(r.label) + "' " + place + " " + r.shown +
                      " size 11 font 0 tip '" + r.tooltip + "'");
    } else {
      lines.push_back("spinner '" + std::string(r.label) + "' " + place + " " +
                      (r.kind == Row::Whole ? "whole " : "real ") + r.range + " step " +
                      (r.kind == Row::Whole ? "1" : r.step) + " shows '" + r.shown +
                      "' text 11 size 11 left 1 tip '" + r.tooltip + "'" +
                      (r.active ? "" : " inactive"));
    }
  }
  lines.push_back(
      "button 'Reset' (130,150,70,20) rgb(235,235,235) size 11 tip 'Reset model to its original "
      "shape.'");
  lines.push_back("button 'Apply' (130,175,70,20) rgb(230,230,230) size 11 tip ''");
  return lines;
}

// Returns the first direct child that is a button with this exact label but not a check button, or
// null. The callers dereference the result, so the button must exist.
Fl_Button* ButtonOf(Fl_Double_Window* w, const std::string& label) {
  for (int i = 0; i < w->children(); ++i)
    if (auto* b = dynamic_cast<Fl_Button*>(w->child(i)); b && b->label() && label == b->label() &&
                                                          !dynamic_cast<Fl_Check_Button*>(b))
      return b;
  return nullptr;
}

// Counts every window in FLTK's list with this exact title. A count of 1 proves reuse, and 0 after
// a close proves the window is gone.
int TopWindowsTitled(const std::string& title) {
  int n = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w))
    n += w->label() && title == w->label();
  return n;
}

class SmoothingDialogs : public testing::Test {
 protected:
  // Registers the dialogs so RunCommand can resolve their "Show..." names before any test runs.
  static void SetUpTestSuite() {
    RegisterSmoothingDialogs();
    // The main window whose corner places the dialogs.
    static OpenGLRenderingWindow main_window(100, 80);
    MainWindow = &main_window;
  }
  // Closes every dialog still open through its window callback, which lets each ToolDialog clear
  // its window pointer. Then the closes are processed and the system is reset.
  void TearDown() override {
    for (const Table& t : Tables())
      if (t.dialog->window) t.dialog->window->do_callback();
    Pump(0.1);
    ResetSystem(true);
  }
  testing_support::ScopedScriptedDialogs boxes_;
};

TEST_F(SmoothingDialogs, AreBuiltAsTheirTables) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    ASSERT_TRUE(RunCommand(t.command));
    Fl_Double_Window* w = t.dialog->window;
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(w->label(), t.title);
    // Every dialog opens at the same fixed place and size next to the main window built in
    // SetUpTestSuite.
    EXPECT_EQ(Place(w), "(110,140,210,205)") << "beside the main window";
    EXPECT_EQ(Rgb(w->color()), "rgb(240,240,240)");
    EXPECT_EQ(w->resizable(), w);
    EXPECT_TRUE(w->non_modal());
    EXPECT_TRUE(w->shown());
    EXPECT_EQ(Dump(w), Expected(t));
    // Each Reset button must be wired to ResetToolModelCallback. The Apply test depends on this to
    // restore the backup.
    EXPECT_EQ(ButtonOf(w, "Reset")->callback(), ResetToolModelCallback);
  }
}

TEST_F(SmoothingDialogs, ASecondPickKeepsOneWindowAndReopeningShowsTheDefaults) {
  for (const Table& t : Tables()) {
    SCOPED_TRACE(t.title);
    RunCommand(t.command);
    Pump(0.1);
    Fl_Double_Window* first = t.dialog->window;
    // The first dump is the reference for the defaults. It is compared with the reopened window at
    // the end.
    const std::vector<std::string> defaults = Dump(first);
    RunCommand(t.command);
    Pump(0.1);
    EXPECT_EQ(t.dialog->window, first);
    EXPECT_EQ(TopWindowsTitled(t.title), 1);

    // Other values, then the close box.
    static_cast<Fl_Spinner*>(t.dialog->controls[0])->value(7);
    for (Fl_Widget* c : t.dialog->controls)
      if (auto* box = dynamic_cast<Fl_Check_Button*>(c)) box->value(!box->value());
    // Proves that the changes show in the dump. Without this, the final equality could pass even
    // if nothing had been changed.
    EXPECT_NE(Dump(first), defaults);
    // The window callback is the close box's path. Afterwards the dialog's window pointer must be
    // null and no window with that title may remain.
    first->do_callback();
    Pump(0.1);
    EXPECT_EQ(t.dialog->window, nullptr);
    EXPECT_EQ(TopWindowsTitled(t.title), 0);

    RunCommand(t.command);
    Pump(0.1);
    ASSERT_NE(t.dialog->window, nullptr);
    // A reopened window must show the table defaults, not the 7 and the toggled boxes from before
    // the close.
    EXPECT_EQ(Dump(t.dialog->window), defaults);
  }
}

// What each Apply must do with the values it shows (not the defaults).
struct ApplyCase {
  const char* command;
  ToolDialog* dialog;
  std::vector<double> values;  // per control, the box as 0 or 1
  SmoothingPass pass;
  int iterations;
};

TEST_F(SmoothingDialogs, EachApplyReadsItsOwnDialogAndResetRestoresTheBackup) {
  const std::vector<ApplyCase> cases = {
      {"ShowLaplacianSmoothingDialog", &LaplacianSmoothingDialog, {3, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { LaplacianSmoothStep(m, true, s); }, 3},
      {"ShowWeightedAngleSmoothingDialog", &WeightedAngleSmoothingDialog, {2, 0.25, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { WeightedAngleSmoothStep(m, 0.25f, true, s); },
       2},
      {"ShowLaplacianHCSmoothingDialog", &LaplacianHCSmoothingDialog, {4, 3, 0.2, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { LaplacianHCSmoothStep(m, 3, 0.2f, true, s); },
       4},
      {"ShowTaubinSmoothingDialog", &TaubinSmoothingDialog, {2, 0.6, -0.65, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { TaubinSmoothStep(m, 0.6f, -0.65f, true, s); },
       2},
      {"ShowFujiwaraSmoothingDialog", &FujiwaraSmoothingDialog, {2, 0.3, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { FujiwaraSmoothStep(m, 0.3f, true, s); }, 2},
      {"ShowBorderSmoothingDialog", &BorderSmoothingDialog, {5, 0.45, 1},
       [](const SmoothingMesh& m, SmoothingScratch& s) { BorderSmoothStep(m, 0.45f, true, s); }, 5},
  };
  // All six open at once, each with values of its own.
  for (const ApplyCase& c : cases) {
    // All six dialogs are opened and filled before any Apply. An Apply that read another dialog's
    // controls, or the last one opened, would then produce the wrong mesh.
    RunCommand(c.command);
    for (size_t i = 0; i < c.values.size(); ++i) {
      // A spinner is found by dynamic_cast. Any other control is taken to be a check box, ticked
      // when its value is non-zero.
      if (auto* s = dynamic_cast<Fl_Spinner*>(c.dialog->controls[i]))
        s->value(c.values[i]);
      else
        static_cast<Fl_Check_Button*>(c.dialog->controls[i])->value(c.values[i] != 0);
    }
  }
  Pump(0.1);
  const MeshData grid = smoothing_test::InMergeOrder(smoothing_test::NoisyGrid());
  for (const ApplyCase& c : cases) {
    SCOPED_TRACE(c.command);
    // The reference result comes from running the smoothing pass directly on a fresh copy of the
    // grid.
    LoadModel(grid);
    ApplySmoothing(c.iterations, c.pass);
    const MeshData expected = CurrentModel();

    LoadModel(grid);
    // The backup is taken before Apply so that Reset has the unsmoothed grid to restore.
    CreateInternalBackup();
    ButtonOf(c.dialog->window, "Apply")->do_callback();
    EXPECT_TRUE(CurrentModel().positions == expected.positions);
    // The result must differ from the input, so the match above cannot come from an Apply that did
    // nothing.
    EXPECT_FALSE(CurrentModel().positions == grid.positions);
    ButtonOf(c.dialog->window, "Reset")->do_callback();
    EXPECT_TRUE(CurrentModel().positions == grid.positions);
  }
  // No message box may have been raised by any Apply or Reset.
  EXPECT_TRUE(boxes_->boxes.empty());
}

TEST_F(SmoothingDialogs, SusanOptimizationUnlocksItsTwoSpinners) {
  RunCommand("ShowSusanSmoothingDialog");
  // Controls 4, 5 and 6 are the Optimization? box, Closest Points and Weight, in table order.
  auto* box = static_cast<Fl_Check_Button*>(SusanSmoothingDialog.controls[4]);
  Fl_Widget* closest = SusanSmoothingDialog.controls[5];
  Fl_Widget* weight = SusanSmoothingDialog.controls[6];
  EXPECT_FALSE(closest->active());
  EXPECT_FALSE(weight->active());
  for (const int on : {1, 0, 1}) {
    box->value(on);
    // Setting value() does not run the callback, so it is called explicitly. The on, off, on
    // sequence checks that both spinners follow the box each time, not only on the first toggle.
    box->do_callback();
    EXPECT_EQ(closest->active() != 0, on == 1);
    EXPECT_EQ(weight->active() != 0, on == 1);
  }
}

// The other six Applies with values of their own, beside the tools' Applies
// called with the same values.
TEST_F(SmoothingDialogs, TheFeatureToolsApplyTheirOwnValues) {
  // `same` calls the tool's own apply function with the values typed into the dialog. The dialog's
  // Apply must produce the same mesh.
  struct Case {
    const char* command;
    ToolDialog* dialog;
    std::vector<double> values;
    std::function<void()> same;
  };
  // Values follow control order. For Face Normals, {2, 1, 0.7, 4} means 2 iterations, Enhance
  // ticked, weight A 0.7 and weight B 4. The Delta value of the mean and median dialogs is set but
  // not passed to their apply functions.
  const std::vector<Case> cases = {
      {"ShowFaceNormalSmoothingDialog", &FaceNormalSmoothingDialog, {2, 1, 0.7, 4},
       [] { SmoothFaceNormalsApply(2, true, 0.7f, 4.0f); }},
      {"ShowMeanFilterDialog", &MeanFilterDialog, {2, 1, 1}, [] { MeanFilterApply(2, true); }},
      {"ShowMedianFilterDialog", &MedianFilterDialog, {3, 1, 1},
       [] { MedianFilterApply(3, true); }},
      {"ShowBelyaevSmoothingDialog", &BelyaevSmoothingDialog, {2, 4, 2, 30, 1},
       [] { BelyaevSmoothApply(2, 4, 2, 30, true); }},
      {"ShowSurfaceOptimizationDialog", &SurfaceOptimizationDialog, {2, 4, 0.7, 1},
       [] { SurfaceOptimizationApply(2, 4, 0.7f, true); }},
      {"ShowSusanSmoothingDialog", &SusanSmoothingDialog, {2, 1, 4, 3, 1, 5, 0.4, 0},
       [] {
         // These are the Susan values from the dialog in control order: 2 iterations, 1 smoothing
         // iteration, sigma C 4, sigma S 3, optimization on, 5 closest points, weight 0.4, borders
         // not excluded.
         SusanParameters s;
         s.iterations = 2;
         s.smoothing_iterations = 1;
         s.sigma_c = 4;
         s.sigma_s = 3;
         s.optimization = true;
         s.closest_points = 5;
         s.weight = 0.4f;
         s.exclude_border = false;
         SusanSmoothApply(s);
       }},
  };
  const MeshData grid = smoothing_test::InMergeOrder(smoothing_test::NoisyGrid());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunCommand(c.command);
    for (size_t i = 0; i < c.values.size(); ++i) {
      if (auto* s = dynamic_cast<Fl_Spinner*>(c.dialog->controls[i]))
        s->value(c.values[i]);
      else
        static_cast<Fl_Check_Button*>(c.dialog->controls[i])->value(c.values[i] != 0);
    }
    LoadModel(grid);
    c.same();
    const MeshData expected = CurrentModel();
    // Face normals are copied for TriangleCount entries, so the Apply is compared on normals as
    // well as positions.
    const std::vector<Vec3f> expected_normals(MeshRecord.FaceNormals,
                                              MeshRecord.FaceNormals + MeshRecord.TriangleCount);
    LoadModel(grid);
    // The backup is taken after the fresh load, so Reset must return exactly the input grid.
    CreateInternalBackup();
    ButtonOf(c.dialog->window, "Apply")->do_callback();
    EXPECT_TRUE(CurrentModel().positions == expected.positions);
    EXPECT_TRUE(std::vector<Vec3f>(MeshRecord.FaceNormals,
                                   MeshRecord.FaceNormals + MeshRecord.TriangleCount) ==
                expected_normals);
    ButtonOf(c.dialog->window, "Reset")->do_callback();
    EXPECT_TRUE(CurrentModel().positions == grid.positions);
  }
  // None of the six Applies or Resets may raise a message box.
  EXPECT_TRUE(boxes_->boxes.empty());
}

}  // namespace
