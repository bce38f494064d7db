#pragma once
// FCS ("Faces Format v2.0"): a text triangle mesh with a fixed eleven-line
// header (version, shell type, a 4 x 4 projection matrix, the vertex and face
// counts and two colour flags), then "x y z" per vertex and three 0-based
// vertex indices per face.
#include <cstdint>
#include <string>

#include "model/types.h"

inline constexpr const char* kFcsFileErrorText = "File data doesn't match or incompatible.";

// The counts of the "Number of Vertices : %d" and "Number of Faces : %d"
// lines (the search stops at the faces line); a count not found stays 0.
// False when the file cannot be opened, and when a count is negative or more
// than the file's size can hold (so that nobody allocates for it).
bool ReadFcsCounts(const std::string& path, int32_t* vertex_count, int32_t* face_count);

// Skips the eleven header lines (each skip ends at a line feed or after 70
// characters), then reads numbers three at a time until the end of the file
// or the first text that is not a number: vertex_count positions, then
// triangle_count triangles (each number truncated toward zero); more triples
// are ignored. False when the file cannot be opened, ends before its last
// face (nothing is padded), holds a coordinate that is not finite, or a face
// index outside the vertices (faces without vertices among them).
bool ReadFcsMesh(int32_t triangle_count, Triangle* triangles, const std::string& path,
                 int32_t vertex_count, Vec3f* positions);

// Replaces the current model by the file's mesh (with no face, a point
// cloud). The file is read and checked before the model is reset; a bad file
// shows "File data doesn't match or incompatible." and leaves the model.
bool ImportFcs(const std::string& path);

// False for missing positions or triangles, no triangle, or a failed write.
bool WriteFcs(const std::string& path, int32_t vertex_count, int32_t triangle_count,
              const Vec3f* positions, const Triangle* triangles);
