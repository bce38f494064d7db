#include "scanning/live_scan.h"

#include <cstring>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "platform/dialogs.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_cloud_update.h"
#include "scanning/scan_grid.h"
#include "scanning/scan_mesh_filter.h"
#include "scanning/state.h"

int MeshFilterOn = 0;
int MultiPatchMode = 0;

namespace {

constexpr const char* kVerticalFringesQuestion =
    "Are you using Vertical Fringe Strips? (Yes = Vertical) - (No = Horizontal) ";

// The model arrays the scanner made, and how many elements each holds.
struct LiveModelArrays {
  const Vec3f* positions = nullptr;
  const ColorRGBA* colors = nullptr;
  const Triangle* triangles = nullptr;
  const Vec3f* face_normals = nullptr;
  const Vec3f* vertex_normals = nullptr;
  int64_t points = 0;   // positions and vertex normals
  int64_t colours = 0;  // colors
} live;

bool PositionsFit(int64_t n) {
  return MeshRecord.Positions && MeshRecord.Positions == live.positions && n <= live.points;
}
bool ColorsFit(int64_t n) {
  return MeshRecord.Colors && MeshRecord.Colors == live.colors && n <= live.colours;
}
bool TrianglesFit(int64_t n) {
  return MeshRecord.Triangles && MeshRecord.Triangles == live.triangles && n <= 3 * live.points;
}
// Every array the per-frame normals and upload touch is the scanner's.
bool MeshArraysAreLive() {
  return PositionsFit(MeshRecord.VertexCount) && TrianglesFit(MeshRecord.TriangleCount) &&
         MeshRecord.FaceNormals == live.face_normals &&
         MeshRecord.VertexNormals == live.vertex_normals &&
         (!MeshRecord.Colors || ColorsFit(MeshRecord.VertexCount));
}

// n zeroed elements, or the scanner's report and the shut-down.
template <class T>
T* ZeroedOrExit(int64_t n) {
  T* p = ModelAllocateZeroed<T>(n);
  if (!p) ExitScanBufferOutOfMemory();
  return p;
}

void StartRendering(bool with_reference) {
  const PhaseMapSetState& maps = PhaseMapSet;
  if (maps.ObjectPhase.empty()) return;
  if (with_reference && (maps.ReferencePhase.empty() || maps.ObjectLowModulationMask.empty() ||
                         maps.UnwrapStateMap.empty()))
    return;
  // Reference maps left from an earlier set of another size cannot be read
  // with the object maps.
  if (with_reference && maps.ReferencePhase.size() != maps.ObjectPhase.size()) {
    platform::ShowError("Error",
                        "Ops! the reference phase does not match the object phase size. Please "
                        "process the set again.");
    return;
  }
  // The reset sets the conversion model back to model 2; the scan converts
  // with the model the module's choice shows.
  const ConversionModelFlags chosen = ConversionModel;
  ResetSystem(true);
  ConversionModel = chosen;
  const int64_t n = int64_t(maps.Width) * maps.Height;
  const ColorRGBA grey(0.6f, 0.6f, 0.6f, 1.0f);
  MeshRecord.Positions = ZeroedOrExit<Vec3f>(n);
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(n, grey);
  if (!MeshRecord.Colors) ExitScanBufferOutOfMemory();
  AllocateScanCloud(n, true);
  AdoptLiveModelArrays(n, n);
  HookUploadBuffers(kBufferColors);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
  RecreateIndexGrid(maps.Height, maps.Width);
  if (!with_reference)
    VerticalFringes = platform::AskYesNo("Warning", kVerticalFringesQuestion) ? 1 : 0;
  ModelLoaded = 1;
  ScanRenderingOn = 1;
  ScanPointDisplay = 1;
  ScanPointUpdate = 1;
  VirtualScanActive = 0;
  ReferenceFreeMode = with_reference ? 0 : 1;
  ReferenceMode = with_reference ? 1 : 0;
  SetWindowTitle(" - Untitled.pts");
  if (ScanModuleHooks().show_scanner_state) ScanModuleHooks().show_scanner_state();
}

}  // namespace

void StartRenderingCallback() { StartRendering(false); }
void StartRenderingWithReferenceCallback() { StartRendering(true); }

