#pragma once
// Process-wide state of the mesh-processing tools. Only the GUI thread
// changes it.
#include <cstdint>
#include <vector>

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

// Cutting-plane reduction. The picked surface point itself (CutPickPoint) is
// the view's, written by its Ctrl + left click.
// 1 once a point was picked after the "Model Reduction" dialog was first
// built; never cleared.
extern int CutPointPicked;
// Angle of the red plane from the green one about +Z, in radians; Ctrl + Up
// and Ctrl + Down move it by 0.05.
extern double CutPlaneAngle;
// Unit normals of the green and the red plane as last drawn.
extern Vec3f CutPlaneNormals[2];

// Rectangle picking. The arrays follow the model's size: a pick sizes them
// for the current counts. PickedTriangleCount also receives the number of
// triangles every rule and the Mesh Filter select.
extern std::vector<Vec3f> PickedVertexPositions;
extern int32_t PickedVertexCount;
extern int VertexPickingOn;
extern std::vector<int32_t> PickedTriangleIndices;
extern int32_t PickedTriangleCount;
extern int TrianglePickingOn;

// The Mesh Filter's stored values (degrees, degrees, triangles).
extern float MeshFilterAlpha;
extern float MeshFilterEdgeAngle;
extern int32_t MeshFilterMinNeighbors;
