#pragma once
// Per-vertex arrays that readers, editors and the texturing commands create
// on the current model: the colour array and the linear 3D texture
// coordinates taken from the bounding box. Callers upload the matching buffer
// objects afterwards (HookUploadBuffers).

// Replaces MeshRecord.Colors by VertexCount entries of (0, 0, 0, 1). An
// allocation failure is out-of-memory report #2 and the shut-down.
void AllocateVertexColors();
// The colour buffer object made anew from MeshRecord.Colors and the colours
// shown (ColorsShown set, "Rendering/Render/Colors" ticked).
void ShowVertexColors();

// Fills MeshRecord.GeneratedTexCoords (when allocated) with
// (position - BoundsMin) / size per axis, size = BoundsMax - BoundsMin with a
// zero size taken as 1, for every corner of every triangle. Vertices no
// triangle uses keep their values; corners whose index is not a vertex are
// skipped. The bounds must be current.
void GenerateLinearTexCoords();
