/*
 * Turns the running scan into the ordinary model. Both take-overs stop capture after a pause and
 * copy the live MeshRecord positions and colours into temporary buffers. InstallAsModel then
 * resets the system, releases the scanner images, allocates new model arrays and copies the
 * buffers in. FinishModel recomputes bounds and normals and uploads the result. ScanToModel keeps
 * the live triangles, while TriangulateScanToModel rebuilds them from IndexGrid with the angle
 * filter before that release.
 */
#include "scanning/scan_takeover.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "model/vertex_attributes.h"
#include "platform/clock.h"
#include "scanning/fringe_patterns.h"
#include "scanning/live_scan.h"
#include "scanning/phase_maps.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"

int ScanTakeOverPauseMs = 2000;

namespace {

// The pause, then the real-time controls and the camera stopped; their
// failures are printed and the take-over goes on.
void StopCapture() {
  platform::SleepMilliseconds(ScanTakeOverPauseMs);
  try {
    // A failure of either command is only printed, and if the first command throws, the second is
    // not run.
    RunCommand("ResetRtsControls");
    RunCommand("CloseCameraModuleCallback");
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
}

template <class T>
T* CopyOrExit(const T* source, int32_t n, int site) {
  // A failed allocation goes to ExitOutOfMemory with the caller's site number: 0 for positions, 1
  // for triangles and 2 for colours.
  T* copy = ModelAllocateUninitialized<T>(n);
  if (!copy) ExitOutOfMemory(site);
  if (n > 0) std::memcpy(copy, source, sizeof(T) * size_t(n));
  return copy;
}

// The model's colours, or 0.6 grey where it has none.
ColorRGBA* CopyColorsOrExit(int32_t n) {
  // The grey fill gives every vertex a colour, and the model's colours overwrite it when present.
  ColorRGBA* copy = ModelAllocateFilled<ColorRGBA>(n, ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f));
  if (!copy) ExitOutOfMemory(2);
  if (MeshRecord.Colors && n > 0)
    std::memcpy(copy, MeshRecord.Colors, sizeof(ColorRGBA) * size_t(n));
  return copy;
}


// The reset, then the copies as the new model's arrays.
void InstallAsModel(Vec3f* positions, ColorRGBA* colors, int32_t vertex_count, Triangle* triangles,
                    int32_t triangle_count) {
  // SceneObjectCount is saved and put back, so the reset in between does not lose the stored patch
  // count.
  const int32_t scene_objects = SceneObjectCount;
  ResetColors();
  // The reset and the release run before the new arrays are allocated. Anything read from the
  // phase maps or IndexGrid must be done before this call.
  ResetSystem(false);
  ReleaseScannerImages();
  MeshRecord.VertexCount = vertex_count;
  MeshRecord.TriangleCount = triangle_count;
  AllocateMeshArrays();
  AllocateVertexColors();
  if (vertex_count > 0) {
    std::memcpy(MeshRecord.Positions, positions, sizeof(Vec3f) * size_t(vertex_count));
    std::memcpy(MeshRecord.Colors, colors, sizeof(ColorRGBA) * size_t(vertex_count));
  }
  if (triangle_count > 0)
    std::memcpy(MeshRecord.Triangles, triangles, sizeof(Triangle) * size_t(triangle_count));
  SceneObjectCount = scene_objects;
  // The temporary copies belong to this function and are freed once copied into the model.
  ModelFree(positions);
  ModelFree(colors);
  ModelFree(triangles);
}

// Bounds, normals, buffers, title and view of the new model.
void FinishModel() {
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
  // The old mesh buffers are deleted before the new arrays are uploaded.
  HookDeleteMeshBuffers();
  HookUploadBuffers(kBufferMesh | kBufferColors);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
  SetWindowTitle(" - Untitled.stl");
  SetupViewAfterImport(false);
  ModelLoaded = 1;
}

}  // namespace

void ReleaseScannerImages() {
  ReleaseFringeImages();
  ReleasePhaseMaps();
  ReleaseReferencePhaseMaps();
  ReleasePhaseDisplayCopies();
  ReleaseWrappedReferenceCopy();
}

void ScanToModel() {
  const MeshRecordState& m = MeshRecord;
  // It needs more than 2 points and 2 triangles and an existing state map; otherwise nothing
  // happens, and capture is not stopped either.
  if (!ScanCloud.ScanPoints || !m.Positions || !m.Triangles || m.VertexCount <= 2 ||
      m.TriangleCount <= 2 || PhaseMapSet.UnwrapStateMap.empty())
    return;
  StopCapture();
  ScanningActive = 0;
  // The model counts as unloaded until FinishModel sets ModelLoaded again.
  ModelLoaded = 0;
  ColorsShown = 0;
  HookSetMenuCheck(kColorsMenuPath, false);
  const int32_t nv = m.VertexCount, nt = m.TriangleCount;
  Vec3f* positions = CopyOrExit(m.Positions, nv, 0);
  ColorRGBA* colors = CopyColorsOrExit(nv);
  Triangle* triangles = CopyOrExit(m.Triangles, nt, 1);
  InstallAsModel(positions, colors, nv, triangles, nt);
  FinishModel();
}

void TriangulateScanToModel() {
  const MeshRecordState& m = MeshRecord;
  if (!ScanCloud.ScanPoints || !m.Positions || m.VertexCount <= 0 ||
      PhaseMapSet.UnwrapStateMap.empty())
    return;
  StopCapture();
  const int32_t n = m.VertexCount;
  Vec3f* positions = CopyOrExit(m.Positions, n, 0);
  ColorRGBA* colors = CopyColorsOrExit(n);
  // The live points keep the numbers the conversion gave them in IndexGrid.
  const ScanGridSource grid = LiveScanGrid(n, RenderStep);
  // The count before the angle filter is an upper bound for the triangles kept, so it sizes the
  // array.
  const int capacity = CountScanGridTriangles(grid);
  Triangle* triangles = ModelAllocateZeroed<Triangle>(capacity);
  if (!triangles) ExitOutOfMemory(1);
  // Triangles are filtered against the copied positions, which the conversion's numbers index, and
  // only the first k are installed.
  const int k = TriangulateScanGrid(grid, TriangleAngleThreshold, positions, triangles, capacity);
  InstallAsModel(positions, colors, n, triangles, k);
  FinishModel();
}

void OffScanningCallback() { ScanToModel(); }

void TakeOverRunningScan() {
  if (IdleScanUpdate || VirtualScanActive) ScanToModel();
}

void CloseScanModule() {
  // The conversion model goes back to its defaults and the mesh filter is switched off before the
  // hand-over.
  ConversionModel = ConversionModelFlags{};
  MeshFilterOn = 0;
  if (SceneObjectCount > 0)
    ScanToModel();
  else
    TriangulateScanToModel();
  // The camera is closed here even when the take-over returned early without stopping capture.
  RunCommand("CloseCameraModuleCallback");
  // Nothing may convert or draw from the maps once they are gone, even when
  // no scan was taken over.
  IdleScanUpdate = 0;
  ScanRenderingOn = 0;
  ScanPointDisplay = 0;
  ReferenceMode = 0;
  ReferenceFreeMode = 0;
  ReleaseScannerImages();
}
