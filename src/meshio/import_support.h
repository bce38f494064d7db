#pragma once
// What every mesh reader does around its own parsing: allocating its arrays at
// their final size, reporting progress at the steps the progress bar shows,
// handing the arrays to the model after the reset, and the refresh that ends
// every import.
#include <cstddef>
#include <cstdint>

#include "model/model_alloc.h"
#include "model/progress.h"
#include "model/types.h"

// After ResetSystem: the arrays become the model's (the model owns them from
// here), with zeroed face and vertex normals, counts and base counts.
// `colors` may be null.
void InstallImportedMesh(Vec3f* positions, int32_t vertex_count, Triangle* triangles,
                         int32_t triangle_count, ColorRGBA* colors);

// Bounds, centre and extent, face normals, vertex normals and the mesh's
// buffer objects made anew.
void RefreshImportedMesh();

// The colour array's buffer object made anew and the colour display on (menu
// item "Rendering/Render/Colors" ticked).
void ShowImportedColors();

// Shrinks a model allocation that was made for more elements than were read.
template <class T>
T* ShrinkAllocation(T* p, int64_t count);
