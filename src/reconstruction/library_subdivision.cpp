/*
 * Runs one level of subdivision on the current mesh, and the unused-point removal, and registers
 * both as menu commands. A subdivision callback runs SubdivideMesh inside RunLibraryCommand,
 * refused while scanning. SubdivideMesh cleans the mesh, either first or, when UsedPointsPolyData
 * builds the cleaned input straight from the model's arrays, only once the outcome is known. It
 * then calls SubdividePolyData, which picks the filter and runs it through a ProgressRelay, and
 * replaces the model with the refinement. RemoveUnusedPoints tries a compaction of the model's
 * arrays before falling back to the library's clean pass.
 */
#include "reconstruction/library_subdivision.h"

#include <vtkButterflySubdivisionFilter.h>
#include <vtkCleanPolyData.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkLoopSubdivisionFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <cstdio>
#include <exception>

#include "model/busy_flags.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_replacement.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "reconstruction/Mesh_Subdivisions/mesh_edges.h"
#include "reconstruction/Mesh_Subdivisions/vtk_catmull_clark_filter.h"
#include "reconstruction/Mesh_Subdivisions/vtk_sq3_subdivision_filter.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/model_reduction.h"

namespace {

// Feeds a data object to one filter, updates it with progress, and returns a shallow copy of its
// output that stays valid after the filter is destroyed.
vtkSmartPointer<vtkPolyData> Run(vtkAlgorithm* filter, vtkPolyData* input, ProgressRelay& progress) {
  filter->SetInputDataObject(input);
  progress.Prepare(filter);
  progress.Update(filter);
  auto result = vtkSmartPointer<vtkPolyData>::New();
  result->ShallowCopy(filter->GetOutputDataObject(0));
  return result;
}

template <typename Filter>
vtkSmartPointer<vtkPolyData> RunOneLevel(vtkPolyData* input, ProgressRelay& progress) {
  vtkNew<Filter> filter;
  filter->SetNumberOfSubdivisions(1);
  return Run(filter, input, progress);
}

void RunSubdivisionCommand(int mode) {
  RunLibraryCommand(BusyFlags.Subdividing, true, [mode] { SubdivideMesh(mode); });
}

// This is declared here and defined at the end of the file in the same unnamed namespace, so that
// SubdivideMesh can call it.
void RemoveUnusedPoints(bool normals_current);

}  // namespace

vtkSmartPointer<vtkPolyData> SubdividePolyData(int mode, vtkPolyData* input) {
  ProgressRelay progress;
  switch (mode) {
    case kLinearSubdivision:
      return RunOneLevel<vtkLinearSubdivisionFilter>(input, progress);
    case kLoopSubdivision:
      // The null return keeps a vertex of more than 255 neighbours away from the filter's fixed
      // stencil buffer.
      if (MorePointNeighborsThan(input, kLibraryStencilNeighbors)) return nullptr;
      return RunOneLevel<vtkLoopSubdivisionFilter>(input, progress);
    case kButterflySubdivision:
      if (MorePointNeighborsThan(input, kLibraryStencilNeighbors)) return nullptr;
      return RunOneLevel<vtkButterflySubdivisionFilter>(input, progress);
    case kSqrt3Subdivision:
      return RunOneLevel<vtkSQ3SubdivisionFilter>(input, progress);
    case kCatmullClarkSubdivision: {
      vtkNew<vtkCatmullClarkFilter> catmull_clark;
      catmull_clark->SetNumberOfSubdivisions(1);
      catmull_clark->SetInputData(input);
      // Both filters are prepared, but only the triangle filter is updated. Its update pulls the
      // Catmull-Clark filter through the pipeline, and that filter's output is released once read.
      progress.Prepare(catmull_clark);
      vtkNew<vtkTriangleFilter> triangles;
      triangles->SetInputConnection(catmull_clark->GetOutputPort());
      progress.Prepare(triangles);
      progress.Update(triangles);
      auto result = vtkSmartPointer<vtkPolyData>::New();
      result->ShallowCopy(triangles->GetOutput());
      SetUniformColors(result, 0.6f, 0.6f, 0.6f);
      return result;
    }
    default:
      // An unknown mode gives null.
      return nullptr;
  }
}

