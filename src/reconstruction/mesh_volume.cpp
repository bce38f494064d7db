/*
 * Rebuilds the current model as a new surface through one of two volume pipelines. The merge
 * samples a distance field around the cleaned mesh, contours it at the sampling ratio and keeps
 * the largest connected piece. The voxelization samples a voxel grid, extracts its surface with
 * marching cubes and triangulates it. Both start with CleanInput and run every stage through Run,
 * so an error the library only printed becomes an exception. The two Apply functions go through
 * ApplyVolumeCommand, which holds a busy flag while it converts the model to poly data, runs the
 * worker and puts the result in place of the model.
 */
#include "reconstruction/mesh_volume.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>

#include <vtkCleanPolyData.h>
#include <vtkContourFilter.h>
#include <vtkGeometryFilter.h>
#include <vtkImageData.h>
#include <vtkImplicitModeller.h>
#include <vtkMarchingCubes.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangleFilter.h>
#include <vtkVoxelModeller.h>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "reconstruction/vtk_error_guard.h"

namespace {

// Rounds half away from zero: 2.5 gives 3, -2.5 gives -3, 2.4 gives 2.
int RoundedCount(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

// Every sample count used below passes through here, so a grid axis never goes outside
// kMinVolumeSamples .. kMaxVolumeSamples.
int ClampSamples(int v) { return std::clamp(v, kMinVolumeSamples, kMaxVolumeSamples); }

void ReportCaught(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  // Printed before the failure report so the message is flushed to stdout first.
  ReportProcessingFailure(0);
}

// Each stage is updated before the next is built; the guard turns an error
// the library only printed into the caught failure.
template <typename Filter>
void Run(Filter* filter, VtkErrorGuard& guard) {
  guard.Watch(filter);
  // Lets the library free this stage's output once the next stage has consumed it.
  filter->ReleaseDataFlagOn();
  filter->Update();
  guard.Check();
}

// The first stage of both volumes: the input cleaned at tolerance 0.
vtkSmartPointer<vtkCleanPolyData> CleanInput(vtkPolyData* input, VtkErrorGuard& guard) {
  auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
  clean->SetInputData(input);
  clean->SetTolerance(0.0);
  Run(clean.GetPointer(), guard);
  return clean;
}

// Runs a worker on the model and puts its result in place of the model.
template <typename Worker>
void ApplyVolumeCommand(int BusyFlagSet::*flag, const char* failed_text, Worker worker) {
  // A model with fewer than 2 vertices or no triangle returns here without setting the busy flag.
  if (!MeshRecord.Positions || !MeshRecord.Triangles || MeshRecord.VertexCount < 2 ||
      MeshRecord.TriangleCount < 1)
    return;
  // Set before HookProcessEvents so that the events it processes see the command as busy.
  BusyFlags.*flag = 1;
  HookProcessEvents();
  try {
    vtkSmartPointer<vtkPolyData> input;
    if (PolyDataFromMesh(nullptr, input, MeshRecord.Positions, MeshRecord.Triangles,
                         MeshRecord.VertexCount, MeshRecord.TriangleCount)) {
      vtkNew<vtkPolyData> result;
      if (worker(result.GetPointer(), input)) {
        // A result without a triangle (a single point, an empty surface)
        // keeps the model.
        if (!ReplaceModelWithPolyData(result)) {
          // The error box and ProgressEnd appear only when the worker succeeded but the model
          // could not be replaced.
          platform::ShowError("Error", failed_text);
          ProgressEnd();
        }
      }
    }
  } catch (const std::exception& e) {
    ReportCaught(e);
  }
  // Reached after success, after a worker failure and after a caught std::exception, so the flag
  // is cleared on each of these paths.
  BusyFlags.*flag = 0;
}

}  // namespace

// Pads each axis by two ratios on both sides and samples it about once per ratio. For x in 0 .. 10
// with ratio 0.5 the grown range is -1 .. 11 and the count is 12 / 0.5 = 24, then clamped.
void MergeSampleGrid(const double bounds[6], double ratio, double grown[6], int dims[3]) {
  for (int a = 0; a < 3; ++a) {
    grown[2 * a] = bounds[2 * a] - 2.0 * ratio;
    grown[2 * a + 1] = bounds[2 * a + 1] + 2.0 * ratio;
    dims[a] = ClampSamples(RoundedCount(std::fabs(grown[2 * a + 1] - grown[2 * a]) / ratio));
  }
}

bool MergeMeshes(vtkPolyData* out, vtkSmartPointer<vtkPolyData> input, double ratio,
                 double max_distance) {
  try {
    VtkErrorGuard guard;
    vtkSmartPointer<vtkCleanPolyData> clean = CleanInput(input, guard);

    double b[6];
    clean->GetOutput()->GetBounds(b);
    const double length = clean->GetOutput()->GetLength();
    double grown[6];
    int dims[3];
    MergeSampleGrid(b, ratio, grown, dims);

    vtkNew<vtkImplicitModeller> modeller;
    modeller->SetInputConnection(clean->GetOutputPort());
    modeller->SetSampleDimensions(dims);
    modeller->SetModelBounds(grown);
    // The modeller's maximum distance is a fraction of the bounding-box diagonal, so the absolute
    // distance is divided by that length; a zero-length input passes it unchanged.
    modeller->SetMaximumDistance(length > 0 ? max_distance / length : max_distance);
    modeller->SetNumberOfThreads(1);
    modeller->SetProcessModeToPerVoxel();
    // With scaling, bound adjustment and capping off, the grid is exactly the grown bounds from
    // MergeSampleGrid and the distances are unscaled.
    modeller->ScaleToMaximumDistanceOff();
    modeller->AdjustBoundsOff();
    modeller->CappingOff();
    Run(modeller.GetPointer(), guard);

    vtkNew<vtkContourFilter> contour;
    contour->SetInputConnection(modeller->GetOutputPort());
    contour->UseScalarTreeOn();
    // The iso-surface at distance ratio lies that far outside the input, which closes gaps
    // narrower than about twice the ratio.
    contour->SetValue(0, ratio);
    Run(contour.GetPointer(), guard);

    vtkNew<vtkPolyDataConnectivityFilter> largest;
    largest->SetInputConnection(contour->GetOutputPort());
    largest->SetExtractionMode(VTK_EXTRACT_LARGEST_REGION);
    Run(largest.GetPointer(), guard);

    vtkNew<vtkCleanPolyData> tidy;
    tidy->SetInputConnection(largest->GetOutputPort());
    tidy->SetTolerance(0.0);
    // These conversions demote degenerate cells left by the contour (polygons to lines, lines to
    // points) and turn strips into polygons.
    tidy->ConvertPolysToLinesOn();
    tidy->ConvertStripsToPolysOn();
    tidy->ConvertLinesToPointsOn();
    Run(tidy.GetPointer(), guard);

    out->ShallowCopy(tidy->GetOutput());
    return true;
  } catch (const std::exception& e) {
    ReportCaught(e);
    return false;
  }
}

bool VoxelizeMesh(vtkPolyData* out, int x, int y, int z, vtkSmartPointer<vtkPolyData> input,
                  double voxel_space, double max_distance) {
  // There is no handler here; when called from VoxelizeApply, a thrown failure is caught in
  // ApplyVolumeCommand.
  VtkErrorGuard guard;
  vtkSmartPointer<vtkCleanPolyData> clean = CleanInput(input, guard);

  double b[6];
  clean->GetOutput()->GetBounds(b);
  for (int a = 0; a < 3; ++a) {
    const double side = b[2 * a + 1] - b[2 * a];
    // Widens each axis by 10% of its extent on both sides; an axis of zero extent stays flat.
    b[2 * a] -= 0.1 * side;
    b[2 * a + 1] += 0.1 * side;
  }
  vtkNew<vtkVoxelModeller> voxels;
  voxels->SetInputConnection(clean->GetOutputPort());
  voxels->SetSampleDimensions(ClampSamples(x), ClampSamples(y), ClampSamples(z));
  voxels->SetModelBounds(b);
  voxels->SetScalarTypeToFloat();
  voxels->SetMaximumDistance(max_distance);
  Run(voxels.GetPointer(), guard);

  vtkNew<vtkMarchingCubes> cubes;
  cubes->SetInputConnection(voxels->GetOutputPort());
  // voxel_space is the iso value at which the voxel scalars are contoured.
  cubes->SetValue(0, voxel_space);
  Run(cubes.GetPointer(), guard);

  vtkNew<vtkGeometryFilter> geometry;
  geometry->SetInputConnection(cubes->GetOutputPort());
  Run(geometry.GetPointer(), guard);

  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(geometry->GetOutputPort());
  // The geometry filter's output is converted to triangles here.
  Run(triangles.GetPointer(), guard);

  out->ShallowCopy(triangles->GetOutput());
  return true;
}

void MergeMeshesApply(double ratio, double max_distance) {
  ApplyVolumeCommand(&BusyFlagSet::Merging, kMergeFailedText,
                     [&](vtkPolyData* out, vtkSmartPointer<vtkPolyData> input) {
                       return MergeMeshes(out, input, ratio, max_distance);
                     });
}

void VoxelizeApply(int x, int y, int z, double voxel_space, double max_distance) {
  ApplyVolumeCommand(&BusyFlagSet::Voxelizing, kVoxelizeFailedText,
                     [&](vtkPolyData* out, vtkSmartPointer<vtkPolyData> input) {
                       return VoxelizeMesh(out, x, y, z, input, voxel_space, max_distance);
                     });
}
