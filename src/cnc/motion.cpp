/*
 * Drives the simulator's motion through the shared CncState and CncParameters records.
 * SimulationPass picks the live single-cutter step, the live two-cutter step or the replay step;
 * each first runs an approach that lowers the cutters by a growing step, then feeds X and turns
 * the work piece through SpindleStep and RotateWorkpiece. A step that finishes a round calls
 * EndRun, which switches the simulation off and starts the retract that RetractPass then lifts.
 * Cutter positions reach the view only through the optional CncHooks callbacks, so every step ends
 * by reporting them; TurnSimulationOn sets the start position and the approach flag beforehand.
 */
#include "cnc/motion.h"

#include <cmath>

#include "cnc/cutting.h"
#include "cnc/state.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"

namespace {

// Gap above the surface (half the diameter, plus the radius for kinds whose tip sits a radius
// below their point) where an approach stops and a pass-end lift goes.
constexpr float kClearance = 0.2f;

void ShowCutter1(const Vec3f& p) {
  if (CncHooks.show_cutter1_position) CncHooks.show_cutter1_position(p);
}
void ShowCutter2(const Vec3f& p) {
  if (CncHooks.show_cutter2_position) CncHooks.show_cutter2_position(p);
}
void ShowSingleCutterPosition() {
  ShowCutter1(Vec3f(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z));
}
void ShowTwoCutterPositions() {
  ShowCutter1(Vec3f(CncParameters.TwoToolX, CncState.TwoToolY, CncState.TwoToolZ));
  ShowCutter2(Vec3f(CncState.Cutter2X, CncState.Cutter2Y, CncState.Cutter2Z));
}

// Hands over to the retract: RetractPass acts only while Retracting is set, and SimulationPass
// returns false from the next pass on.
void EndRun() {
  CncState.SimulationOn = 0;
  CncState.Retracting = 1;
}

// The spindle step of a moving pass: turn, then face normals, and the vertex
// normals while smooth shading is on.
void SpindleStep(float degrees) {
  // RotateWorkpiece reads its angle from the state, not from a parameter, so the angle is stored
  // first.
  CncState.RotationStepDegrees = degrees;
  RotateWorkpiece();
  // Face normals follow the turned positions; the vertex normals were already turned with them and
  // are rebuilt from scratch only under smooth shading.
  if (MeshRecord.Positions && MeshRecord.Triangles)
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
  if (CncToggleOn(kToggleShading)) ComputeVertexNormalsNelsonMax();
}

float HalfDiameter() { return CncParameters.ModelDiameter / 2.0f; }

void SingleCutterStep(float dt_ms) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  const float r = p.Cutter1Radius, d = p.Cutter1CutDepth, h = HalfDiameter();
  const bool end_mill = s.Kind == CutterKind::EndMill;
  if (s.Approaching) {
    // The approach accelerates: the drop grows by 0.001 each pass, so passes lower the cutter by
    // 0.001, 0.002, 0.003 and so on.
    s.StepAccumulator += 0.001f;
    s.Cutter1Y -= s.StepAccumulator;
    // Example: ModelDiameter 40 and radius 3 give h 20, so the approach ends once Y is at or below
    // 23.2; a ball mill then sits at 23.2 and an end mill at 20.2.
    if (r + h + kClearance >= s.Cutter1Y) {
      s.Approaching = 0;
      s.StepAccumulator = 0.0f;
      s.Cutter1Y = end_mill ? h + kClearance : r + h + kClearance;
    }
  } else {
    const float seconds = dt_ms * 0.001f;
    // Without a recorded tool path the cutting height is forced every pass: d below the surface,
    // with the radius added for every kind but the end mill.
    if (!s.ToolPathOn) s.Cutter1Y = end_mill ? h - d : h + r - d;
    p.Cutter1X += p.FeedRate * seconds;
    // A step may carry the cutter past the pass end and past the stop line in
    // one go; the crossing itself counts as the end of the round.
    const bool pass_over = p.Cutter1X > p.ModelLength - r;
    // At the pass end the cutter lifts clear and jumps back to X = r for the next round.
    if (pass_over) {
      s.Cutter1Y = h + r + kClearance;
      p.Cutter1X = r;
    }
    if (s.StopAfterOneRound && (pass_over || p.Cutter1X > p.ModelLength - r - 1.0f)) EndRun();
    // SpindleSpeed counts turns per second: 16 ms at speed 1 gives 0.016 × 360 = 5.76 degrees.
    SpindleStep(seconds * 360.0f * p.SpindleSpeed);
    // Recording needs an offset surface as well as the hook.
    if (s.ToolPathOn && MeshRecord.OffsetSurface && CncHooks.record_tool_path)
      CncHooks.record_tool_path(dt_ms);
  }
  ShowSingleCutterPosition();
}

