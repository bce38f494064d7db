#pragma once
// Process-wide state of the mesh-processing tools. Only the GUI thread
// changes it.
#include <cstdint>

// Triangles removed by the last duplicate-triangle removal; the information
// overlay shows "Removed Triangles: %d" while it is above 0. (The vertex
// counterpart, RemovedVertexCount, belongs to the model: the model's own merge
// and the importers write it.)
extern int32_t RemovedTriangleCount;
