/*
 * Builds and drives four mesh-tool dialogs: decimation, hole filling, and Laplacian and Taubin
 * smoothing, all on the shared ToolDialog builder. Each Show function first refuses while
 * scanning, then builds its spec once into a function-local static and passes it to
 * ShowToolDialog. Each Apply callback reads the controls by index and hands the values to a
 * reconstruction routine. The decimation dialog also gets a "Method" choice added after the
 * builder runs. That choice is kept in DecimationMethodChoice until close, and its picks are
 * mapped onto the three global method flags that ShowMethodControls reads to grey controls.
 * RegisterLibraryToolDialogs binds each Show function to a command of the same name.
 */
#include "reconstruction/ui/library_tool_dialogs.h"

#include <cstdio>
#include <cstring>

#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "reconstruction/decimation.h"
#include "reconstruction/library_smoothing.h"
#include "reconstruction/library_subdivision.h"

ToolDialog DecimationDialog;
ToolDialog HoleFillingDialog;
ToolDialog AdvancedLaplacianSmoothingDialog;
ToolDialog AdvancedTaubinSmoothingDialog;
// Set in ShowDecimationDialog and cleared in CloseDecimationDialogCallback.
// DecimationMethodCallback tests it before reading the picked text.
Fl_Choice* DecimationMethodChoice = nullptr;

namespace {

constexpr const char* kIterationsTip =
    "Specify how many times do you want to run the smoothing loop? This is the number of total "
    "iterations for Laplacian Smoothing.";
constexpr const char* kFactorTip =
    "Specify the relaxation factor for laplacian smoothing. In general, small relaxation factors "
    "and large numbers of iterations are more stable than larger relaxation factors and smaller "
    "numbers of iterations.";
constexpr const char* kMethodTip =
    "Select any decimation method.\n\nIf Quadric-Decimation does not preserve the color "
    "information, then try Pro-Decimation.";
constexpr const char* kApplyTip =
    "Note: If Quadric-Decimation does not preserve the color information, then try "
    "Pro-Decimation.";

// Makes a real-valued control at x 100 with minimum 0; step and active are set after the brace
// initialisation. For example, Real("Feature Angle", 45, 45, 180, 0.1, tip, false) starts greyed
// at 45 in the range 0..180.
ToolControl Real(const char* label, int y, double value, double maximum, double step,
                 const char* tooltip, bool active = true) {
  ToolControl c{ToolControl::Real, label, 100, y, value, 0, maximum, tooltip};
  c.step = step;
  c.active = active;
  return c;
}

// Makes a whole-number control starting at 95 in 0..100, always created inactive.
// ShowMethodControls enables it again only when clustering is the chosen method.
ToolControl Division(const char* label, int y, const char* tooltip) {
  ToolControl c{ToolControl::Whole, label, 100, y, 95, 0, 100, tooltip};
  c.active = false;
  return c;
}

// Makes an unchecked box with a width of 100.
ToolControl Check(const char* label, int y, const char* tooltip) {
  ToolControl c{ToolControl::Check, label, 100, y, 0, 0, 0, tooltip};
  c.w = 100;
  return c;
}

// The five controls must stay in DecimationControl order, because DecimationApplyCallback and
// SetActive index DecimationDialog.controls by those constants. Reduction starts at 70, meaning 70
// of every 100 triangles are removed.
ToolDialogSpec DecimationSpec() {
  ToolDialogSpec spec{
      "Mesh Decimation",
      {Real("Reduction %age", 20, 70, 100, 0.1,
            "Specify the reduction percentage. For example: 70% reduction means if there was 100 "
            "triangles, now there will be 30."),
       Real("Feature Angle", 45, 45, 180, 0.1, "Specify the mesh feature angle.", false),
       Division("X - Division", 70, "Specify the number of division along X-axis."),
       Division("Y - Division", 95, "Specify the number of division along Y-axis."),
       Division("Z - Division", 120, "RSpecify the number of division along Z-axis.")},
      DecimationApplyCallback,
      CloseDecimationDialogCallback};
  // 35 pixels wider than 210, for the "Method" choice's longest item.
  spec.width = 245;
  spec.reset = false;
  return spec;
}

ToolDialogSpec HoleFillingSpec() {
  ToolDialogSpec spec{"Hole Filling",
                      {Real("Hole Size", 40, 70, 1000000, 0.1,
                            "Specify the maximum hole size to fill.")},
                      FillMeshHolesCallback,
                      CloseHoleFillingDialogCallback};
  spec.reset = false;
  return spec;
}

// Produces the six controls whose indices 0..5 SmoothingValues reads; the two smoothing dialogs
// differ only in title, callbacks, starting iterations and factor range. Laplacian passes 3
// iterations with factor 1 of at most 100; Taubin passes 20 iterations with factor 0.01 of at most
// 2.
ToolDialogSpec SmoothingSpec(const char* title, int iterations, double factor,
                             double factor_maximum, Fl_Callback* apply, Fl_Callback* close) {
  ToolControl count{ToolControl::Whole, "Iterations", 100, 10, double(iterations), 1, 10000,
                    kIterationsTip};
  return {title,
          {count, Real("Feature Angle", 35, 30, 180, 0.1, "Specify the feature angle for sharp edges."),
           Real("Edge Angle", 60, 90, 180, 0.1, "Specify the edge angle to control edge smoothing."),
           Real("Smoothing Factor", 85, factor, factor_maximum, 0.1, kFactorTip),
           Check("Exclude Border", 110, "If it is checked, borders will be considered for smoothing."),
           Check("Smooth Edge", 130,
                 "If it is checked, Feature Edges will be considered for smoothing.")},
          apply,
          close};
}

// Returns true after showing the warning, so every caller returns before any window is built.
bool RefuseWhileScanning() {
  if (!ScanningActive) return false;
  platform::ShowInformation("Warning", kStopScanningFirstText);
  return true;
}

// controls.at throws std::out_of_range for an index beyond the built controls instead of reading
// past them, so this only works once ShowToolDialog has built the decimation window.
void SetActive(std::size_t index, bool active) {
  Fl_Widget* w = DecimationDialog.controls.at(index);
  if (active)
    w->activate();
  else
    w->deactivate();
}

// Greys what the chosen method does not read.
void ShowMethodControls() {
  // Reduction is live for Pro or Quadric, the feature angle only for Pro, and the three divisions
  // only for clustering. Picking "Quadric Clustering" sets only DecimationMethodClustering, so
  // reduction and angle grey out and X/Y/Z enable. With no flag set, all five controls are greyed.
  SetActive(kDecimationReduction, DecimationMethodPro || DecimationMethodQuadric);
  SetActive(kDecimationFeatureAngle, DecimationMethodPro != 0);
  for (std::size_t i : {kDecimationXDivisions, kDecimationYDivisions, kDecimationZDivisions})
    SetActive(i, DecimationMethodClustering != 0);
}

// Indices mirror SmoothingSpec's control order, so reordering one means reordering the other.
VtkSmoothingParameters SmoothingValues(const ToolDialog& d) {
  VtkSmoothingParameters p;
  p.iterations = d.Whole(0);
  p.feature_angle = d.Value(1);
  p.edge_angle = d.Value(2);
  p.factor = d.Value(3);
  p.exclude_border = d.Checked(4);
  p.smooth_edge = d.Checked(5);
  return p;
}

}  // namespace

