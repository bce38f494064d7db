/*
 * Runs the life cycle of the model and the program. ResetSystem clears the model's own flags and
 * arrays in a fixed sequence, and after each piece it runs the steps that other subsystems
 * registered for that slot. ClearMesh, NewProject and ShutDownApplication either wrap that reset
 * or do a lighter release, each with its own registered list. The registry is a function-local
 * static, so it exists on first use whatever the order of static initialisation.
 * CreateInternalBackup copies the merged model into backup arrays, and RevertToBackup copies them
 * back and rebuilds the normals, bounds and buffers.
 */
#include "model/model_lifecycle.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "model/duplicate_vertices.h"
#include "model/geometry.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/scene_objects.h"
#include "platform/dialogs.h"

int ScanningActive = 0;
std::string CurrentWindowTitle = MainWindowTitle;

namespace {

// A reset step. The name is the key for replacing it, and the slot is the ResetSlot value held as
// an int so it can be compared and sorted.
struct NamedStep {
  std::string name;
  int slot;
  std::function<void(bool)> step;
};

struct Registry {
  std::vector<NamedStep> reset;
  std::vector<std::pair<std::string, std::function<void()>>> clear;
  std::vector<std::pair<std::string, std::function<void()>>> shutdown;
  std::vector<std::pair<std::string, std::function<void()>>> new_project;
  std::function<void()> settings_writer;
};

Registry& R() {
  static Registry r;
  return r;
}

// A known name replaces its step in place and keeps its first position in the run order. A new
// name is appended to the end.
void Upsert(std::vector<std::pair<std::string, std::function<void()>>>& list,
            const std::string& name, std::function<void()> step) {
  for (auto& e : list)
    if (e.first == name) {
      e.second = std::move(step);
      return;
    }
  list.emplace_back(name, std::move(step));
}

// Runs the slot's steps in registration order. A slot with no steps does nothing.
void RunRegistered(ResetSlot slot, bool full) {
  for (auto& s : R().reset)
    if (s.slot == static_cast<int>(slot)) s.step(full);
}

// The model's own part of the release step.
void ReleaseModel() {
  FreeAdjacencyTables();
  FreeMeshArrays();
  // The counts are zeroed along with the arrays, so that nothing reads a freed array through a
  // nonzero count.
  MeshRecord.VertexCount = 0;
  MeshRecord.TriangleCount = 0;
  MeshRecord.BaseVertexCount = 0;
  MeshRecord.BaseTriangleCount = 0;
  ReleaseAdditionalMemory();
  HookDeleteMeshBuffers();
}

}  // namespace

// Unlike Upsert, a replaced step may move to another slot. It keeps its place in the list, and so
// its registration order within the new slot.
void RegisterResetStep(ResetSlot slot, const std::string& name,
                       std::function<void(bool full)> step) {
  for (auto& s : R().reset)
    if (s.name == name) {
      s.slot = static_cast<int>(slot);
      s.step = std::move(step);
      return;
    }
  R().reset.push_back({name, static_cast<int>(slot), std::move(step)});
}

void RegisterClearMeshStep(const std::string& name, std::function<void()> step) {
  Upsert(R().clear, name, std::move(step));
}

void RegisterShutdownStep(const std::string& name, std::function<void()> step) {
  Upsert(R().shutdown, name, std::move(step));
}

void RegisterNewProjectStep(const std::string& name, std::function<void()> step) {
  Upsert(R().new_project, name, std::move(step));
}

void SetExitSettingsWriter(std::function<void()> writer) { R().settings_writer = std::move(writer); }

std::vector<std::string> ResetStepOrder() {
  std::vector<NamedStep> steps = R().reset;
  // The sort is stable, so steps in the same slot stay in registration order, as RunRegistered
  // runs them. For example, A in slot 8, B in slot 2 and C in slot 8 give B, A, C. View steps are
  // listed even though a partial reset skips them.
  std::stable_sort(steps.begin(), steps.end(),
                   [](const NamedStep& a, const NamedStep& b) { return a.slot < b.slot; });
  std::vector<std::string> names;
  for (auto& s : steps) names.push_back(s.name);
  return names;
}

void ResetSystem(bool full) {
  // Each model flag is cleared before its slot's steps run, so those steps already see the cleared
  // state.
  ModelLoaded = 0;
  RunRegistered(ResetSlot::ModelLoaded, full);

  ScanningActive = 0;
  RunRegistered(ResetSlot::Scanner, full);

  RemovingDuplicates = 0;
  RunRegistered(ResetSlot::Duplicates, full);

  RunRegistered(ResetSlot::Simulator, full);
  BorderEdgesReady = 0;
  RunRegistered(ResetSlot::Display, full);
  if (full) RunRegistered(ResetSlot::View, full);

  StatusText = "Running";
  RunRegistered(ResetSlot::Status, full);

  ReleaseModel();
  SceneObjectCount = 0;  // the entries stay allocated until the list is freed
  RunRegistered(ResetSlot::Release, full);
  // The border edges are freed after the Release-slot steps have run.
  ModelFree(MeshRecord.BorderEdgeSegments);
  MeshRecord.BorderEdgeCount = 0;
  FreeColors();
  ColorsShown = 0;
  // The Colors menu tick follows ColorsShown, which was just set to 0.
  HookSetMenuCheck(kColorsMenuPath, false);

  RunRegistered(ResetSlot::Lighting, full);
  RunRegistered(ResetSlot::Shader, full);

  ModelFree(MeshRecord.TexCoords);
  RemovedVertexCount = 0;
  RunRegistered(ResetSlot::Images, full);

  std::printf("System has been reseted. \n");
  std::fflush(stdout);
  RunRegistered(ResetSlot::Finish, full);
  // Asks for one frame at the end, after every slot has run.
  HookRedraw();
}

