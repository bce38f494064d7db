#pragma once
// The cutting step: model vertices that a cutter reaches are moved onto the
// cutter's surface. It runs once per displayed frame while the simulation is
// on, right after the cutters have been drawn; it only moves
// MeshRecord.Positions (normals and buffers follow with the next simulation
// pass and frame).
//
// Every pass walks the model's triangles in order. A triangle takes part when,
// on each axis, one of its corners lies strictly inside the pass's interval
// (and at least 1e-5 from both ends; the aligned bit's Z interval needs no
// margin); then only its first corner, in stored order, that lies inside the
// cutter's solid moves.
#include <cstdint>

#include "model/types.h"

// A cutter frame: a rigid 4 x 4 column-major matrix from the cutter's local
// coordinates (axis along local +z, cutter point at the origin) to the world.
struct CutterFrame {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Translation to the point, then rotation by -90 degrees about X: local +z
// along world +Y (the end mill, the ball mill and the second cutter).
CutterFrame VerticalCutterFrame(const Vec3f& point);
// Translation to the point, then rotation by -angle degrees about Y (the
// rotated bit, angle = CutterAngle).
CutterFrame RotatedBitFrame(const Vec3f& point, float angle_degrees);

// The cutter box: local [-r, r] x [-r, r] x [0, 45] mapped by the frame,
// corners in the order (-r,-r,0), (r,-r,0), (-r,r,0), (r,r,0), then the same
// at z 45; and its axis-aligned bounds. All zero at start.
extern Vec3f CutterBox[8];
extern Vec3f CutterBoxMin;
extern Vec3f CutterBoxMax;
void ComputeToolBounds(const CutterFrame& frame, float radius);

// The passes of the current single-cutter kind (the aligned bit needs no
// frame; the others take the frame of their drawing).
void CutSingleTool(const CutterFrame& frame);
// Two-cutter kinds: the first cutter's side pass over all triangles, then the
// second cutter's end pass in its frame.
void CutTwoTools(const CutterFrame& second_frame);
// The second cutter's sphere pass (TwoToolsBallMill).
void CutSecondTool();

// The walks skip runs of triangles that cannot reach a pass's X interval;
// the runs' bounds are rebuilt after a new model (the reset and clear steps
// call this) and whenever the positions were uploaded by someone else.
void InvalidateCuttingBlocks();
// The spindle step keeps X and tells the runs that its own upload changed
// nothing they hold.
void NoteSpindleUpload(uint64_t uploads_before);
