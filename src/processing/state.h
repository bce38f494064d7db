#pragma once
// Process-wide state of the mesh-processing tools. Only the GUI thread
// changes it.
#include <cstdint>

#include "model/types.h"

// Triangles removed by the last duplicate-triangle removal; the information
// overlay shows "Removed Triangles: %d" while it is above 0. (The vertex
// counterpart, RemovedVertexCount, belongs to the model: the model's own merge
// and the importers write it.)
extern int32_t RemovedTriangleCount;

// The colours the colour-intensity offsets start from when the colour backup
// does not hold one colour per vertex (a copy of the colours at the dialog's
// opening), with its count; null otherwise.
extern ColorRGBA* IntensityStartColors;
extern int32_t IntensityStartCount;