// Lighter than ResetSystem: it releases the arrays and texture coordinates and runs the clear
// steps, but leaves flags such as ModelLoaded and ScanningActive untouched.
void ClearMesh() {
  ReleaseModel();
  ModelFree(MeshRecord.TexCoords);
  for (auto& s : R().clear) s.second();
}

void NewProject() {
  ModelLoaded = 0;
  // The new-project steps run before the full reset, while the old state is still there. The title
  // then becomes MainWindowTitle plus a space.
  for (auto& s : R().new_project) s.second();
  ResetSystem(true);
  SetWindowTitle(" ");
}

void SetWindowTitle(const std::string& text) {
  // CurrentWindowTitle is updated even when no hook is installed.
  CurrentWindowTitle = std::string(MainWindowTitle) + text;
  if (Hooks().apply_window_title) Hooks().apply_window_title(CurrentWindowTitle);
}

void ShutDownApplication(int exit_code) {
  StatusText = "Closing...";
  ResetSystem(true);
  for (auto& s : R().shutdown) s.second();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(exit_code);
}

void ExitApplicationCallback() {
  // The settings are written before ResetSystem clears the state they might read.
  if (R().settings_writer) R().settings_writer();
  ShutDownApplication(0);
}

void CreateInternalBackup() {
  // An empty model, or one without positions, leaves any earlier backup as it was.
  if (MeshRecord.VertexCount <= 0 || !MeshRecord.Positions) return;
  // Merge first, so that the backup is sized for what it keeps.
  RemoveDuplicateVertices();
  // If a backup array stays null, its count becomes 0 below, and RevertToBackup then refuses with
  // kNoBackupText.
  AllocateBackupArrays();
  const int32_t nv = MeshRecord.VertexCount;
  const int32_t nt = MeshRecord.TriangleCount;
  if (MeshRecord.BackupPositions) {
    CopyPoints(nv, MeshRecord.Positions, MeshRecord.BackupPositions);
    MeshRecord.BackupVertexCount = nv;
  } else {
    MeshRecord.BackupVertexCount = 0;
  }
  if (MeshRecord.BackupTriangles && MeshRecord.Triangles) {
    CopyTriangles(nt, MeshRecord.Triangles, MeshRecord.BackupTriangles);
    MeshRecord.BackupTriangleCount = nt;
  } else {
    MeshRecord.BackupTriangleCount = 0;
  }
  // No colour count is stored; the revert copies as many colours as there are backed-up vertices.
  if (MeshRecord.Colors && MeshRecord.BackupColors)
    std::memcpy(MeshRecord.BackupColors, MeshRecord.Colors, sizeof(ColorRGBA) * size_t(nv));
  // The base counts become the backed-up sizes.
  if (nv > 0) MeshRecord.BaseVertexCount = nv;
  if (nt > 0) MeshRecord.BaseTriangleCount = nt;
}

void RevertToBackup() {
  if (ScanningActive) {
    platform::ShowWarning("Warning", kStopScanningFirstText);
    return;
  }
  // With fewer than two vertices it returns without a warning.
  if (MeshRecord.VertexCount < 2) return;
  if (!MeshRecord.BackupPositions || MeshRecord.BackupVertexCount <= 0) {
    platform::ShowWarning("Warning", kNoBackupText);
    return;
  }
  const int32_t nv = MeshRecord.BackupVertexCount;
  // Without backup triangles the model is restored as a point cloud with no triangles.
  const int32_t nt = MeshRecord.BackupTriangles ? MeshRecord.BackupTriangleCount : 0;
  // Whatever was built on the edited model's numbering is stale now.
  FreeAdjacencyTables();
  if (nv != MeshRecord.VertexCount) ResizeMeshVertexArrays(MeshRecord.VertexCount, nv);
  if (nt != MeshRecord.TriangleCount || !MeshRecord.Triangles || !MeshRecord.FaceNormals) {
    // Both are overwritten below (copy and recompute), so fresh arrays do.
    ModelFree(MeshRecord.Triangles);
    ModelFree(MeshRecord.FaceNormals);
    MeshRecord.Triangles = ModelAllocateZeroed<Triangle>(nt);
    CheckAllocationOrExit1(MeshRecord.Triangles);
    MeshRecord.FaceNormals = ModelAllocateZeroed<Vec3f>(nt);
    CheckAllocationOrExit0(MeshRecord.FaceNormals);
    ModelFree(MeshRecord.FaceNormalLines);
  }
  // The counts are set only after the arrays have been sized to them.
  MeshRecord.VertexCount = nv;
  MeshRecord.TriangleCount = nt;
  MeshRecord.BaseVertexCount = nv;
  MeshRecord.BaseTriangleCount = nt;
  CopyPoints(nv, MeshRecord.BackupPositions, MeshRecord.Positions);
  if (nt > 0) CopyTriangles(nt, MeshRecord.BackupTriangles, MeshRecord.Triangles);

  // Face normals come before vertex normals, because UpdateVertexNormals sums the face normals.
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, nt, MeshRecord.Positions, MeshRecord.Triangles);
  UpdateVertexNormals();
  // This upload carries the positions, so PositionUploadCount moves and caches built on the
  // positions notice the revert.
  HookUploadBuffers(kBufferMesh);

  if (MeshRecord.Colors && MeshRecord.BackupColors) {
    std::memcpy(MeshRecord.Colors, MeshRecord.BackupColors, sizeof(ColorRGBA) * size_t(nv));
    HookUploadBuffers(kBufferColors);
  }
}