void SubdivideMesh(int mode) {
  const MeshRecordState& m = MeshRecord;
  if (!m.Positions || !m.Triangles || m.VertexCount < 2 || m.TriangleCount < 1) return;
  // The clean pass only drops and renumbers points for most meshes: then the
  // filter reads the cleaned mesh built straight from the model's arrays, and
  // the model is cleaned only when it stays.
  vtkSmartPointer<vtkPolyData> input =
      m.VertexCount >= 3 ? UsedPointsPolyData() : vtkSmartPointer<vtkPolyData>();
  const bool cleaned_later = input != nullptr;
  if (!cleaned_later) {
    // normals_current is true because the refinement replaces the normals anyway.
    RemoveUnusedPoints(true);
    input = ModelPolyData();
    if (!input) return;
  }
  const bool had_colors = MeshRecord.Colors != nullptr;
  ProgressBegin();
  vtkSmartPointer<vtkPolyData> result;
  try {
    result = SubdividePolyData(mode, input);
  } catch (...) {
    // The cleaned model stays, as when the cleaning came first.
    if (cleaned_later) RemoveUnusedPoints(true);
    throw;
  }
  ProgressEnd();
  // Drops this reference to the input before the model takes the result's arrays.
  input = nullptr;
  // The refinement is dropped once it is the model: its points and triangles
  // become the model's arrays as they are.
  ModelReplacement how;
  how.colors_from_result = had_colors;
  how.take_result_arrays = true;
  if (!ReplaceModelWithPolyData(result, how)) {
    // The cleaned model stays: its normals as the cleaning alone leaves them.
    if (cleaned_later) {
      // The deferred cleaning runs with normals_current false, since no refinement will replace
      // the normals.
      RemoveUnusedPoints(false);
    } else {
      // The earlier cleaning trusted the old normals for a refinement that did not come, so the
      // normals are computed and the vertex-normal buffer is uploaded.
      ComputeFaceAndVertexNormals();
      HookUploadBuffers(kBufferVertexNormals);
    }
    platform::ShowError("Error", kSubdivisionFailedText);
  }
}

void LinearSubdivisionCallback() { RunSubdivisionCommand(kLinearSubdivision); }
void LoopSubdivisionCallback() { RunSubdivisionCommand(kLoopSubdivision); }
void ButterflySubdivisionCallback() { RunSubdivisionCommand(kButterflySubdivision); }
void Sqrt3SubdivisionCallback() { RunSubdivisionCommand(kSqrt3Subdivision); }
void CatmullClarkSubdivisionCallback() { RunSubdivisionCommand(kCatmullClarkSubdivision); }

// Runs outside RunLibraryCommand, with no busy flag and no refusal while scanning.
// RemoveUnusedPoints catches its own library failures.
void RemoveUnusedPointsCallback() { RemoveUnusedPoints(false); }

namespace {

// The cleaning; with normals_current the model's normals are trusted as
// current where the cleaning is done on the model's own arrays (the
// subdivision replaces them anyway).
void RemoveUnusedPoints(bool normals_current) {
  const MeshRecordState& m = MeshRecord;
  // With fewer than 3 vertices or no triangle, nothing is cleaned and RemovedVertexCount is left
  // as it was.
  if (!m.Positions || !m.Triangles || m.VertexCount < 3 || m.TriangleCount < 1) return;
  // RemovedVertexCount starts as the count before and ends as that count minus the count after,
  // read through m, a reference to MeshRecord. For example, 1000 vertices cleaned to 960 give 40.
  RemovedVertexCount = m.VertexCount;
  try {
    // The compaction of the model's own arrays comes first. Only when it returns false does the
    // library's clean pass run on poly data built with the vertex arrays.
    if (CompactModelUsedPoints(normals_current)) {
      RemovedVertexCount -= m.VertexCount;
      return;
    }
    vtkSmartPointer<vtkPolyData> input = ModelPolyDataWithVertexArrays();
    if (!input) return;
    vtkSmartPointer<vtkCleanPolyData> clean = MakeCleanPass(nullptr, input);
    ProgressBegin();
    ProgressRelay progress;
    progress.Prepare(clean);
    progress.Update(clean);
    ProgressEnd();
    // The cleaned output becomes the model.
    StoreReducedModel(clean->GetOutput());
  } catch (const std::exception& e) {
    // Library failures are printed and reported here, not rethrown, so the subtraction below still
    // runs.
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ProgressEnd();
    ReportProcessingFailure(0);
  }
  RemovedVertexCount -= m.VertexCount;
}

}  // namespace

void RegisterLibrarySubdivisionCommands() {
  // Registers each callback under its own function's name.
  RegisterCommand("LinearSubdivisionCallback", LinearSubdivisionCallback);
  RegisterCommand("LoopSubdivisionCallback", LoopSubdivisionCallback);
  RegisterCommand("ButterflySubdivisionCallback", ButterflySubdivisionCallback);
  RegisterCommand("Sqrt3SubdivisionCallback", Sqrt3SubdivisionCallback);
  RegisterCommand("CatmullClarkSubdivisionCallback", CatmullClarkSubdivisionCallback);
  RegisterCommand("RemoveUnusedPointsCallback", RemoveUnusedPointsCallback);
}
