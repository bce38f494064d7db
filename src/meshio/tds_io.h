#pragma once
// 3D Studio (.3ds) files: the import through the program's own chunk walker
// (material colours included) and the export of the model as one
// object with one material.
#include <cstdint>
#include <string>
#include <vector>

class FileOutput;

inline constexpr const char* k3dsFaceLimitText =
    "This mesh is not supported for 3DS file format.Maximum Maximum number of faces for 3DS "
    "file is 65535.";
inline constexpr const char* k3dsObjectName = "KvqScanner";

// One material of the export.
struct Material3ds {
  std::string Name;
  float Ambient[3] = {0, 0, 0};
  float Diffuse[3] = {0, 0, 0};
  float Specular[3] = {0, 0, 0};
  // 0 to 1, written as whole percentages.
  float Shininess = 0, ShininessStrength = 0, Transparency = 0, TransparencyFalloff = 0,
        ReflectionBlur = 0, SelfIllumination = 0;
  uint16_t Shading = 0;
};
struct Materials3dsRecord {
  std::vector<Material3ds> Materials;
};

// The export's one material, "Default".
void Make3dsDefaultMaterial(Materials3dsRecord& record);

// Writes the current model; false without a message when there is nothing to
// write, the path does not end in "3ds" or a write failed. A model above
// 65,535 faces or vertices (the format's 16-bit counts and indices) gets the
// "Warning" box with k3dsFaceLimitText and is not written.
bool Write3ds(const std::string& path, const Materials3dsRecord& record);

// The writer context and the chunk writers. Each returns the bytes it wrote,
// its 6-byte header included.
struct Writer3dsContext {
  FileOutput* file = nullptr;
  int32_t EditorLength = 0;
  int64_t EditorLengthPosition = 0;
  int32_t MainLength = 0;
  int64_t MainLengthPosition = 0;
};
int32_t Write3dsChunkMain(Writer3dsContext& c, const Materials3dsRecord& record);
int32_t Write3dsChunkEditor(Writer3dsContext& c, const Materials3dsRecord& record);
int32_t Write3dsChunkMeshVersion(Writer3dsContext& c);
int32_t Write3dsChunkMaterial(Writer3dsContext& c, const Material3ds& material);
int32_t Write3dsChunkColor(Writer3dsContext& c, const float rgb[3]);
int32_t Write3dsChunkString(Writer3dsContext& c, const std::string& text);
int32_t Write3dsChunkNamedObject(Writer3dsContext& c, const char* name, const float* vertices,
                                 int32_t vertex_count, const uint16_t* faces, int32_t face_count);
int32_t Write3dsChunkTriangleMesh(Writer3dsContext& c, const float* vertices, int32_t vertex_count,
                                  const uint16_t* faces, int32_t face_count);
int32_t Write3dsChunkVertexList(Writer3dsContext& c, const float* vertices, int32_t count);
int32_t Write3dsChunkFaceList(Writer3dsContext& c, const uint16_t* faces, int32_t count);
// Back-patches the editor and main lengths and closes the file; false when a
// write or the close failed.
bool Write3dsChunkFinish(Writer3dsContext& c);

// --- Import ---

struct MeshObject;
class FileInput;

inline constexpr const char* k3dsNoObjectText =
    "File does not have any object. Please try again with different file.";

// The walker's three passes over an opened file (each pass opens it afresh).
// Every chunk must be at least its header long and lie inside its parent,
// every list's count must fit its chunk, every face index must lie below
// its object's vertex count and every vertex must be finite; a file that
// breaks one is malformed (false).
// Pass 1: the number of triangle-mesh chunks.
bool Count3dsObjects(FileInput& in, int32_t* count);
// Pass 2: each record's name (at most 19 characters), vertex and triangle
// counts; records beyond n are not touched.
bool Size3dsObjects(FileInput& in, MeshObject* list, int32_t n);
// Pass 3: vertices, faces and UVs into the arrays sized from pass 2.
bool Read3dsObjects(FileInput& in, MeshObject* list, int32_t n);

// Replaces the model with the file's objects, joined, each in the diffuse
// colour of the material its first face names (palette colours for the
// others). 1 done; 0 refused: a file that
// cannot be opened or is malformed (no message, so that the dispatcher tries
// the asset-import library) or one without objects ("Error" box
// k3dsNoObjectText). A refused file leaves the model as it was.
int Import3ds(const std::string& path);
// The append road's object reader: MeshObjectList becomes the file's
// records, with arrays and colours; false (nothing changed) as Import3ds
// refuses, without a message.
bool Load3dsObjects(const std::string& path);
