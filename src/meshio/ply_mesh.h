#pragma once
// PLY meshes into the current model, and the model as an ASCII PLY file. The
// import runs up to three passes, each usable on its own: a text scan of the
// header, a count pass and the read pass, the last two through the PLY
// library.
#include <cstdint>
#include <string>

#include "model/types.h"

inline constexpr const char* kPlyFileErrorText = "File data doesn't match or incompatible.";
// From this many faces on the count pass is skipped and the header's face
// count sizes the triangle array.
inline constexpr int32_t kPlyCountPassFaceLimit = 1500000;

// The caller records of the library reads.
struct PlyVertexRecord {
  float x, y, z, red, green, blue, nx, ny, nz;
  void* other_properties;
};
struct PlyFaceRecord {
  // A face's corner count is kept in full (not cut to 8 bits) so that a face
  // of 259 corners can never pass for a triangle.
  int32_t index_count;
  int32_t* indices;
  void* other_properties;
};

// The header scan: "element vertex %d", "element face %d" (which ends the
// scan) and the colour flag, set by a line that reads exactly "property uchar
// red", "green" or "blue". False only when the file cannot be opened; counts
// not found stay 0.
bool ReadPlyHeader(const std::string& path, int32_t* vertex_count, int32_t* face_count,
                   int* colour_flag);

// The count pass: the vertex count (all "vertex" elements), the triangle count
// (k - 2 per face of k >= 3 corners) and the colour flag (a "red",
// "green" or "blue" property of any type). False for an empty or unreadable
// file, a header the library refuses, missing x, y or z, or a malformed
// record.
bool CountPlyTriangles(const std::string& path, int32_t* vertex_count, int32_t* triangle_count,
                       int* colour_flag);

// The read pass into caller arrays: `positions` (and, with the colour flag,
// `colors`, when given) hold vertex_capacity entries; `triangles` holds
// *triangle_capacity entries and, when the faces need more (polygons in a
// file whose count pass was skipped), is replaced by a larger model
// allocation (the caller's array must come from the model allocator) and
// *triangle_capacity updated. *triangle_count receives the triangles written.
// A face of k >= 3 corners becomes the fan of its first corner, (c1, c2, c3),
// (c1, c3, c4), ..., as OBJ polygons do; faces of one or two corners are
// dropped. False for a malformed file, a vertex count above the
// capacity, a corner index outside the vertices or a value that is not finite.
bool ReadPlyMesh(const std::string& path, Vec3f* positions, ColorRGBA* colors, int colour_flag,
                 Triangle*& triangles, int32_t vertex_capacity, int32_t* triangle_capacity,
                 int32_t* triangle_count);

// Replaces the current model by the file's mesh; vertices without faces (at
// least three) make a point cloud, with the file's colours. The file is read
// completely and checked before the model is reset: a bad file shows "File
// data doesn't match or incompatible." and leaves the previous model.
bool ImportPly(const std::string& path);

// Writes an ASCII PLY file of the mesh; with a colour array the colours are
// written when force_colors is set or the user answers Yes. False for no
// positions or triangles, no triangle, or a failed write.
bool WritePly(const std::string& path, int force_colors, int32_t vertex_count,
              int32_t triangle_count, const Vec3f* positions, const ColorRGBA* colors,
              const Triangle* triangles);