void ShowDecimationDialog(Fl_Widget*, void*) {
  // The early return leaves an already open window as it is, so a second Method choice is not
  // added to it.
  if (RefuseWhileScanning() || Quorvel::ActivateIfOpen(DecimationDialog.window)) return;
  // Built on the first call only; later calls reuse the same spec.
  static const ToolDialogSpec spec = DecimationSpec();
  ShowToolDialog(DecimationDialog, spec);
  Fl_Double_Window* w = DecimationDialog.window;
  // begin() makes the Fl_Choice created next a child of this window, until end() below.
  w->begin();
  // At x 50 and 183 wide, not 100 and 70: "Select Mesh Decimation Method"
  // shows whole, its label still inside the frame.
  auto* choice = new Fl_Choice(50, 145, 183, 20, "Method");
  choice->labelsize(11);
  choice->textsize(11);
  choice->align(FL_ALIGN_LEFT);
  choice->color(fl_rgb_color(230, 230, 230));
  choice->add("Select Mesh Decimation Method", 0, nullptr, nullptr, FL_MENU_RADIO);
  choice->add("Pro Decimation", 0, nullptr, nullptr, FL_MENU_RADIO);
  choice->add("Quadric Clustering", 0, nullptr, nullptr, FL_MENU_RADIO);
  // FL_MENU_VALUE marks the default radio item, but value() below sets the shown item anyway.
  choice->add("Quadric Decimation", 0, nullptr, nullptr, FL_MENU_RADIO | FL_MENU_VALUE);
  choice->tooltip(kMethodTip);
  choice->callback(DecimationMethodCallback);
  // A reopened dialog shows the method that is in force.
  choice->value(DecimationMethodPro ? 1 : DecimationMethodClustering ? 2 : 3);
  w->end();
  // Stored only after the window is closed off with end(), so the pointer is set once the choice
  // is fully built.
  DecimationMethodChoice = choice;
  // The Apply button is the builder's last widget before the choice.
  w->child(w->children() - 2)->tooltip(kApplyTip);
  // Runs after the choice value is restored, so the greying matches the flags already in force.
  ShowMethodControls();
  w->redraw();
}

