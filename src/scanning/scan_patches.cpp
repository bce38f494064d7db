/*
 * Keeps a list of scan patches in SceneObjectList and shows them together as the model.
 * AddScanPatch copies the live ScanCloud through a VTK clean filter into entry [SceneObjectCount].
 * RegisterLastPatches aligns the newest entry to the one before it. MergeScanPatches appends all
 * entries and rebuilds MeshRecord from the result. SceneObjectCount is the shared cursor, and
 * StoreScanPatchInList advances it only after a patch was stored. Every rebuild goes through
 * SizeModel, which frees and reallocates the model arrays, so any pointer into the old arrays is
 * invalid afterwards.
 */
#include "scanning/scan_patches.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

#include <vtkCleanPolyData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/poly_data_bridge.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"
#include "reconstruction/mesh_registration.h"
#include "scanning/live_scan.h"
#include "scanning/rt_capture.h"
#include "scanning/state.h"

const char* const kTooManyPatchesText =
    "You have scanned too many patches. You are exceeding the limit.";

namespace {

// The model's arrays freed and made anew, zeroed, for `vertices` points and
// `triangles` triangles, with colours (0, 0, 0, 1) (none for no point); the
// counts set.
void SizeModel(int32_t vertices, int32_t triangles) {
  // The counts are set before AllocateMeshArrays, which takes no sizes of its own.
  FreeMeshArrays();
  FreeColors();
  MeshRecord.VertexCount = vertices;
  MeshRecord.TriangleCount = triangles;
  AllocateMeshArrays();
  if (vertices > 0) {
    MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(vertices, ColorRGBA(0, 0, 0, 1));
    CheckAllocationOrExit2(MeshRecord.Colors);
  }
  // Both adjacency tables are marked stale because the arrays under them were replaced.
  MeshRecord.VertexAdjacencyStale = 1;
  MeshRecord.TriangleAdjacencyStale = 1;
}

void EmptyModel() {
  // The model counts as unloaded while its arrays are emptied and the empty buffers uploaded.
  ModelLoaded = 0;
  SizeModel(0, 0);
  HookUploadBuffers(kBufferMesh | kBufferColors);
}

}  // namespace

bool AddScanPatch() {
  // The new patch goes to index SceneObjectCount, but the count itself is raised by the caller,
  // not here.
  const int32_t i = SceneObjectCount;
  if (!SceneObjectList || i < 0 || i >= SceneObjectSlots) return false;
  const ScanCloudState& s = ScanCloud;
  try {
    vtkSmartPointer<vtkPolyData> scan;
    if (!PolyDataFromMesh(s.ScanColors, scan, s.ScanPoints, s.ScanTriangles, s.ScanVertexCount,
                          s.ScanTriangleCount))
      return false;
    vtkSmartPointer<vtkCleanPolyData> clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(scan);
    // A tolerance of 0 merges only points with exactly equal coordinates.
    clean->SetTolerance(0.0);
    clean->ConvertPolysToLinesOn();
    clean->ConvertStripsToPolysOn();
    clean->PointMergingOn();
    clean->Update();
    // The cleaned scan is data of its own, so that registration can move it.
    vtkSmartPointer<vtkPolyData> patch = clean->GetOutput();
    ShowSceneObjectMesh(SceneObjectList[i], patch);
    return true;
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    ReportProcessingFailure(0);
    return false;
  }
}

void RegisterLastPatches() {
  const int32_t n = SceneObjectCount;
  // At least two stored patches are needed, and n above the slot count would index past the list.
  if (!SceneObjectList || n < 2 || n > SceneObjectSlots) return;
  if (OptimizedAlign) {
    SceneObject& newest = SceneObjectList[n - 1];
    vtkSmartPointer<vtkPolyData> registered =
        RegisterMeshesIcp(200, 200, newest.Normals->GetOutput(),
                          SceneObjectList[n - 2].Normals->GetOutput(), 0.0001);
    // A failed closest-point step skips the curvature passes as well.
    if (!registered) return;
    ShowSceneObjectMesh(newest, registered);
  }
  RegisterLastObjectByCurvature(int(PatchIterations), PatchRadius, 0.5, 0.0001, 0.8);
}

bool MergeScanPatches() {
  vtkSmartPointer<vtkPolyData> joined = AppendSceneObjects(SceneObjectCount);
  // With 2 triangles or fewer the model is left untouched and false is returned.
  if (!joined || joined->GetNumberOfPolys() <= 2) return false;
  const vtkIdType v = joined->GetNumberOfPoints(), t = joined->GetNumberOfPolys();
  // MeshRecord holds int32_t counts, so larger VTK counts are refused before any array is touched.
  if (v > INT32_MAX || t > INT32_MAX) return false;
  ModelLoaded = 0;
  SizeModel(int32_t(v), int32_t(t));
  const int32_t written =
      MeshFromPolyData(joined, MeshRecord.Colors, MeshRecord.Positions, MeshRecord.Triangles);
  // The count MeshFromPolyData reports becomes the triangle count, and a negative result counts as
  // 0.
  MeshRecord.TriangleCount = written > 0 ? written : 0;
  MeshRecord.BaseTriangleCount = MeshRecord.TriangleCount;
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  HookUploadBuffers(kBufferMesh | kBufferColors);
  ModelLoaded = 1;
  return true;
}

void StoreScanPatchInList() {
  if (!SceneObjectList) return;
  // Only entries of the list are ever written.
  if (SceneObjectCount >= SceneObjectSlots) {
    platform::ShowWarning("Warning", kTooManyPatchesText);
    return;
  }
  if (!AddScanPatch()) return;
  // The count rises only after success, so a failed AddScanPatch leaves the next try writing the
  // same entry.
  ++SceneObjectCount;
  if (AlignPatchesOn && SceneObjectCount > 1) RegisterLastPatches();
  // The result is ignored: with too few triangles the model simply keeps what it showed before.
  MergeScanPatches();
}

void StartScanPatches() {
  NewSceneObjectList(kScanPatchSlots);
  SceneObjectCount = 0;
  MultiPatchMode = 1;
}

void StopScanPatches() {
  ModelLoaded = 0;
  ResetColors();
  FreeSceneObjectList();
  SceneObjectCount = 0;
  // Negative sizes count as 0. With the start values of 40000 x 40000, n is 1.6e9 and 3n exceeds
  // INT32_MAX, so the model is sized empty; with 640 x 480, n is 307200 and 921600 triangles are
  // allocated.
  int64_t n = int64_t(std::max(PhaseMapSet.Width, 0)) * std::max(PhaseMapSet.Height, 0);
  // Sizes no maps were made for (the start values) do not fit the counts.
  if (3 * n > INT32_MAX) n = 0;
  // The live scan writes up to three triangles' worth of indices per grid
  // point; none is drawn until it has written them.
  SizeModel(int32_t(n), int32_t(3 * n));
  MeshRecord.TriangleCount = MeshRecord.BaseTriangleCount = 0;
  AdoptLiveModelArrays(n, n);
  HookDeleteMeshBuffers();
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
  ModelLoaded = 1;
  MultiPatchMode = 0;
  AlignPatchesOn = 0;
}

void RemoveLastPatch() {
  // Only the count drops; the next AddScanPatch writes into the same entry again.
  if (SceneObjectCount <= 0) return;
  --SceneObjectCount;
  // With no patch left the model is emptied instead of merged, because MergeScanPatches keeps the
  // old model when the append holds 2 triangles or fewer.
  if (SceneObjectCount == 0)
    EmptyModel();
  else
    MergeScanPatches();
}
