/*
 * Shows four point-cloud reconstruction dialogs through ToolDialog and registers them, together
 * with marching cubes, as named commands. Data reaches the work in two ways. The 2D Triangulation
 * and Surfel Smoothing controls write each edit straight into global settings through per-control
 * callbacks, and their Apply calls a command with no arguments that reads those settings. Greedy
 * Projection and Poisson instead read the control values by index when Apply is pressed. After the
 * builder runs, the 2D Triangulation dialog also inserts two labelled group boxes behind its
 * controls.
 */
#include "reconstruction/ui/point_cloud_dialogs.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "reconstruction/point_cloud_commands.h"

ToolDialog Triangulation2DWindow;
ToolDialog GreedyTriangulationWindow;
ToolDialog PoissonWindow;
ToolDialog SurfelSmoothingWindow;

namespace {

// Casts the callback's widget to Fl_Spinner and narrows the double value to float, so it may only
// serve callbacks attached to spinner controls.
float SpinnerValue(Fl_Widget* w) { return static_cast<float>(static_cast<Fl_Spinner*>(w)->value()); }

// Each of these callbacks copies one edited value into its settings struct as soon as it changes.
// The settings therefore keep their values after the dialog closes.
void Triangulation2DSearchRadiusCallback(Fl_Widget* w, void*) {
  Triangulation2DSettings.SearchRadius = SpinnerValue(w);
}
void Triangulation2DPreserveFeaturesCallback(Fl_Widget* w, void*) {
  Triangulation2DSettings.PreserveFeatures = static_cast<Fl_Check_Button*>(w)->value() != 0;
}
void Triangulation2DAlphaCallback(Fl_Widget* w, void*) {
  Triangulation2DSettings.Alpha = SpinnerValue(w);
}
void Triangulation2DToleranceCallback(Fl_Widget* w, void*) {
  Triangulation2DSettings.Tolerance = SpinnerValue(w);
}
void SurfelSearchRadiusCallback(Fl_Widget* w, void*) {
  SurfelSettings.SearchRadius = SpinnerValue(w);
}
void SurfelSmoothingScaleCallback(Fl_Widget* w, void*) {
  SurfelSettings.SmoothingScale = SpinnerValue(w);
}

// Passes nothing, because Triangulate2DApply reads Triangulation2DSettings as the callbacks above
// left it.
void Triangulate2DApplyCallback(Fl_Widget*, void*) { Triangulate2DApply(); }
void SurfelSmoothCallback(Fl_Widget*, void*) { SurfelSmooth(); }

// Indices follow GreedySpec's order: K search 0, radius 1, mu 2, neighbours 3, then the two check
// boxes 4 and 5, which become 0 or 1.
void GreedyTriangulationApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = GreedyTriangulationWindow;
  if (!d.open()) return;
  GreedyValues v;
  v.k = d.Whole(0);
  v.radius = d.Value(1);
  v.mu = d.Value(2);
  v.neighbors = d.Whole(3);
  v.fix_normals = d.Checked(4) ? 1 : 0;
  v.fix_faces = d.Checked(5) ? 1 : 0;
  GreedyTriangulationApply(v);
}

void PoissonApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = PoissonWindow;
  if (!d.open()) return;
  // K search is read as a whole number; depth, solver divide and ISO divide are passed as reals in
  // that order.
  PoissonApply(d.Whole(0), d.Real(1), d.Real(2), d.Real(3));
}

void CloseTriangulation2DDialogCallback(Fl_Widget*, void*) { CloseToolDialog(Triangulation2DWindow); }
void CloseGreedyTriangulationDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(GreedyTriangulationWindow);
}
void ClosePoissonDialogCallback(Fl_Widget*, void*) { CloseToolDialog(PoissonWindow); }
void CloseSurfelSmoothingDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(SurfelSmoothingWindow);
}

// Y positions 40 and 65 fall inside the "Smooth" box (10 to 85) added by AddGroupBoxes, and 120
// and 145 inside "Triangulate" (90 to 170). Moving a control means checking it against those
// boxes.
ToolDialogSpec Triangulation2DSpec() {
  ToolDialogSpec spec{
      "2D Triangulation",
      {RealControl("Search Radius", 40, 0, 0, 100000, 0.1,
                   "Specify the radius around a point for nearest neighbors.\n\n Specify zero (0) if you "
                   "do not want to smooth the point cloud before triangulation.",
                   Triangulation2DSearchRadiusCallback),
       CheckControl("Preserve Features", 25, 65, 125,
             "If it is checked, the features could be preserved but it can take some more time.",
             Triangulation2DPreserveFeaturesCallback),
       RealControl("Alpha", 120, 0.65, 0, 100000, 0.01,
                   "Specify the alpha or distance value to control output.",
                   Triangulation2DAlphaCallback),
       RealControl("Tolerance", 145, 0, 0, 100000, 0.1, "Specify the tolerance value to control output.",
                   Triangulation2DToleranceCallback)},
      Triangulate2DApplyCallback,
      CloseTriangulation2DDialogCallback};
  spec.reset = false;
  return spec;
}

