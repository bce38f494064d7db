#pragma once
// The real-time scanners' per-frame mesh filter on the ScanCloud.
#include "model/types.h"

// Removes from ScanTriangles the triangles that face away from the viewer
// (clamped |n.z| at most orientation_cos), that share fewer than 15
// triangles among their three vertices, or that have a corner whose absolute
// cosine is at least corner_cos (both cosines raised to 0 when negative). The
// kept triangles stay in their order, the points stay, ScanTriangleCount
// becomes the kept count; `colors` (may be null; ScanVertexCount entries) get
// alpha 1. Needs at least 2 points and 1 triangle. A failed allocation shows
// the "Memory Allocation Error - #6" box and leaves the scan as it was.
//
// The scanners call it with TriangleAngleThreshold (the cosine of 10
// degrees) and 0.0348995 (the cosine of 88 degrees).
void FilterScanMeshTriangles(float corner_cos, float orientation_cos, ColorRGBA* colors);

// The orientation cosine the scanners pass: cos 88 degrees.
inline constexpr float kScanFilterOrientationCosine = 0.0348995f;
