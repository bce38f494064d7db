/*
 * Writes the current model as a 3DS chunk tree: a main chunk holding two fixed chunks and the
 * editor chunk, which holds a mesh version, the materials and one named triangle-mesh object. Each
 * chunk writer emits its header and content in file order and returns its byte count, header
 * included. A chunk whose size is known only afterwards gets a zero placeholder from OpenChunk and
 * is back-patched through PatchLength. Write3dsChunkMain records the main and editor length
 * positions in the context, Write3ds adds the object's length to EditorLength, and
 * Write3dsChunkFinish patches both and closes the file, so the calls must run in that order on one
 * context.
 */
#include "meshio/tds_io.h"

#include <vector>

#include "meshio/file_output.h"
#include "model/mesh_record.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace {

// Every chunk starts with a 2-byte id and a 4-byte little-endian length that counts these 6 bytes
// as well as the content.
constexpr int32_t kHeader = 6;

// Opens a chunk: its id and a length placeholder; returns where the length goes.
int64_t OpenChunk(FileOutput& f, uint16_t id) {
  f.Uint16LE(id);
  // The position just after the id, where the zero placeholder goes, is what PatchLength later
  // overwrites.
  const int64_t at = f.Position();
  f.Int32LE(0);
  return at;
}

void PatchLength(FileOutput& f, int64_t at, int32_t length) {
  // Splits the length into four little-endian bytes and overwrites the placeholder at `at`.
  const unsigned char b[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                              uint8_t(uint32_t(length) >> 24)};
  f.Patch(at, b, 4);
}

// A chunk whose content is one fixed-size value.
int32_t Uint32Chunk(FileOutput& f, uint16_t id, uint32_t v) {
  // The length is fixed at 10: the 6-byte header and the 4-byte value.
  f.Uint16LE(id).Int32LE(kHeader + 4).Int32LE(int32_t(v));
  return kHeader + 4;
}

int32_t PercentChunk(FileOutput& f, uint16_t id, float value) {
  // An outer chunk of 14 bytes wrapping one 8-byte percentage sub-chunk (id 0x0030). The
  // percentage is truncated, so 0.127 gives 12.
  f.Uint16LE(id).Int32LE(kHeader + 8);
  f.Uint16LE(0x0030).Int32LE(kHeader + 2).Uint16LE(uint16_t(int(value * 100.0f)));
  return kHeader + 8;
}

}  // namespace

// Ambient 0.2, diffuse 0.9 and specular 1; the percentages and shading keep the Material3ds
// defaults of 0. `assign` drops any materials the record held before.
void Make3dsDefaultMaterial(Materials3dsRecord& record) {
  Material3ds m;
  m.Name = "Default";
  for (int k = 0; k < 3; ++k) {
    m.Ambient[k] = 0.2f;
    m.Diffuse[k] = 0.9f;
    m.Specular[k] = 1.0f;
  }
  record.Materials.assign(1, m);
}

int32_t Write3dsChunkString(Writer3dsContext& c, const std::string& text) {
  // The terminating zero is written and counted, so "Default" takes 8 bytes.
  c.file->Bytes(text.c_str(), text.size() + 1);
  return int32_t(text.size() + 1);
}

int32_t Write3dsChunkColor(Writer3dsContext& c, const float rgb[3]) {
  c.file->Uint16LE(0x0011).Int32LE(kHeader + 3);
  // Each channel is rounded to a byte, so 0.2 gives 51.5 and then 51, and 0.9 gives 230.
  for (int k = 0; k < 3; ++k) c.file->Char(char(uint8_t(int(double(rgb[k]) * 255.0 + 0.5))));
  return kHeader + 3;
}

// The length starts at its own 6-byte header. For "Default" it is 6 + 14 (name) + 3 × 15 (colours)
// + 6 × 14 (percentages) + 8 (shading) = 157.
int32_t Write3dsChunkMaterial(Writer3dsContext& c, const Material3ds& m) {
  FileOutput& f = *c.file;
  const int64_t at = OpenChunk(f, 0xAFFF);
  int32_t length = kHeader;
  const int64_t name_at = OpenChunk(f, 0xA000);
  const int32_t name_length = kHeader + Write3dsChunkString(c, m.Name);
  PatchLength(f, name_at, name_length);
  length += name_length;
  const std::pair<uint16_t, const float*> colours[3] = {
      {0xA010, m.Ambient}, {0xA020, m.Diffuse}, {0xA030, m.Specular}};
  for (const auto& [id, rgb] : colours) {
    // The wrapper's header is written here and Write3dsChunkColor writes the 9-byte colour inside
    // it, so each entry adds 15.
    f.Uint16LE(id).Int32LE(kHeader + 9);
    length += kHeader + Write3dsChunkColor(c, rgb);
  }
  const std::pair<uint16_t, float> percents[6] = {
      {0xA040, m.Shininess},      {0xA041, m.ShininessStrength},   {0xA050, m.Transparency},
      {0xA052, m.TransparencyFalloff}, {0xA053, m.ReflectionBlur}, {0xA084, m.SelfIllumination}};
  for (const auto& [id, value] : percents) length += PercentChunk(f, id, value);
  f.Uint16LE(0xA100).Int32LE(kHeader + 2).Uint16LE(m.Shading);
  length += kHeader + 2;
  PatchLength(f, at, length);
  return length;
}

int32_t Write3dsChunkMeshVersion(Writer3dsContext& c) { return Uint32Chunk(*c.file, 0x3D3E, 2); }

int32_t Write3dsChunkEditor(Writer3dsContext& c, const Materials3dsRecord& record) {
  c.EditorLengthPosition = OpenChunk(*c.file, 0x3D3D);
  c.EditorLength = kHeader + Write3dsChunkMeshVersion(c);
  for (const Material3ds& m : record.Materials) c.EditorLength += Write3dsChunkMaterial(c, m);
  return c.EditorLength;
}

