#pragma once
// The two optional neighbourhood tables of the model. A VertexAdjacency record
// owns its two lists (malloc'd int32 arrays); a list is stored only when it has
// 1 to 9999 entries.
#include <cstdint>

constexpr int32_t kMaxAdjacencyListEntries = 9999;

struct VertexAdjacency {
  int32_t IsBorder = 0;
  int32_t* Neighbors = nullptr;
  int32_t NeighborCount = 0;
  int32_t* IncidentTriangles = nullptr;
  int32_t IncidentTriangleCount = 0;
};

// Edge k runs from corner k to corner (k + 1) % 3.
struct TriangleNeighbors {
  int32_t Neighbor[3] = {0, 0, 0};  // triangle across edge k, -1 on a border edge
  int32_t Opposite[3] = {0, 0, 0};  // that triangle's vertex off the shared edge
};