void TwoCutterStep(float dt_ms) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  const float r1 = p.Cutter1Radius, d1 = p.Cutter1CutDepth;
  const float r2 = p.Cutter2Radius, d2 = p.Cutter2CutDepth, h = HalfDiameter();
  // b takes the part that r plays for one cutter: the radius for the second ball mill, nothing for
  // the other kind.
  const float b = s.Kind == CutterKind::TwoToolsBallMill ? r2 : 0.0f;
  if (s.Approaching) {
    s.StepAccumulator += 0.001f;
    // Both heights drop together: the second cutter takes the new value and the first copies it,
    // so the single stop test holds for both.
    s.Cutter2Y = s.TwoToolY - s.StepAccumulator;
    s.Cutter2X = p.TwoToolX - p.CutterOffset;
    s.TwoToolY = s.Cutter2Y;
    if (s.Cutter2Y <= r1 + h + kClearance) {
      s.StepAccumulator = 0.0f;
      s.TwoToolY = r1 + h + kClearance - d1;
      s.Approaching = 0;
      s.Cutter2Y = b + h + kClearance - d2;
    }
  } else {
    const float seconds = dt_ms * 0.001f;
    if (!s.ToolPathOn) {
      s.TwoToolY = r1 + h - d1;
      s.TwoToolZ = -5.0f;
      s.Cutter2Y = b + h - d2 - 1.0f;
    }
    p.TwoToolX += p.FeedRate * seconds;
    // The second cutter trails the first by CutterOffset along X.
    s.Cutter2X = p.TwoToolX - p.CutterOffset;
    // The first cutter lifts once past its own end, while the round runs on until the trailing
    // second cutter reaches its end.
    if (p.TwoToolX > p.ModelLength - r1) s.TwoToolY = h + r1 + kClearance - d1;
    const bool pass_over = s.Cutter2X > p.ModelLength - r2;
    if (pass_over) {
      s.Cutter2X = r1 - p.CutterOffset;
      p.TwoToolX = r1;
      s.TwoToolY = r1 + h + kClearance - d1;
      s.Cutter2Y = r2 + h + kClearance - d2;
    }
    if (s.StopAfterOneRound && (pass_over || s.Cutter2X > p.ModelLength - r2 - 1.0f)) EndRun();
    SpindleStep(seconds * 360.0f * p.SpindleSpeed);
    if (s.ToolPathOn) {
      s.TwoToolZ = 0.0f;
      if (CncHooks.record_two_tool_path) CncHooks.record_two_tool_path(dt_ms);
    }
  }
  ShowTwoCutterPositions();
}

void ReplayStep() {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  const float r1 = p.Cutter1Radius, h = HalfDiameter();
  const float b = s.Kind == CutterKind::TwoToolsBallMill ? p.Cutter2Radius : 0.0f;
  if (s.Approaching) {
    s.StepAccumulator += 0.001f;
    s.Cutter2Y = s.TwoToolY - s.StepAccumulator;
    s.TwoToolY = s.Cutter2Y;
    if (s.Cutter2Y <= r1 + h + kClearance) {
      s.TwoToolY = r1 + h + kClearance;
      s.Approaching = 0;
      s.StepAccumulator = 0.0f;
      s.Cutter2Y = b + h + kClearance;
    }
  } else if (GCodeBuffer.Records) {
    // The last record is not replayed; with fewer than two there is nothing
    // to replay, and no index outside the records is ever read.
    const int32_t n = ReadableGCodeRecords();
    // Any index outside 0 to n - 2 ends the run and rewinds to 0.
    if (s.ReplayIndex < 0 || s.ReplayIndex >= n - 1) {
      EndRun();
      s.ReplayIndex = 0;
    } else {
      const GCodeRecord& r = GCodeBuffer.Records[s.ReplayIndex];
      const float t = r.StepTimeMs;
      if (IsTwoCutterKind(s.Kind)) {
        // Two-cutter replay places the cutters absolutely from the record: X less the first
        // radius, and the second cutter trailing by the record's own offset.
        p.TwoToolX = r.Cutter1X - p.Cutter1Radius;
        s.TwoToolY = r.Cutter1Y;
        s.TwoToolZ = r.Cutter1Z;
        s.Cutter2X = p.TwoToolX - r.CutterOffset;
        s.Cutter2Y = r.Cutter2Y - p.Cutter2CutDepth;
        s.Cutter2Z = r.Cutter2Z;
      } else {
        // Single-cutter replay advances X by feed times step time; feed 10 over 50 ms moves it
        // 0.5.
        p.Cutter1X += r.FeedRate * t * 0.001f;
        s.Cutter1Y = r.Cutter1Y;
        p.Cutter1Z = r.Cutter1Z;
      }
      SpindleStep(t * 0.001f * 360.0f * r.SpindleSpeed);
      s.ReplayIndex += 1;
      // Ends in the same pass that replays record n - 2, so the next pass starts the retract.
      if (s.ReplayIndex >= n - 1) {
        EndRun();
        s.ReplayIndex = 0;
      }
    }
  }
  // Replay reports both cutters whatever the kind.
  ShowTwoCutterPositions();
}

}  // namespace

