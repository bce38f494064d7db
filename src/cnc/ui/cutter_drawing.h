#pragma once
// The cutters in the 3D view: simple cylinders, discs and spheres for the
// current cutter kind, their frames and boxes for the cutting step (which runs
// right after they are drawn while the simulation is on), the cutter box
// while "BBox" is on, and the loaded cutter models. Called from the view's
// frame with its GL context current.

// A filled 20-vertex polygon in the local XY plane.
void DrawFilledCircle(float cx, float cy, float radius);
// The cutter box of the ball mill (wire) and of the rotated bit (translucent
// faces and wire bounds) while "BBox" is on; no box for other kinds.
void DrawToolBounds();
// The cutters of the current kind; builds their frames and boxes and, while
// the simulation is on, runs the cutting step. Drawing any cutter but the
// rotated bit sets the "C Angle" parameter to 0.
void DrawCuttingTools();
// The loaded cutter models at the cutter positions.
void DrawLoadedCuttingTools();
// The frame's cutter section, while "Load Tools" is on and a kind is chosen:
// box, cutters with the cutting step, loaded models.
void DrawCutterSection();
