/*
 * Shows the "Register Point Clouds" and "Refine Smoothing" dialogs. Register Point Clouds reads
 * its five controls by index when Apply is pressed. Refine Smoothing instead copies its search
 * radius and preserve flag into globals as they are edited, and its Apply runs RefineSmooth with
 * no arguments. After Refine Smoothing is shown, its Apply button is found by its label and given
 * a longer tooltip.
 */
#include "reconstruction/ui/registration_refine_dialogs.h"

#include <cstring>

#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "reconstruction/point_cloud_registration.h"
#include "reconstruction/refine_smoothing.h"

ToolDialog RegisterPointCloudsWindow;
ToolDialog RefineSmoothingWindow;

namespace {

constexpr const char* kRefineApplyTip =
    "This filter works best with point clouds. So, try to use this filter on point cloud first. On "
    "meshes, this filter will require large value of Search Radius that can smooth too much (if mesh "
    "is not cleaned. If mesh has holes or shells then clean it first.).\n\nIf you want to smooth a "
    "2D mesh then export into points only format *.xyz (in case of point cloud with RGB) or *.asc, "
    "then import the exported *.xyz or *.asc file, apply this filter and triangulate using 2D "
    "triangulation.";

constexpr const char* kIncrementalTip =
    "If checked, it means the registration will be performed incrementally. (For example: "
    "0pc_&_1pc->then->1pc_&_2pc->then->2pc_&_3pc and so on. If not checked, then It means "
    "registration will be performed using the previous registration step. (For example: "
    "0pc_&_1pc->then->both(0pc+1pc)_&_2pc->then->all_previous(0pc+1pc+2pc)_&_3pc and so on.)";

void CloseRegisterPointCloudsDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(RegisterPointCloudsWindow);
}
void CloseRefineSmoothingDialogCallback(Fl_Widget*, void*) { CloseToolDialog(RefineSmoothingWindow); }

// Stores the spinner's double value as float as soon as it changes.
void RefineSearchRadiusCallback(Fl_Widget* w, void*) {
  RefineSearchRadius = static_cast<float>(static_cast<Fl_Spinner*>(w)->value());
}
void RefinePreserveFeatureCallback(Fl_Widget* w, void*) {
  // Stores any nonzero check state as 1 and unchecked as 0.
  RefinePreserveFeature = static_cast<Fl_Check_Button*>(w)->value() != 0 ? 1 : 0;
}
void RefineSmoothCallback(Fl_Widget*, void*) { RefineSmooth(); }

// The control order is fixed by RegisterPointCloudsApplyCallback: iterations 0, optimisation 1,
// distance 2, epsilon 3, incremental check 4.
ToolDialogSpec RegisterSpec() {
  // The library's ICP no longer runs RANSAC iterations: the value is passed
  // on but shown greyed out.
  ToolControl optimization = WholeControl("Optimization Iter", 65, 100, 0, 10000,
                                          "Specify the number of iterations for internal optimization.");
  optimization.active = false;
  ToolDialogSpec spec{
      "Register Point Clouds",
      {WholeControl("Iterations", 40, 100, 1, 10000,
                    "Specify the number of iterations you want to run."),
       optimization,
       // At x 103, not 100: its label would cross the frame's left line.
       AtX(103, RealControl("Corresponding Dist", 90, 1, 0, 10000, 0.1,
                            "Specify the maximum corresponding distance.")),
       RealControl("Fitness Epsilon", 115, 0.0001, 0, 10000, 0.0001,
                   "Specify the the fitness epsilon."),
       CheckControl("Inc. Registration", 100, 140, 70, kIncrementalTip)},
      RegisterPointCloudsApplyCallback,
      CloseRegisterPointCloudsDialogCallback};
  spec.reset = false;
  spec.check_colour = fl_rgb_color(0, 235, 0);
  return spec;
}

ToolDialogSpec RefineSpec() {
  ToolDialogSpec spec{
      "Refine Smoothing",
      {RealControl("Search Radius", 40, 5, 0.0001, 100000, 0.1,
                   "Specify the radius around a point for nearest neighbors.",
                   RefineSearchRadiusCallback),
       CheckControl("Preserve Feature", 100, 65, 70,
             "If it is checked, the features could be preserved but it can take some more time.",
             RefinePreserveFeatureCallback)},
      RefineSmoothCallback,
      CloseRefineSmoothingDialogCallback};
  spec.check_colour = fl_rgb_color(0, 235, 0);
  return spec;
}

}  // namespace

void ShowRegisterPointCloudsDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = RegisterSpec();
  ShowToolDialogUnlessScanning(RegisterPointCloudsWindow, spec);
}

void ShowRefineSmoothingDialog(Fl_Widget*, void*) {
  // An already open window is left as it is, so the tooltip search below runs only after a fresh
  // build.
  if (Quorvel::ActivateIfOpen(RefineSmoothingWindow.window)) return;
  static const ToolDialogSpec spec = RefineSpec();
  ShowToolDialog(RefineSmoothingWindow, spec);
  Fl_Double_Window* w = RefineSmoothingWindow.window;
  // The Apply button is found by its label rather than by position. The w test skips the loop when
  // no window was built, and the label test avoids strcmp on a widget without a label.
  for (int i = 0; w && i < w->children(); ++i) {
    Fl_Widget* child = w->child(i);
    if (child->label() && std::strcmp(child->label(), "Apply") == 0) child->tooltip(kRefineApplyTip);
  }
}

void RegisterPointCloudsApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = RegisterPointCloudsWindow;
  if (!d.open()) return;
  // The incremental check (index 4) goes first, then iterations, optimisation iterations, distance
  // and epsilon. The greyed optimisation value is still passed.
  RegisterPointClouds(d.Checked(4), d.Whole(0), d.Whole(1), d.Value(2), d.Value(3));
}

// The names match the Show functions, which run with null arguments.
void RegisterRegistrationRefineDialogs() {
  RegisterCommand("ShowRegisterPointCloudsDialog", [] { ShowRegisterPointCloudsDialog(); });
  RegisterCommand("ShowRefineSmoothingDialog", [] { ShowRefineSmoothingDialog(); });
}