bool SimulationPass(float dt_ms) {
  if (!CncState.SimulationOn) return false;
  // LiveMode 1 runs the live steps and 0 the replay; any other value moves nothing but still
  // returns true.
  if (CncParameters.LiveMode == 1) {
    if (IsSingleCutterKind(CncState.Kind))
      SingleCutterStep(dt_ms);
    else if (IsTwoCutterKind(CncState.Kind))
      TwoCutterStep(dt_ms);
  }
  // The live step may have ended the run.
  if (CncState.SimulationOn && CncParameters.LiveMode == 0) ReplayStep();
  return true;
}

bool RetractPass() {
  CncStateRecord& s = CncState;
  if (!s.Retracting) return false;
  s.StepAccumulator += 0.001f;
  s.Cutter1Y += s.StepAccumulator;
  s.TwoToolY += s.StepAccumulator;
  s.Cutter2Y += s.StepAccumulator;
  // Every kind stops on TwoToolY, which the single-cutter steps leave alone; with h 20 and radius
  // 3 the lift ends at 48.2.
  if (s.TwoToolY >= HalfDiameter() + CncParameters.Cutter1Radius + kClearance + 25.0f) {
    s.Retracting = 0;
    s.StepAccumulator = 0.0f;
  }
  // The two-cutter report needs the simulation still on; once EndRun has cleared it, only the
  // first cutter's single position is reported.
  if (s.SimulationOn && (CncParameters.LiveMode == 0 || IsTwoCutterKind(s.Kind)))
    ShowTwoCutterPositions();
  else
    ShowSingleCutterPosition();
  return true;
}

void RotateWorkpiece() {
  const double a = double(CncState.RotationStepDegrees) * (M_PI / 180.0);
  const double c = std::cos(a), s = std::sin(a);
  // Rotation about X: 90 degrees takes (y, z) = (1, 0) to (0, -1), and X never changes.
  auto turn = [c, s](Vec3f* points, int32_t n) {
    // Skips arrays that do not exist, such as an offset surface not yet built.
    if (!points) return;
    for (int32_t i = 0; i < n; ++i) {
      const double y = points[i].y, z = points[i].z;
      points[i].y = float(y * c + z * s);
      points[i].z = float(z * c - y * s);
    }
  };
  const int32_t n = MeshRecord.VertexCount;
  turn(MeshRecord.Positions, n);
  turn(MeshRecord.OffsetSurface, n);
  turn(MeshRecord.VertexNormals, n);
  // X stays, so the cutting walks' runs stay true through this upload.
  const uint64_t before = PositionUploadCount();
  HookUploadBuffers(kBufferVertexNormals | kBufferPositions |
                    (MeshRecord.OffsetSurface ? kBufferOffsetSurface : 0u));
  NoteSpindleUpload(before);
  if (CncHooks.rebuild_normal_lines) CncHooks.rebuild_normal_lines();
}

void TurnSimulationOn(const Vec3f& start) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  s.Cutter1Y = start.y;
  // start.x passes through TwoToolX and is copied to Cutter1X at the end, so both first-cutter X
  // values agree, whether they come from the start point or from the first record.
  p.TwoToolX = start.x;
  p.Cutter1Z = start.z;
  s.SimulationOn = 1;
  s.Approaching = 1;
  s.ReplayIndex = 0;
  if (s.GCodeLoaded && ReadableGCodeRecords() > 0) {
    p.TwoToolX = GCodeBuffer.Records[0].Cutter1X;
    s.Cutter2X = p.TwoToolX - p.CutterOffset;
    s.TwoToolZ = GCodeBuffer.Records[0].Cutter1Z;
  }
  p.Cutter1X = p.TwoToolX;
  PrintCncBanner("\n\n-------------------------------------", "   Simulation has been turned on.",
                 "-------------------------------------\n\n");
}
