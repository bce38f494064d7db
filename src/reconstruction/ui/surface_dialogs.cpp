/*
 * Shows the "Generate Gaussian Splatter" and Delaunay "Generate Mesh" dialogs, both opened through
 * ShowToolDialogUnlessScanning. Each Apply fills a SurfaceCommand of its own kind from the
 * controls and hands it to RunSurfaceCommand. Two more menu commands, unorganised-point
 * triangulation and power crust, run directly without a dialog.
 */
#include "reconstruction/ui/surface_dialogs.h"

#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "reconstruction/surface_commands.h"
#include "reconstruction/surface_from_points.h"

ToolDialog GaussianSplatterDialog;
ToolDialog Delaunay3DDialog;

namespace {

// Makes an always-active real control at x 100 with minimum 0.
ToolControl Real(const char* label, int y, double value, double maximum, double step,
                 const char* tooltip) {
  ToolControl c{ToolControl::Real, label, 100, y, value, 0, maximum, tooltip};
  c.step = step;
  return c;
}

// Makes a whole-number control starting at 50 in 0..100, used for each sample dimension.
ToolControl Whole(const char* label, int y, const char* tooltip) {
  return {ToolControl::Whole, label, 100, y, 50, 0, 100, tooltip};
}

ToolDialogSpec SplatterSpec() {
  ToolDialogSpec spec{
      "Generate Gaussian Splatter",
      {Real("Radius", 40, 0.05, 100000, 0.01, "Specify the radius of propagation of the splat."),
       Real("Contour", 65, 0.01, 10000, 0.01, "Specify the contour value."),
       Whole("Sample Dim X", 90, "Specify the number of division along X-axis."),
       Whole("Sample Dim Y", 115, "Specify the number of division along Y-axis."),
       Whole("Sample Dim Z", 140, "RSpecify the number of division along Z-axis.")},
      GaussianSplatterApplyCallback,
      CloseGaussianSplatterDialogCallback};
  spec.reset = false;
  return spec;
}

ToolDialogSpec Delaunay3DSpec() {
  ToolDialogSpec spec{
      "Generate Mesh",
      {Real("Alpha", 40, 0.7, 100000, 0.1,
            "Specify the alpha or distance value to control output."),
       Real("Tolerance", 65, 0.01, 100000, 0.01,
            "Specify the tolerance value to control output.")},
      Delaunay3DApplyCallback,
      CloseDelaunay3DDialogCallback};
  spec.reset = false;
  return spec;
}

}  // namespace

void TriangulateUnorganizedPointsCallback(Fl_Widget*, void*) { TriangulateUnorganizedPoints(); }

void PowerCrustMeshCallback(Fl_Widget*, void*) { PowerCrustMesh(); }

void ShowGaussianSplatterDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = SplatterSpec();
  ShowToolDialogUnlessScanning(GaussianSplatterDialog, spec);
}

void ShowDelaunay3DDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = Delaunay3DSpec();
  ShowToolDialogUnlessScanning(Delaunay3DDialog, spec);
}

void GaussianSplatterApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = GaussianSplatterDialog;
  if (!d.open()) return;
  // The kind given first decides which fields count. The splatter fills c, d and the three sample
  // dimensions from controls 0 to 4.
  SurfaceCommand command{kGaussianSplat};
  command.c = d.Real(0);
  command.d = d.Value(1);
  command.sample_x = d.Whole(2);
  command.sample_y = d.Whole(3);
  command.sample_z = d.Whole(4);
  RunSurfaceCommand(command);
}

void Delaunay3DApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = Delaunay3DDialog;
  if (!d.open()) return;
  // Delaunay fills only a (alpha) and b (tolerance) from its two controls.
  SurfaceCommand command{kDelaunay3D};
  command.a = d.Real(0);
  command.b = d.Real(1);
  // Fewer than 2 points end silently in the reconstruction itself.
  command.check_import = false;
  RunSurfaceCommand(command);
}

void CloseGaussianSplatterDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(GaussianSplatterDialog);
}

void CloseDelaunay3DDialogCallback(Fl_Widget*, void*) { CloseToolDialog(Delaunay3DDialog); }

// The names match the callbacks, each called with its default null arguments.
void RegisterSurfaceDialogs() {
  RegisterCommand("TriangulateUnorganizedPointsCallback",
                  [] { TriangulateUnorganizedPointsCallback(); });
  RegisterCommand("PowerCrustMeshCallback", [] { PowerCrustMeshCallback(); });
  RegisterCommand("ShowGaussianSplatterDialog", [] { ShowGaussianSplatterDialog(); });
  RegisterCommand("ShowDelaunay3DDialog", [] { ShowDelaunay3DDialog(); });
}
