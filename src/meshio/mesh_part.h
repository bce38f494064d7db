#pragma once
// The temporary part of an append: one file's mesh read into arrays of its
// own before it is merged into the model. Triangle indices are 0-based into
// the part's own vertices.
#include <cstdint>

#include "model/types.h"

struct MeshPart {
  Vec3f* Positions = nullptr;     // VertexCount, (0, 0, 0) at first
  Triangle* Triangles = nullptr;  // TriangleCount, (0, 0, 0) at first
  ColorRGBA* Colors = nullptr;    // VertexCount, 0.6 grey at first
  TexCoord* TexCoords = nullptr;  // TexCoordCount >= VertexCount, (0, 0) at first
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  int32_t TexCoordCount = 0;
  // Set by a reader whose file gave the colours: the model then gets a
  // colour array of its own before the merge.
  bool FileColors = false;

  MeshPart() = default;
  MeshPart(const MeshPart&) = delete;
  MeshPart& operator=(const MeshPart&) = delete;
  ~MeshPart() { Release(); }

  // Allocates the four arrays (texture coordinates: the larger of the vertex
  // count and tex_coord_count) with their first values. Out of memory is
  // fatal: the numbered report (#0 positions, #1 triangles, #2 colours, #4
  // texture coordinates) and the shut-down.
  void Create(int32_t vertex_count, int32_t triangle_count, int32_t tex_coord_count = 0);
  void Release();
};