void AdoptLiveModelArrays(int64_t points, int64_t colours) {
  live.positions = MeshRecord.Positions;
  live.colors = MeshRecord.Colors;
  live.triangles = MeshRecord.Triangles;
  live.face_normals = MeshRecord.FaceNormals;
  live.vertex_normals = MeshRecord.VertexNormals;
  live.points = points;
  live.colours = MeshRecord.Colors ? colours : 0;
}

void AllocateScanBuffers(int w, int h) {
  if (!MeshRecord.Positions || MeshRecord.VertexCount <= 2 || PhaseMapSet.UnwrapStateMap.empty())
    return;
  // The colours stay (the clear keeps them), and so does what they hold.
  const int64_t colours = MeshRecord.Colors == live.colors ? live.colours : 0;
  ClearMesh();
  const int64_t n = int64_t(w < 0 ? 0 : w) * (h < 0 ? 0 : h);
  MeshRecord.Positions = ZeroedOrExit<Vec3f>(n);
  MeshRecord.VertexNormals = ZeroedOrExit<Vec3f>(n);
  MeshRecord.FaceNormals = ZeroedOrExit<Vec3f>(3 * n);
  MeshRecord.Triangles = ZeroedOrExit<Triangle>(3 * n);
  AdoptLiveModelArrays(n, colours);
  // The next upload makes buffers of the live sizes.
  HookDeleteMeshBuffers();
  ScanningActive = 1;
  ModelLoaded = 1;
  ScanPointDisplay = 0;
}

void CopyScanPointsToModel() {
  const int32_t n = ScanCloud.ScanVertexCount;
  if (n <= 2 || !ScanCloud.ScanPoints || !PositionsFit(n)) return;
  MeshRecord.VertexCount = n;
  std::memcpy(MeshRecord.Positions, ScanCloud.ScanPoints, sizeof(Vec3f) * size_t(n));
}

void CopyScanColorsToModel() {
  const int32_t n = ScanCloud.ScanVertexCount;
  if (n <= 2 || !ScanCloud.ScanColors || !ColorsFit(n)) return;
  std::memcpy(MeshRecord.Colors, ScanCloud.ScanColors, sizeof(ColorRGBA) * size_t(n));
}

void CopyScanTrianglesToModel() {
  // A frame without triangles shows none: the last frame's triangles name
  // vertices of another numbering.
  const int32_t n = ScanCloud.ScanTriangleCount;
  if (n < 0 || !ScanCloud.ScanTriangles || !TrianglesFit(n)) return;
  MeshRecord.TriangleCount = n;
  std::memcpy(MeshRecord.Triangles, ScanCloud.ScanTriangles, sizeof(Triangle) * size_t(n));
}

void UploadScanMesh() {
  if (MeshRecord.TriangleCount <= 0 || !MeshRecord.Triangles) return;
  // Written in place for the counts of this frame: only into the live arrays.
  if (!MeshArraysAreLive()) return;
  // Fresh every frame: the sums of earlier frames must not stay in them.
  ComputeRawFaceAndNelsonMaxVertexNormals();
  HookUploadBuffers(kBufferPositions | kBufferVertexNormals | kBufferIndices | kBufferColors);
}

void RunLiveMeshCycle() {
  ScanCloud.ScanTriangleCount = TriangulateScanStaging(TriangleAngleThreshold);
  if (MeshFilterOn) {
    FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine,
                            ScanCloud.ScanColors);
    // The filter sets the colours' alpha and keeps the points, which the
    // idle step has copied already.
    CopyScanColorsToModel();
  }
  CopyScanTrianglesToModel();
  UploadScanMesh();
}

bool RealTimeScannerIdleStep() {
  if (!IdleScanUpdate) return false;
  ScanCloud.ScanVertexCount = UpdateScanCloud();
  CopyScanColorsToModel();
  CopyScanPointsToModel();
  if (ScanningActive && ScanPointUpdate) RunLiveMeshCycle();
  return true;
}

void TriangulationOnCallback() {
  if (MultiPatchMode || !MeshRecord.Positions || MeshRecord.VertexCount <= 2 ||
      PhaseMapSet.UnwrapStateMap.empty())
    return;
  AllocateScanBuffers(PhaseMapSet.Width, PhaseMapSet.Height);
  CopyScanPointsToModel();
}
