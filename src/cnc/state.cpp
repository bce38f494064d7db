/*
 * Holds the simulator's process-wide records and ties the simulator into the model's life cycle.
 * RegisterCncSteps registers four steps: a reset of the run state, the dropping of the cutting
 * blocks when the mesh is cleared, the set-up of the work piece and start positions after a new
 * model, and the release of the G-code array with the model arrays. The G-code array is allocated
 * and freed here and filled by the tool-path recorders.
 */
#include "cnc/state.h"

#include <cmath>
#include <cstdio>

#include "cnc/cutting.h"
#include "cnc/tool_path.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"

CncParameterRecord CncParameters;
CncStateRecord CncState;
GCodeBufferRecord GCodeBuffer;
CncHookSet CncHooks;

bool AllocateGCodeRecords(int32_t capacity) {
  // Releasing first means a refused or failed allocation leaves the buffer absent, not holding the
  // old array.
  ReleaseGCodeBuffer();
  if (capacity < 0) return false;
  GCodeBuffer.Records = ModelAllocateZeroed<GCodeRecord>(capacity);
  if (!GCodeBuffer.Records) return false;
  GCodeBuffer.Capacity = capacity;
  return true;
}

void ReleaseGCodeBuffer() {
  ModelFree(GCodeBuffer.Records);
  GCodeBuffer.Capacity = 0;
}

// False while no toggle hook is installed.
bool CncToggleOn(int toggle) { return CncHooks.toggle_on && CncHooks.toggle_on(toggle); }

void PrintCncBanner(const char* top, const char* message, const char* bottom) {
  std::printf("%s\n%s\n%s\n", top, message, bottom);
  std::fflush(stdout);
}

namespace {

// Clears the cutter kind and run flags and empties the record count while the array stays; it
// returns to live mode and marks the cutter models to load again. BitSelected and MillSelected are
// left as they are.
void ResetSimulator() {
  CncState.Kind = CutterKind::None;
  CncState.SimulationOn = 0;
  CncState.Approaching = 0;
  CncState.Retracting = 0;
  CncState.StopAfterOneRound = 0;
  CncState.ToolPathOn = 0;
  CncState.GCodeLoaded = 0;
  CncState.ShowCutters = 0;
  CncState.OffsetSurfaceShown = 0;
  CncParameters.LiveMode = 1;
  CncState.CutterMeshesPending = 1;
  GCodeBuffer.Count = 0;
  InvalidateCuttingBlocks();
}

// The work-piece size from the bounding box, then the start positions (no
// clearance above the work piece).
void SetUpAfterNewModel() {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  // The magnitudes of the bounds are summed: a box from y -25 to 25 gives diameter 50, and with
  // radius 5 and depth 2 the first cutter then starts at Y 5 + 25 - 2 = 28.
  p.ModelDiameter = std::fabs(MeshRecord.BoundsMax.y) + std::fabs(MeshRecord.BoundsMin.y);
  p.ModelLength = std::fabs(MeshRecord.BoundsMax.x) + std::fabs(MeshRecord.BoundsMin.x);
  p.Cutter1X = -10.0f;
  s.Cutter1Y = p.Cutter1Radius + p.ModelDiameter / 2.0f - p.Cutter1CutDepth;
  // With both flags set, the mill's 0 wins because it is assigned last; with neither, Cutter1Z
  // keeps its value.
  if (s.BitSelected) p.Cutter1Z = -5.0f;
  if (s.MillSelected) p.Cutter1Z = 0.0f;
  p.TwoToolX = -10.0f;
  s.TwoToolY = s.Cutter1Y;
  s.TwoToolZ = -5.0f;
  s.Cutter2X = -10.0f - p.CutterOffset;
  s.Cutter2Y = p.Cutter2Radius + p.ModelDiameter / 2.0f - p.Cutter2CutDepth;
  s.Cutter2Z = 0.0f;
  if (CncHooks.show_cutter1_position)
    CncHooks.show_cutter1_position(Vec3f(p.Cutter1X, s.Cutter1Y, p.Cutter1Z));
  if (CncHooks.show_cutter2_position)
    CncHooks.show_cutter2_position(Vec3f(s.Cutter2X, s.Cutter2Y, s.Cutter2Z));
}

}  // namespace

void RegisterCncSteps() {
  RegisterResetStep(ResetSlot::Simulator, "cnc: simulator state", [](bool) { ResetSimulator(); });
  RegisterClearMeshStep("cnc: triangle blocks", [] { InvalidateCuttingBlocks(); });
  RegisterImportSetupStep(2, "cnc: work piece and start positions", SetUpAfterNewModel);
  RegisterMeshArrayReleaser("cnc: G-code records", ReleaseGCodeBuffer);
  InstallToolPathRecorders();
  Hooks().set_workpiece_size = [](float model_diameter, float model_length) {
    CncParameters.ModelDiameter = model_diameter;
    CncParameters.ModelLength = model_length;
  };
}