// Before the editor is added, MainLength is 6 + 10 + 10 = 26.
int32_t Write3dsChunkMain(Writer3dsContext& c, const Materials3dsRecord& record) {
  FileOutput& f = *c.file;
  c.MainLengthPosition = OpenChunk(f, 0x4D4D);
  c.MainLength = kHeader + Uint32Chunk(f, 0x0002, 4);
  f.Uint16LE(0x0100).Int32LE(kHeader + 4).Float32LE(1.0f);
  c.MainLength += kHeader + 4;
  // The editor's length is added when it is finished.
  Write3dsChunkEditor(c, record);
  return c.MainLength;
}

int32_t Write3dsChunkVertexList(Writer3dsContext& c, const float* vertices, int32_t count) {
  FileOutput& f = *c.file;
  // 6 header bytes, a 2-byte count and 12 bytes per vertex. For example, 100 vertices give 1208
  // bytes. The count is written as 16 bits, so Write3ds refuses larger models.
  const int32_t length = kHeader + 2 + 12 * count;
  f.Uint16LE(0x4110).Int32LE(length).Uint16LE(uint16_t(count));
  for (int64_t i = 0; i < 3 * int64_t(count); ++i) f.Float32LE(vertices[i]);
  return length;
}

int32_t Write3dsChunkFaceList(Writer3dsContext& c, const uint16_t* faces, int32_t count) {
  FileOutput& f = *c.file;
  // Each face takes 8 bytes (three indices and the flag 7). The smoothing sub-chunk holds one
  // 4-byte group per face, all 1, and is counted inside the face list. For example, 10 faces give
  // 46 + 6 + 2 + 80 = 134.
  const int32_t smoothing = kHeader + 4 * count;
  const int32_t length = kHeader + 2 + 8 * count + smoothing;
  f.Uint16LE(0x4120).Int32LE(length).Uint16LE(uint16_t(count));
  for (int64_t i = 0; i < count; ++i)
    f.Uint16LE(faces[3 * i]).Uint16LE(faces[3 * i + 1]).Uint16LE(faces[3 * i + 2]).Uint16LE(7);
  f.Uint16LE(0x4150).Int32LE(smoothing);
  for (int32_t i = 0; i < count; ++i) f.Int32LE(1);
  return length;
}

int32_t Write3dsChunkTriangleMesh(Writer3dsContext& c, const float* vertices, int32_t vertex_count,
                                  const uint16_t* faces, int32_t face_count) {
  FileOutput& f = *c.file;
  const int64_t at = OpenChunk(f, 0x4100);
  int32_t length = kHeader + Write3dsChunkVertexList(c, vertices, vertex_count);
  length += Write3dsChunkFaceList(c, faces, face_count);
  // Twelve floats follow: three identity axis rows, then a zero origin.
  f.Uint16LE(0x4160).Int32LE(kHeader + 48);
  const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (float v : axes) f.Float32LE(v);
  length += kHeader + 48;
  PatchLength(f, at, length);
  return length;
}

int32_t Write3dsChunkNamedObject(Writer3dsContext& c, const char* name, const float* vertices,
                                 int32_t vertex_count, const uint16_t* faces, int32_t face_count) {
  const int64_t at = OpenChunk(*c.file, 0x4000);
  int32_t length = kHeader + Write3dsChunkString(c, name);
  length += Write3dsChunkTriangleMesh(c, vertices, vertex_count, faces, face_count);
  PatchLength(*c.file, at, length);
  return length;
}

bool Write3dsChunkFinish(Writer3dsContext& c) {
  // The editor is patched first because main's length must include the editor's finished length.
  // The context's file is cleared afterwards.
  PatchLength(*c.file, c.EditorLengthPosition, c.EditorLength);
  c.MainLength += c.EditorLength;
  PatchLength(*c.file, c.MainLengthPosition, c.MainLength);
  const bool ok = c.file->Finish();
  c.file = nullptr;
  return ok;
}

bool Write3ds(const std::string& path, const Materials3dsRecord& record) {
  // Every check runs before the file is created, so a refused model leaves no file behind.
  if (!MeshRecord.Positions || !MeshRecord.Triangles || MeshRecord.TriangleCount == 0) return false;
  // Counts and indices are 16-bit: a larger model would be cut, not written.
  if (MeshRecord.TriangleCount > 65535 || MeshRecord.VertexCount > 65535) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", k3dsFaceLimitText);
    return false;
  }
  if (!HasExtension(path, ".3ds")) return false;
  FileOutput file;
  if (!file.Create(path)) return false;
  Writer3dsContext c;
  c.file = &file;
  Write3dsChunkMain(c, record);

  const int32_t nv = MeshRecord.VertexCount, nt = MeshRecord.TriangleCount;
  std::vector<float> vertices(3 * size_t(nv));
  for (int32_t i = 0; i < nv; ++i) {
    vertices[3 * size_t(i)] = MeshRecord.Positions[i].x;
    vertices[3 * size_t(i) + 1] = MeshRecord.Positions[i].y;
    vertices[3 * size_t(i) + 2] = MeshRecord.Positions[i].z;
  }
  std::vector<uint16_t> faces(3 * size_t(nt));
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) faces[3 * size_t(t) + k] = uint16_t(MeshRecord.Triangles[t][k]);
  // The object's length goes into EditorLength; MainLength receives it through the editor in
  // Write3dsChunkFinish.
  c.EditorLength +=
      Write3dsChunkNamedObject(c, k3dsObjectName, vertices.data(), nv, faces.data(), nt);
  return Write3dsChunkFinish(c);
}
