#pragma once
// A benchmark mesh made the current model: the arrays allocated and filled,
// nothing computed from them yet.
#include <algorithm>
#include <cstdint>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/model_store.h"
#include "model/wavy_grid.h"

inline void LoadMeshAsModel(const WavyGridMesh& g) {
  ResetSystem(true);
  MeshRecord.VertexCount = int32_t(g.positions.size());
  MeshRecord.TriangleCount = int32_t(g.triangles.size());
  AllocateMeshArrays();
  std::copy(g.positions.begin(), g.positions.end(), MeshRecord.Positions);
  std::copy(g.triangles.begin(), g.triangles.end(), MeshRecord.Triangles);
}
