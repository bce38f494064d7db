/*
 * Definitions and starting values of the tools' shared state. The picked vectors start empty and
 * are sized by a pick.
 */
#include "processing/state.h"

int32_t RemovedTriangleCount = 0;
ColorRGBA* IntensityStartColors = nullptr;
int32_t IntensityStartCount = 0;

int CutPointPicked = 0;
// 0.15 radians (about 8.6 degrees) until Ctrl + Up or Ctrl + Down changes it.
double CutPlaneAngle = 0.15;
Vec3f CutPlaneNormals[2];

std::vector<Vec3f> PickedVertexPositions;
int32_t PickedVertexCount = 0;
int VertexPickingOn = 0;
std::vector<int32_t> PickedTriangleIndices;
int32_t PickedTriangleCount = 0;
int TrianglePickingOn = 0;

float MeshFilterAlpha = 80.0f;
float MeshFilterEdgeAngle = 10.0f;
int32_t MeshFilterMinNeighbors = 11;
