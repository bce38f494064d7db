#pragma once
// Work pieces and helpers for the simulator's tests: the simulator's state
// back at its start values, closed meshes (a cylinder along X, a block whose
// top is a fine grid), volumes by the project and by VTK.
#include <vector>

#include "support/model_fixtures.h"

namespace cnc_testing {

// Parameters, state, hooks and records as at start; the step registrations
// in place.
void ResetSimulator();

// A closed cylinder about the X axis from x0 to x1: `sides` vertices per
// ring, rings every `spacing`, triangles ring by ring, caps as fans.
testing_support::MeshData CylinderAlongX(float radius, float x0, float x1, int sides,
                                         float spacing);
// A closed block from (x0, bottom, z0) to (x1, 0, z1) whose top face is a grid
// of `spacing` (rows along X, so runs of triangles stay narrow in X).
testing_support::MeshData GridTopBlock(float x0, float x1, float z0, float z1, float bottom,
                                       float spacing);

// Volume of the current model by the project's routine and by
// vtkMassProperties.
double ModelVolume();
double VtkModelVolume();

}  // namespace cnc_testing