ToolDialogSpec GreedySpec() {
  // Both fix options start checked, through value = 1 after construction.
  ToolControl fix_normals =
      CheckControl("Fix Normals", 100, 120, 70,
            "if it is checked, normals will be consistented in the right direction.");
  fix_normals.value = 1;
  ToolControl fix_faces =
      CheckControl("Fix Faces", 100, 145, 70,
            "if it is checked, faces orientation will be consistented in the ccw direction.");
  fix_faces.value = 1;
  ToolDialogSpec spec{
      "Greedy Projection Triangulation",
      {WholeControl("K Search", 20, 20, 1, 100000,
                    "Specify the number of neighborhoods for normal estimation."),
       RealControl("Radius", 45, 10, 0, 10000, 0.1,
                   "Specify the radius around each point to determine the neighborhood."),
       RealControl("Mu", 70, 1.3, 0, 100, 0.1,
                   "Specify the multiplier of the nearest neighbor distance to obtain the final search "
                   "radius."),
       WholeControl("N Neighbors", 95, 20, 0, 10000,
                    "Specify the number Neighbors you want to use for the search."),
       fix_normals, fix_faces},
      GreedyTriangulationApplyCallback,
      CloseGreedyTriangulationDialogCallback};
  spec.reset = false;
  spec.check_colour = fl_rgb_color(240, 0, 0);
  return spec;
}

ToolDialogSpec PoissonSpec() {
  ToolDialogSpec spec{
      "Generate Mesh",
      {WholeControl("K Search", 40, 100, 1, 10000,
                    "Specify the number of neighborhoods for normal estimation."),
       RealControl("Depth", 65, 8, 0, 100, 0.1,
                   "Specify the depth of the tree that will be used for triangulation."),
       RealControl("Solver Divide", 90, 8, 0, 100, 0.1, "Specify the value for solver divide."),
       RealControl("ISO Divide", 115, 8, 0, 100, 0.1,
                   "Specify the depth at which a block iso-surface extractor should be used to extract "
                   "the iso-surface.")},
      PoissonApplyCallback,
      ClosePoissonDialogCallback};
  spec.reset = false;
  return spec;
}

// A minimum of 0.0001 keeps both the search radius and the smoothing scale above zero.
ToolDialogSpec SurfelSpec() {
  return {"Surfel Smoothing",
          {RealControl("Search Radius", 40, 5, 0.0001, 100000, 0.1,
                       "Specify the radius around a point for nearest neighbors.",
                       SurfelSearchRadiusCallback),
           RealControl("Smoothing Scale", 65, 1.5, 0.0001, 100000, 0.1, "Specify the smoothing factor.",
                       SurfelSmoothingScaleCallback)},
          SurfelSmoothCallback,
          CloseSurfelSmoothingDialogCallback};
}

// The "Smooth" and "Triangulate" group boxes, behind the controls.
void AddGroupBoxes(Fl_Double_Window* window) {
  // Each entry gives a label, a top y and a height. "Smooth" spans y 10 to 85 and "Triangulate" y
  // 90 to 170, both at x 10 and 190 wide.
  const struct {
    const char* label;
    int y, h;
  } boxes[] = {{"Smooth", 10, 75}, {"Triangulate", 90, 80}};
  int at = 1;  // after the sunken frame
  for (const auto& b : boxes) {
    auto* box = new Fl_Box(FL_THIN_DOWN_BOX, 10, b.y, 190, b.h, b.label);
    box->labelfont(FL_BOLD);
    box->labelsize(11);
    box->align(FL_ALIGN_TOP_LEFT | FL_ALIGN_INSIDE);
    // Insertion at index 1 and then 2 puts the boxes before every control in the child list. Since
    // children are drawn in list order, the boxes are drawn first and so sit behind the controls.
    window->insert(*box, at++);
  }
}

// Returns true after the warning, so the Show functions below return before building anything.
bool RefuseWhileScanning() {
  if (!ScanningActive) return false;
  platform::ShowInformation("Warning", kStopScanningFirstText);
  return true;
}

}  // namespace

void ShowTriangulation2DDialog(Fl_Widget*, void*) {
  // The ActivateIfOpen test keeps AddGroupBoxes from inserting a second pair of boxes into a
  // window that is already shown.
  if (RefuseWhileScanning() || Quorvel::ActivateIfOpen(Triangulation2DWindow.window)) return;
  static const ToolDialogSpec spec = Triangulation2DSpec();
  ShowToolDialog(Triangulation2DWindow, spec);
  AddGroupBoxes(Triangulation2DWindow.window);
}

void ShowGreedyTriangulationDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  static const ToolDialogSpec spec = GreedySpec();
  ShowToolDialog(GreedyTriangulationWindow, spec);
}

void ShowPoissonDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  static const ToolDialogSpec spec = PoissonSpec();
  ShowToolDialog(PoissonWindow, spec);
}

void ShowSurfelSmoothingDialog(Fl_Widget*, void*) {
  if (RefuseWhileScanning()) return;
  static const ToolDialogSpec spec = SurfelSpec();
  ShowToolDialog(SurfelSmoothingWindow, spec);
}

// Marching cubes has no dialog here; the menu item runs the command directly.
void MarchingCubesCallback(Fl_Widget*, void*) { MarchingCubesCommand(); }

// Each command name matches its callback, and each lambda relies on the default null arguments.
void RegisterPointCloudDialogs() {
  RegisterCommand("ShowTriangulation2DDialog", [] { ShowTriangulation2DDialog(); });
  RegisterCommand("ShowGreedyTriangulationDialog", [] { ShowGreedyTriangulationDialog(); });
  RegisterCommand("ShowPoissonDialog", [] { ShowPoissonDialog(); });
  RegisterCommand("MarchingCubesCallback", [] { MarchingCubesCallback(); });
  RegisterCommand("ShowSurfelSmoothingDialog", [] { ShowSurfelSmoothingDialog(); });
}
