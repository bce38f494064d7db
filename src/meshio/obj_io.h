#pragma once
// Wavefront OBJ: the general reader (a count pass and a read pass, each usable
// on its own, and the import into the current model), the writer, and the
// stricter reader of the CNC simulator's cutting-tool meshes.
//
// The general reader takes the first word of every line:
// - "v": a vertex, x y z, each the number at the start of its word as scanf's
//   %f reads it (further numbers, such as a w or vertex colours, are
//   skipped);
// - "vt": a texture coordinate, u [v]; the n-th "vt" line gives the UV of
//   vertex n, whatever the faces' texture indices say;
// - "vn": skipped;
// - any other word beginning with "v": the file is refused;
// - a word beginning with "f": a face of corners a, a/b, a/b/c or a//c (the
//   first corner's form holds for the face; the face ends at the first corner
//   not of that form); k corners give the fan (c1, c2, c3), (c1, c3, c4), ...
//   Negative indices count back from the last vertex read so far; an index 0
//   or one outside the vertices refuses the file;
// - a word beginning with "m" (mtllib): the file is handed to the asset-import
//   library instead;
// - a word beginning with "L", or with a character that is not printable:
//   the file is refused;
// - anything else, comments included: the line is skipped.
// Lines end in LF or CR LF; a UTF-8 byte-order mark at the start is skipped.
#include <cstdint>
#include <optional>
#include <string>

#include "model/types.h"

inline constexpr const char* kObjFileErrorText = "File data doesn't match or incompatible.";

struct ObjCounts {
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;
  int32_t TexCoordCount = 0;
};

inline constexpr int kObjFailed = 0;
inline constexpr int kObjRead = 1;
inline constexpr int kObjMaterialLibrary = 2;

// The count pass: kObjRead with the counts, kObjMaterialLibrary when the file
// names a material library, kObjFailed when it cannot be opened or is refused
// (an unknown "v" word writes "LoadOBJ: Unknown token \"%s\".\n" to the
// standard output).
int CountObj(const std::string& path, ObjCounts* counts);

// The read pass into the caller's arrays, sized from the count pass:
// counts.VertexCount positions, counts.TriangleCount triangles (0-based) and,
// when tex_coords is given, max(counts.TexCoordCount, counts.VertexCount)
// texture coordinates (entries the file does not reach are left alone).
// False when the file does not hold exactly those counts, holds a number that
// is not finite or an index outside the vertices, or names a material
// library. Nothing beyond the counts is ever written.
bool ReadObj(Vec3f* positions, Triangle* triangles, const std::string& path, TexCoord* tex_coords,
             const ObjCounts& counts);

// A whole OBJ file read in one pass into new model allocations: positions,
// triangles and, when the file has "vt" lines, one texture coordinate per
// vertex. The caller owns the arrays (Release frees them).
struct ObjMesh {
  Vec3f* Positions = nullptr;
  Triangle* Triangles = nullptr;
  TexCoord* TexCoords = nullptr;  // null without "vt" lines
  int32_t VertexCount = 0;
  int32_t TriangleCount = 0;

  ObjMesh() = default;
  ObjMesh(const ObjMesh&) = delete;
  ObjMesh& operator=(const ObjMesh&) = delete;
  ~ObjMesh() { Release(); }
  void Release();
};

// The count and read passes' result in one pass: kObjRead with the mesh,
// kObjMaterialLibrary, or kObjFailed (nothing allocated) for a file the read
// pass refuses. Reports progress by the part of the file read.
int ReadObjMesh(const std::string& path, ObjMesh* mesh);

// Replaces the current model by the file's mesh (a file of vertices without
// faces becomes a point cloud). kObjMaterialLibrary leaves the model alone
// for the asset-import library; kObjFailed leaves it too (the file is read
// and checked before the reset) and the caller shows kObjFileErrorText.
int ImportObj(const std::string& path);

// Writes the mesh with a header naming the file. With texture coordinates
// the user is asked whether to write the vertex normals and UVs too. False
// for missing positions or triangles, no triangle, or a failed write.
bool WriteObj(const Vec3f* vertex_normals, const TexCoord* tex_coords, const std::string& path,
              int32_t vertex_count, int32_t triangle_count, const Vec3f* positions,
              const Triangle* triangles);

// Cutting-tool OBJ: "v x y z", "vn x y z" and "f a//n b//n c//n" lines (the
// slashes may stand apart from the numbers); other lines are ignored.
struct ToolObjCounts {
  int32_t VertexCount = 0;  // "v" lines
  int32_t FaceCount = 0;    // "f" lines
  int32_t LineCount = 0;    // all lines
};

// Counts the lines and checks every face as it comes: each of its six
// numbers must lie from 1 to the number of "v" lines read so far, else all
// three counts are 0. Starts the progress display. None (after "File not
// found." on the error stream and the progress display ended) when the file
// cannot be opened.
std::optional<ToolObjCounts> CountToolObj(const std::string& path);

// Fills positions ("v"), normals ("vn") and 0-based triangles ("f") of the
// file, at most the capacities given (surplus lines are dropped; a face
// whose indices fall outside capacity.VertexCount is dropped). Reports
// progress against line_count - 4 and ends the progress display. False
// (after "File not found" on the error stream) when the file cannot be opened.
bool ReadToolObj(Vec3f* positions, Vec3f* normals, const std::string& path, int32_t line_count,
                 Triangle* triangles, const ToolObjCounts& capacity);
