#pragma once
// The simulator's motion, once per idle pass of the 3D view: the approach of
// the cutters, the feed along X and the spindle turn of the work piece (live,
// with one or two cutters, or replayed from the tool-path records), then the
// retract after a run. There are no timers: the feed and the spindle follow
// the elapsed time; the approach and retract move by a step that grows by
// 0.001 every pass.
#include "model/types.h"

// Steps 2 to 4 of the pass: the live single-cutter and two-cutter steps and
// the replay step, with the milliseconds since the last pass. False when the
// simulation is off (nothing moved).
bool SimulationPass(float dt_ms);
// Step 5: the retract lift, until the first cutter of two-cutter mode is 25
// above its top cutting height. False when no retract runs.
bool RetractPass();

// Turns the work piece about X by CncState.RotationStepDegrees: positions,
// offset surface and vertex normals, in double precision (stored as float, so
// many small steps keep the radius); then the buffers and normal lines.
void RotateWorkpiece();

// The start of a run (the dialog's "Simulation - ON"), with the start
// position of the first cutter: its height and Z, and its X as the first
// cutter of two; a loaded tool path starts where its first record does.
// Replay starts at record 0.
void TurnSimulationOn(const Vec3f& start);
