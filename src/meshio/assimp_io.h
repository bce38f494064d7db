#pragma once
// The bridge to the asset-import library: every mesh of the imported scene
// becomes one MeshObject record (positions, first UV channel, triangles, the
// diffuse colour of its material).
#include <cstdint>
#include <string>

inline constexpr unsigned kAssimpImportFlags = 0x4810A;  // join, triangulate,
    // pre-transform, sort by primitive type, generate UVs
inline constexpr const char* kAssimpIncompatibleText =
    "File is not compatible or it does not have any object. Please try again with different file.";

// The library runs apart, in the reader program (library_reader.h): a file
// on which it crashes, aborts, hangs or reaches the memory limit ends the
// reader only, shows "File data doesn't match or incompatible." and keeps
// the model.

// Replaces the model with the scene's meshes, joined, with their colours
// (palette colours for meshes without a material). False when the library
// reads no scene (no message), the scene has no mesh (the "Error" box
// "File does not have any object...") or no triangles and at most one vertex
// in all, a vertex that is not finite, a scene the library's
// post-processing cannot take, or a RAW file on which the library's reader
// would end the program (a mesh of triangles with and without colour) ("File
// is not compatible..."), or when the reader ended; a refused file keeps the
// model.
bool ImportWithAssimp(const std::string& path);
// The same as an import reader of the dispatcher: 1 done, 0 refused,
// kImportReaderEnded when the reader ended (the road stops there).
int ImportWithAssimpApart(const std::string& path);
// The records alone (for the append road), and their totals; false silently
// under the same conditions (a reader that ended shows its box), the list
// then unchanged.
bool LoadWithAssimp(const std::string& path, int64_t* vertex_total, int64_t* triangle_total);

// The same reads in this process, with the same results: what the reader
// program does, and the measure of what it costs.
bool ImportWithAssimpInProcess(const std::string& path);
bool LoadWithAssimpInProcess(const std::string& path, int64_t* vertex_total,
                             int64_t* triangle_total);

class ReaderAnswerWriter;
// The reader program's road: the scene read and its records written as the
// answer.
void AnswerAssimpScene(const std::string& path, ReaderAnswerWriter& out);

// A RAW file on which the library's reader would end the program: one of its
// meshes (the triangles of one group and one texture name) would hold
// triangles with a colour (12 numbers) and triangles without (9). Groups and
// texture names are told apart by their first word, which may refuse a file
// the reader would have split into more meshes, never one it would end on.
bool RawFileWouldEndTheReader(const std::string& path);