// Ignores calls with no choice or with the dialog closed, so it never reads a widget of a window
// that is gone.
void DecimationMethodCallback(Fl_Widget*, void*) {
  if (!DecimationMethodChoice || !DecimationDialog.open()) return;
  const char* item = DecimationMethodChoice->text();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  // Exactly one flag is set to 1 and the other two are cleared, so switching methods never leaves
  // two flags set. The "Select..." item reaches the final else and returns with the flags
  // unchanged.
  int pro = 0, clustering = 0, quadric = 0;
  if (std::strcmp(item, "Pro Decimation") == 0)
    pro = 1;
  else if (std::strcmp(item, "Quadric Clustering") == 0)
    clustering = 1;
  else if (std::strcmp(item, "Quadric Decimation") == 0)
    quadric = 1;
  else
    return;
  DecimationMethodPro = pro;
  DecimationMethodClustering = clustering;
  DecimationMethodQuadric = quadric;
  ShowMethodControls();
}

// Reads all five values whatever the method, including the greyed ones, and passes them together
// to ApplyDecimation.
void DecimationApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = DecimationDialog;
  if (!d.open()) return;
  DecimationParameters p;
  p.reduction = d.Value(kDecimationReduction);
  p.feature_angle = d.Value(kDecimationFeatureAngle);
  // The division counts are read with Value, although they were built as whole-number controls.
  p.x_divisions = d.Value(kDecimationXDivisions);
  p.y_divisions = d.Value(kDecimationYDivisions);
  p.z_divisions = d.Value(kDecimationZDivisions);
  ApplyDecimation(p);
}

void CloseDecimationDialogCallback(Fl_Widget*, void*) {
  // The pointer is cleared before the window closes, so a late DecimationMethodCallback returns at
  // its null test.
  DecimationMethodChoice = nullptr;
  CloseToolDialog(DecimationDialog);
}

// Unlike the decimation dialog, this one makes no ActivateIfOpen test, since it adds no widgets of
// its own after ShowToolDialog.
void ShowHoleFillingDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  static const ToolDialogSpec spec = HoleFillingSpec();
  ShowToolDialog(HoleFillingDialog, spec);
}

void FillMeshHolesCallback(Fl_Widget*, void*) {
  // The hole size comes from the only control, which ranges from 0 to 1000000.
  if (HoleFillingDialog.open()) FillMeshHoles(HoleFillingDialog.Value(0));
}

void CloseHoleFillingDialogCallback(Fl_Widget*, void*) { CloseToolDialog(HoleFillingDialog); }

void ShowAdvancedLaplacianSmoothingDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // Laplacian starts at 3 iterations, factor 1, factor maximum 100.
  static const ToolDialogSpec spec =
      SmoothingSpec("Laplacian Smoothing", 3, 1, 100, AdvancedLaplacianApplyCallback,
                    CloseAdvancedLaplacianDialogCallback);
  ShowToolDialog(AdvancedLaplacianSmoothingDialog, spec);
}

void ShowAdvancedTaubinSmoothingDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  // Taubin starts at 20 iterations, factor 0.01, factor maximum 2.
  static const ToolDialogSpec spec =
      SmoothingSpec("Taubin Smoothing", 20, 0.01, 2, AdvancedTaubinApplyCallback,
                    CloseAdvancedTaubinDialogCallback);
  ShowToolDialog(AdvancedTaubinSmoothingDialog, spec);
}

void AdvancedLaplacianApplyCallback(Fl_Widget*, void*) {
  // The flag passed first is true from the Laplacian dialog and false from the Taubin one; both
  // dialogs read their values through SmoothingValues.
  if (AdvancedLaplacianSmoothingDialog.open())
    ApplyVtkSmoothing(true, SmoothingValues(AdvancedLaplacianSmoothingDialog));
}

void AdvancedTaubinApplyCallback(Fl_Widget*, void*) {
  if (AdvancedTaubinSmoothingDialog.open())
    ApplyVtkSmoothing(false, SmoothingValues(AdvancedTaubinSmoothingDialog));
}

void CloseAdvancedLaplacianDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(AdvancedLaplacianSmoothingDialog);
}

void CloseAdvancedTaubinDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(AdvancedTaubinSmoothingDialog);
}

// Subdivision commands are registered first; each lambda calls its Show function with the default
// null arguments.
void RegisterLibraryToolDialogs() {
  RegisterLibrarySubdivisionCommands();
  RegisterCommand("ShowDecimationDialog", [] { ShowDecimationDialog(); });
  RegisterCommand("ShowHoleFillingDialog", [] { ShowHoleFillingDialog(); });
  RegisterCommand("ShowAdvancedLaplacianSmoothingDialog",
                  [] { ShowAdvancedLaplacianSmoothingDialog(); });
  RegisterCommand("ShowAdvancedTaubinSmoothingDialog", [] { ShowAdvancedTaubinSmoothingDialog(); });
}
