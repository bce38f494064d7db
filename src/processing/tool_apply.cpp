/*
 * Runs a tool dialog's Apply behind a fixed series of gates: an Apply already running, active
 * scanning and a missing input each stop it before any state changes. Only after those gates does
 * ApplyScope raise the busy flag, and its destructor lowers it on every later return. The
 * file-local apply_running mark is what ToolApplyRunning reports and what makes a nested Apply or
 * a Reset return early.
 */
#include "processing/tool_apply.h"

#include "model/adjacency.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "platform/dialogs.h"

namespace {

bool apply_running = false;

// Sets the busy flag and the running mark for the scope of one Apply.
class ApplyScope {
 public:
  // The flag is a member pointer into the global BusyFlags, so one scope type serves every tool's
  // flag.
  explicit ApplyScope(int BusyFlagSet::*flag) : flag_(flag) {
    apply_running = true;
    BusyFlags.*flag_ = 1;
  }
  ~ApplyScope() {
    BusyFlags.*flag_ = 0;
    apply_running = false;
  }
  ApplyScope(const ApplyScope&) = delete;
  ApplyScope& operator=(const ApplyScope&) = delete;

 private:
  int BusyFlagSet::*flag_;
};

}  // namespace

bool CurrentModelIsMesh() {
  return MeshRecord.Positions && MeshRecord.Triangles && MeshRecord.VertexCount > 1 &&
         MeshRecord.TriangleCount > 0;
}

bool ToolApplyRunning() { return apply_running; }

bool RunToolApply(int BusyFlagSet::*busy_flag, const char* scanning_title,
                  const std::function<bool()>& has_input, const std::function<bool()>& work) {
  if (apply_running) return false;
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, scanning_title, kStopScanningFirstText);
    return false;
  }
  if (!has_input()) return false;
  ApplyScope scope(busy_flag);
  HookProcessEvents();
  // Pending events may have replaced the model meanwhile.
  if (!has_input()) return false;
  return work();
}

bool RunInPlaceToolApply(int BusyFlagSet::*busy_flag, const std::function<bool()>& edit) {
  return RunToolApply(busy_flag, "Warning", CurrentModelIsMesh, [&] {
    RebuildStaleAdjacencyTables();
    if (!edit()) return false;
    RefreshAfterInPlaceEdit();
    return true;
  });
}

void ResetModelFromToolDialog() {
  if (apply_running) return;
  RevertToBackup();
}
