#pragma once
// Process-wide state of the CNC cutting simulator: its parameters, the cutter
// kind and the cutter positions that are not parameters, the run flags, the
// tool-path records, and the hooks through which the GUI takes part. Only the
// GUI thread changes it.
//
// World frame: the model's own coordinates. The work piece turns about the X
// axis; cutters stand above it (larger Y) and feed along +X. Lengths are
// millimetres, angles degrees, times milliseconds.
#include <cstdint>
#include <functional>

#include "model/types.h"

// The cutter length along its axis: a constant, not a parameter.
inline constexpr float kCutterLength = 45.0f;

struct CncParameterRecord {
  float Cutter1Radius = 5.0f;    // "C1 Radius": the single cutter, or the first of two
  float ModelDiameter = 50.0f;   // "Model Dia"
  float ModelLength = 150.0f;    // "Model length", along X
  float Cutter1CutDepth = 2.0f;  // "C1 Cut Depth"
  float Cutter2CutDepth = 2.0f;  // "C2 Cut Depth"
  float FeedRate = 1.0f;         // "Feedrate", mm per second along X
  float SpindleSpeed = 0.5f;     // "Spindle Speed", revolutions per second
  float CutterAngle = -30.0f;    // "C Angle": the rotated bit turns by -CutterAngle about Y
  float Cutter1X = -10.0f;       // "CL1-X"
  float Cutter1Z = -5.0f;        // "CL1-Z"
  float CutterOffset = 20.0f;    // "C Offset": X from the first to the second cutter
  float Cutter2Radius = 5.0f;    // "C2 Radius"
  float TwoToolX = -10.0f;       // X of the first cutter in two-cutter mode
  int32_t LiveMode = 1;          // 1 live simulation, 0 replay of the imported records
};
extern CncParameterRecord CncParameters;

enum class CutterKind : int32_t {
  None,
  BallMill,
  EndMill,
  AlignedBit,
  RotatedBit,
  TwoToolsEndMill,
  TwoToolsBallMill,
};
inline bool IsSingleCutterKind(CutterKind k) {
  return k == CutterKind::BallMill || k == CutterKind::EndMill || k == CutterKind::AlignedBit ||
         k == CutterKind::RotatedBit;
}
inline bool IsTwoCutterKind(CutterKind k) {
  return k == CutterKind::TwoToolsEndMill || k == CutterKind::TwoToolsBallMill;
}

// The clock values of the simulation pass are the 3D view's idle clock, which
// hands each pass its elapsed milliseconds.
struct CncStateRecord {
  CutterKind Kind = CutterKind::None;
  // Which loaded cutter models go with the last chosen kind; the system reset
  // leaves them.
  int32_t BitSelected = 0;
  int32_t MillSelected = 0;
  // 48 = ModelDiameter / 2 + Cutter1Radius - Cutter1CutDepth + 20 with the defaults.
  float Cutter1Y = 48.0f;
  float TwoToolY = 48.0f;
  float TwoToolZ = 0.0f;
  float Cutter2X = -30.0f;  // TwoToolX - CutterOffset
  float Cutter2Y = 48.0f;
  float Cutter2Z = 0.0f;
  int32_t SimulationOn = 0;
  int32_t Approaching = 0;
  int32_t Retracting = 0;
  int32_t StopAfterOneRound = 0;
  int32_t ToolPathOn = 0;
  int32_t GCodeLoaded = 0;
  int32_t ShowCutters = 0;          // "Load Tools": cutters drawn and cutting
  int32_t CutterMeshesPending = 1;  // the cutter models are still to be loaded
  int32_t OffsetSurfaceShown = 0;
  float OffsetThickness = 0.0f;  // the last thickness entered
  float OffsetShift = 0.0f;      // -thickness of the last surface built
  float StepAccumulator = 0.0f;  // the growing step of approach and retract
  float RotationStepDegrees = 0.0f;
  int32_t ReplayIndex = 0;  // next record to replay
};
extern CncStateRecord CncState;

// One tool-path step: 15 floats, in the order of the G-code text lines.
struct GCodeRecord {
  float Cutter1X, Cutter1Y, Cutter1Z;
  float Cutter2X, Cutter2Y, Cutter2Z;  // 0 with one cutter
  float StepTimeMs;
  float FeedRate;
  float SpindleSpeed;
  float Cutter1Radius;
  float ModelLength;
  float ModelDiameter;
  float CutterAngle;
  float Cutter1CutDepth;
  float CutterOffset;
};
static_assert(sizeof(GCodeRecord) == 15 * sizeof(float), "a record is 15 packed floats");

// The records (null when absent), how many hold a step and how many fit. The
// array lives and dies with the model arrays (FreeMeshArrays releases it).
struct GCodeBufferRecord {
  GCodeRecord* Records = nullptr;
  int32_t Count = 0;
  int32_t Capacity = 0;
};
extern GCodeBufferRecord GCodeBuffer;

// Replaces the array by `capacity` zeroed records (the count stays); false,
// with the buffer absent, when they cannot be allocated.
bool AllocateGCodeRecords(int32_t capacity);
// Frees the records (capacity 0; the count stays until the system reset).
void ReleaseGCodeBuffer();
// The records that can be read: the count, never more than the array holds.
inline int32_t ReadableGCodeRecords() {
  if (!GCodeBuffer.Records) return 0;
  return GCodeBuffer.Count < GCodeBuffer.Capacity ? GCodeBuffer.Count : GCodeBuffer.Capacity;
}

// What the simulator asks of the GUI; each does nothing until installed.
struct CncHookSet {
  // The tool-path recorders, with the pass's elapsed milliseconds.
  std::function<void(float dt_ms)> record_tool_path;
  std::function<void(float dt_ms)> record_two_tool_path;
  // The CNC dialog's "CL1-X/Y/Z" and "CL2-X/Y/Z" spinners show a position.
  std::function<void(const Vec3f& position)> show_cutter1_position;
  std::function<void(const Vec3f& position)> show_cutter2_position;
  // A bottom toggle's state ("Shading", "VNorm", "FNorm", by ToolbarIndex).
  std::function<bool(int toggle)> toggle_on;
  // Rebuilds the normal lines of the "VNorm" and "FNorm" toggles that are on.
  std::function<void()> rebuild_normal_lines;
};
extern CncHookSet CncHooks;

bool CncToggleOn(int toggle);

// Prints a state-change banner: two line ends, the top dashes, the message
// (indented by three blanks), the bottom dashes and two line ends; each of the
// three strings is followed by a line end.
void PrintCncBanner(const char* top, const char* message, const char* bottom);

// The simulator's part of the global reset, of the set-up after a new model
// (the work-piece size from the bounds and the start positions), of the
// release of the model arrays (the records), and the work-piece size the
// cylinder primitive hands over. Called once at start-up.
void RegisterCncSteps();
