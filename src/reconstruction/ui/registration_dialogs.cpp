/*
 * Shows the "Register Meshes" and "Mesh Registration" dialogs and wires their Apply buttons to the
 * mesh registration routines. "Register Meshes" opens through ShowToolDialogUnlessScanning, while
 * "Mesh Registration" opens through plain ShowToolDialog. Each spec is built once into a static;
 * each Apply callback returns while its dialog is closed, otherwise reads the controls by index.
 */
#include "reconstruction/ui/registration_dialogs.h"

#include "model/command_registry.h"
#include "reconstruction/mesh_registration.h"

ToolDialog RegisterMeshesWindow;
ToolDialog FastRegistrationWindow;

namespace {

constexpr const char* kLoopTip = "Specify how many times do you want to run the optimization loop?";

ToolDialogSpec RegisterMeshesSpec() {
  ToolDialogSpec spec{
      "Register Meshes",
      {WholeControl("Iterations", 40, 100, 1, 100000,
                    "Specify the number of iterations you want to run."),
       RealControl("Overlap Radius", 65, 1, 0, 10000, 0.1,
                   "Specify the radius around a point for optimization. If the minimum distance "
                   "between two patches is more than this value, then alignment may not occur. "
                   "This value must be bigger than the minimum distance between two patches."),
       RealControl("Threshold", 90, 0.5, 0, 10000, 0.1,
                   "Specify the curvature threshold value. Lower value increases the accuracy.")},
      RegisterMeshesApplyCallback,
      CloseRegisterMeshesDialogCallback};
  spec.reset = false;
  return spec;
}

// Maximum distance is limited to 0 to 1, in steps of 0.0001 from a start of 0.0001.
ToolDialogSpec FastRegistrationSpec() {
  ToolDialogSpec spec{
      "Mesh Registration",
      {WholeControl("N Iterations", 40, 200, 1, 100000, kLoopTip),
       // At x 117, not 100: its label would start left of the window.
       AtX(117, WholeControl("Optimization Iterations", 65, 200, 0, 100000, kLoopTip)),
       RealControl("Maximum Distant", 90, 0.0001, 0, 1, 0.0001,
                   "Specify the maximum mean distance value for loop stopping criteria.")},
      FastRegistrationApplyCallback,
      CloseFastRegistrationDialogCallback};
  spec.reset = false;
  return spec;
}

}  // namespace

void ShowRegisterMeshesDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = RegisterMeshesSpec();
  ShowToolDialogUnlessScanning(RegisterMeshesWindow, spec);
}

void ShowFastRegistrationDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = FastRegistrationSpec();
  ShowToolDialog(FastRegistrationWindow, spec);
}

void RegisterMeshesApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = RegisterMeshesWindow;
  if (!d.open()) return;
  // Passes iterations (0), overlap radius (1) and threshold (2) in control order.
  RegisterMeshesApply(d.Whole(0), d.Value(1), d.Value(2));
}

void FastRegistrationApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = FastRegistrationWindow;
  if (!d.open()) return;
  // The controls are passed out of order: optimisation iterations (index 1) first, then maximum
  // distance (2), then N iterations (0) last. Any change to the controls or to
  // FastRegistrationApply has to keep this mapping.
  FastRegistrationApply(d.Whole(1), d.Value(2), d.Whole(0));
}

void CloseRegisterMeshesDialogCallback(Fl_Widget*, void*) { CloseToolDialog(RegisterMeshesWindow); }
void CloseFastRegistrationDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(FastRegistrationWindow);
}

// The names match the Show functions, which run with null arguments.
void RegisterRegistrationDialogs() {
  RegisterCommand("ShowRegisterMeshesDialog", [] { ShowRegisterMeshesDialog(); });
  RegisterCommand("ShowFastRegistrationDialog", [] { ShowFastRegistrationDialog(); });
}
