#pragma once
// The two optional cutter models ("Load Tools"), read from OBJ files in the
// user-data folder's "3DCuttingTools/": the horizontal bit and the vertical
// end mill. They are drawn over the simple cutters and never cut.
#include <cstdint>

#include "model/types.h"

struct CuttingToolMesh {
  int32_t TriangleCount = 0;
  int32_t VertexCount = 0;
  Vec3f* Positions = nullptr;
  Vec3f* VertexNormals = nullptr;  // as read from the file
  Vec3f* FaceNormals = nullptr;
  Triangle* Triangles = nullptr;
};
// [0] the horizontal bit, [1] the vertical end mill; empty until loaded.
extern CuttingToolMesh CuttingToolMeshes[2];

inline constexpr const char* kHorizontalBitFile = "3DCuttingTools/HorizontalBit.obj";
inline constexpr const char* kVerticalEndMillFile = "3DCuttingTools/VerticalEndMill.obj";

// Without a triangular model: "Why don't you import a triangular model
// first?" ("Error"). Otherwise reads both files (scaled by 1.25 and 2.5);
// a file that cannot be read ("File not found." on the error stream) leaves
// its model empty.
void LoadCuttingTools();
// The four zeroed arrays of each model for the vertex count and its stored
// triangle count, replacing earlier ones; out of memory: report #0 and the
// orderly shut-down.
void AllocateHorizontalBitArrays(int32_t vertex_count);
void AllocateVerticalEndMillArrays(int32_t vertex_count);
// Releases both models (the system reset and ClearMesh call it).
void FreeCuttingTools();
