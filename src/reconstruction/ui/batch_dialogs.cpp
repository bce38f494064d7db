/*
 * Builds four tool dialogs from ToolDialogSpec descriptions and wires each apply button to a
 * processing call that reads the dialog's controls by position. Each dialog's live state sits in
 * its global ToolDialog. The close callbacks tear that state down, and the apply callbacks read it
 * but do nothing unless their dialog is open. The Delaunay, merge and voxel specs are built once
 * as function-local statics. The smoothing spec is rebuilt on each opening because its neighbour
 * range depends on the current vertex count. RegisterBatchDialogs binds the menu commands by name.
 */
#include "reconstruction/ui/batch_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <exception>

#include <FL/Fl_Double_Window.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/busy_flags.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "platform/dialogs.h"
#include "reconstruction/batch_objects.h"
#include "reconstruction/batch_triangulation.h"
#include "reconstruction/mesh_volume.h"
#include "reconstruction/point_cloud_smoothing.h"
#include "reconstruction/surface_from_points.h"
#include "reconstruction/ui/registration_dialogs.h"

// Shared with the apply callbacks below, which read control values from them by position in the
// spec's control list.
ToolDialog SmoothPointCloudsDialog;
ToolDialog Delaunay2DDialog;
ToolDialog MergeMeshesDialog;
ToolDialog VoxelizationDialog;

namespace {

void CloseSmoothPointCloudsDialogCallback(Fl_Widget*, void*) {
  CloseToolDialog(SmoothPointCloudsDialog);
}
void CloseDelaunay2DDialogCallback(Fl_Widget*, void*) { CloseToolDialog(Delaunay2DDialog); }
void CloseMergeMeshesDialogCallback(Fl_Widget*, void*) { CloseToolDialog(MergeMeshesDialog); }
void CloseVoxelizationDialogCallback(Fl_Widget*, void*) { CloseToolDialog(VoxelizationDialog); }

ToolDialogSpec SmoothSpec() {
  // The neighbour count can reach every other point of the model as it is now.
  const double most = std::max(0, MeshRecord.VertexCount - 1);
  ToolDialogSpec spec{
      "Smooth Point Clouds",
      {WholeControl("Iterations", 40, 5, 1, 100000,
                    "Specify how many times do you want to run the smoothing loop? This is the number "
                    "of total iterations for Laplacian-HC Smoothing."),
       WholeControl("Closest Points", 65, std::min(6.0, most), 0, most,
                    "How many closest points you want to include for optimization."),
       RealControl("Weight", 90, 0.3, 0, 10000, 0.1, "Specify the mass value.")},
      SmoothPointCloudsApplyCallback,
      CloseSmoothPointCloudsDialogCallback};
  spec.reset = false;
  return spec;
}

ToolDialogSpec Delaunay2DSpec() {
  ToolDialogSpec spec{
      "Delaunay2D Triangulation",
      {RealControl("Alpha", 40, 1, 0, 100000, 0.1,
                   "Specify the alpha or distance value to control output."),
       RealControl("Tolerance", 65, 0, 0, 100000, 0.1, "Specify the tolerance value to control output.")},
      BatchDelaunay2DApplyCallback,
      CloseDelaunay2DDialogCallback};
  spec.reset = false;
  return spec;
}

ToolDialogSpec MergeSpec() {
  auto division = [](const char* label, int y, const char* tooltip) {
    // A whole-number control with default 100 in 0..300, created inactive.
    ToolControl c = WholeControl(label, y, 100, 0, 300, tooltip);
    c.active = false;  // the merge takes its sample counts from the ratio
    return c;
  };
  // Control order is the read order: MergeMeshesApplyCallback reads only positions 0 and 1, so the
  // three division fields never reach the merge.
  ToolDialogSpec spec{
      "Merge Meshes",
      {RealControl("Voxels Ratio", 40, 0.4, 0.05, 1, 0.01, "Specify a particular contour value."),
       // At x 102, not 100: its label would cross the frame's left line.
       AtX(102, RealControl("Maximum Distance", 65, 1, 0.09, 1, 0.1,
                            "Specify the distance away from surface of input geometry to sample. "
                            "Smaller values make large increases in performance.")),
       division("X - Division", 90, "Specify the number of division along X-axis."),
       division("Y - Division", 115, "Specify the number of division along Y-axis."),
       division("Z - Division", 140, "RSpecify the number of division along Z-axis.")},
      MergeMeshesApplyCallback,
      CloseMergeMeshesDialogCallback};
  spec.reset = false;
  return spec;
}

ToolDialogSpec VoxelizationSpec() {
  ToolDialogSpec spec{
      "Voxelization",
      {RealControl("Voxel Space", 40, 0.5, 0, 10000, 0.01, "Specify the voxel space size."),
       RealControl("Max Distance", 65, 0.01, 0, 10000, 0.01, "Specify the maximum distance value."),
       // A volume needs two samples per axis.
       WholeControl("X - Dimension", 90, 50, kMinVolumeSamples, kMaxVolumeSamples,
                    "Specify the number of division along X-axis."),
       WholeControl("Y - Dimension", 115, 50, kMinVolumeSamples, kMaxVolumeSamples,
                    "Specify the number of division along Y-axis."),
       WholeControl("Z - Dimension", 140, 50, kMinVolumeSamples, kMaxVolumeSamples,
                    "RSpecify the number of division along Z-axis.")},
      VoxelizeApplyCallback,
      CloseVoxelizationDialogCallback};
  spec.reset = false;
  return spec;
}

}  // namespace

