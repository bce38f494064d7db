#pragma once
// OpenCTM compressed meshes through the OpenCTM library: positions and
// triangles only (normals, UV and attribute maps of a file are not read, and
// none are written).
#include <cstdint>
#include <string>

#include "model/types.h"

inline constexpr const char* kCtmFileErrorText = "File data doesn't match or incompatible.";

enum CtmReadResult : int {
  kCtmReadFailed = 0,  // cannot be read, or not a valid mesh
  kCtmRead = 1,
  kCtmPointCloud = 2,  // the library's form of a point cloud: one triangle (0, 0, 0)
};

// Reads the file into new model allocations (owned by the caller on kCtmRead,
// nothing allocated otherwise). The file is walked here first, section by
// section (every count, string length and block size within the file), and
// the library is given only the mesh's own sections, under a header without
// normals, maps or comment; its mesh is checked again here (indices within
// the vertices, finite coordinates).
int ReadCtmMesh(const std::string& path, Vec3f** positions, int32_t* vertex_count,
                Triangle** triangles, int32_t* triangle_count);

// Replaces the current model by the file's mesh. A file that cannot be read
// or holds a point cloud shows kCtmFileErrorText and leaves the model.
bool ImportCtm(const std::string& path);

// Writes the current model; the user chooses lossless MG1 or MG2 with a
// vertex precision of 0.0001. False for no positions or triangles, no
// triangle, or when the library refuses the mesh or the file.
bool WriteCtm(const std::string& path);
