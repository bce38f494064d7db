#pragma once
// The simulator's places in the 3D view: the motion and the retract in the
// idle pass, the offset surface after the model, the per-frame position upload
// while the simulation runs and "Mesh" is on, and the cutter section; the
// hooks through which the core reads the toggles and rebuilds normal lines;
// and the release of the cutter models with the system reset and ClearMesh.
// Called once at start-up.
void InstallCncView();

// The offset surface as a translucent shell, while it is shown with a
// thickness above 0 and the model has face normals and triangles.
void DrawOffsetSurfaceShell();