void ShowSmoothPointCloudsDialog(Fl_Widget*, void*) {
  // A second request only brings the open window forward, keeping its values.
  if (Quorvel::ActivateIfOpen(SmoothPointCloudsDialog.window)) return;
  ShowToolDialog(SmoothPointCloudsDialog, SmoothSpec());
}

void ShowBatchDelaunay2DDialog(Fl_Widget*, void*) {
  // Built on the first call and reused for every later opening.
  static const ToolDialogSpec spec = Delaunay2DSpec();
  ShowToolDialogUnlessScanning(Delaunay2DDialog, spec);
}

void ShowMergeMeshesDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = MergeSpec();
  ShowToolDialogUnlessScanning(MergeMeshesDialog, spec);
}

void ShowVoxelizationDialog(Fl_Widget*, void*) {
  static const ToolDialogSpec spec = VoxelizationSpec();
  ShowToolDialogUnlessScanning(VoxelizationDialog, spec);
}

void SmoothPointCloudsApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = SmoothPointCloudsDialog;
  if (!d.open()) return;
  // Position 0 is the iteration count, 1 the closest-points count and 2 the weight.
  SmoothPointCloudObjects(d.Whole(0), d.Value(1), d.Value(2));
}

void BatchDelaunay2DApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = Delaunay2DDialog;
  if (!d.open()) return;
  // The busy flag is raised for the whole run and lowered after it, also after a caught exception.
  BusyFlags.Generating = 1;
  HookProcessEvents();
  try {
    // Alpha and tolerance come from positions 0 and 1 and run in mode 3, the 2D Delaunay pipeline.
    BatchTriangulate2D(kDelaunay2D, d.Real(0), d.Real(1), 0, 0, 0, 0, 0);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    // A std::exception is printed to standard output and reported, and the dialog stays open.
    ReportProcessingFailure(0);
  }
  BusyFlags.Generating = 0;
}

void MergeMeshesApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = MergeMeshesDialog;
  if (!d.open()) return;
  MergeMeshesApply(d.Value(0), d.Value(1));
}

void VoxelizeApplyCallback(Fl_Widget*, void*) {
  const ToolDialog& d = VoxelizationDialog;
  if (!d.open()) return;
  // The three dimensions at positions 2–4 come first, then voxel space and maximum distance from
  // positions 0 and 1.
  VoxelizeApply(d.Whole(2), d.Whole(3), d.Whole(4), d.Value(0), d.Value(1));
}

void RegisterBatchDialogs() {
  // The batch object commands and the registration dialogs are registered first, then this file's
  // four show commands.
  RegisterBatchObjectCommands();
  RegisterRegistrationDialogs();
  RegisterCommand("ShowSmoothPointCloudsDialog", [] { ShowSmoothPointCloudsDialog(); });
  RegisterCommand("ShowBatchDelaunay2DDialog", [] { ShowBatchDelaunay2DDialog(); });
  RegisterCommand("ShowMergeMeshesDialog", [] { ShowMergeMeshesDialog(); });
  RegisterCommand("ShowVoxelizationDialog", [] { ShowVoxelizationDialog(); });
}
