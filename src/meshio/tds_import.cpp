// The 3DS chunk walker and the import built on it.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include "meshio/file_input.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/tds_io.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "platform/dialogs.h"

namespace {

enum class Pass { Count, Size, Read };

uint16_t U16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t U32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
float F32(const unsigned char* p) {
  const uint32_t v = U32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// One walk over the file. The stack holds the end of every entered chunk;
// a chunk must end within its parent, so the walk always advances and ends.
// The Read pass also tells whether the file has a material and a face list
// naming one: only then can an object have a material colour.
bool Walk(FileInput& in, Pass pass, MeshObject* list, int32_t n, int32_t* count,
          bool* face_materials = nullptr) {
  bool material_seen = false, face_material_seen = false;
  const int64_t size = in.Size();
  std::vector<int64_t> ends{size};
  int32_t current = -1;
  char pending_name[20] = {};
  bool named = false;
  MeshObject* object = nullptr;  // the current object's record, when the list holds it
  int32_t vertices_read = 0;     // of the current object, in this pass
  while (in.Position() < size) {
    const int64_t at = in.Position();
    while (ends.size() > 1 && at >= ends.back()) ends.pop_back();
    const int64_t parent_end = ends.back();
    if (at + 6 > parent_end || !in.Ensure(6)) return false;
    const uint16_t id = U16(in.Data());
    const uint32_t length = U32(in.Data() + 2);
    if (length < 6 || at + int64_t(length) > parent_end) return false;
    in.Advance(6);
    const int64_t end = at + int64_t(length);
    const int64_t content = int64_t(length) - 6;
    switch (id) {
      case 0x4D4D:
      case 0x3D3D:
        ends.push_back(end);
        continue;
      case 0x4000: {
        // The name ends at its zero, which must lie within the chunk.
        int64_t k = 0;
        std::memset(pending_name, 0, sizeof pending_name);
        for (;; ++k) {
          if (k >= content || !in.Ensure(1)) return false;
          const char ch = char(*in.Data());
          in.Advance(1);
          if (ch == '\0') break;
          if (k < 19) pending_name[k] = ch;
        }
        named = true;
        ends.push_back(end);
        continue;
      }
      case 0x4100:
        ++current;
        object = (pass != Pass::Count && current < n) ? &list[current] : nullptr;
        if (object && pass == Pass::Size) {
          std::memcpy(object->Name, named ? pending_name : "", named ? 20 : 1);
          object->VertexCount = 0;
          object->TriangleCount = 0;
        }
        named = false;
        vertices_read = 0;
        ends.push_back(end);
        continue;
      case 0x4110:
      case 0x4120:
      case 0x4140: {
        if (content < 2 || !in.Ensure(2)) return false;
        const int64_t items = U16(in.Data());
        in.Advance(2);
        const int64_t item_size = id == 0x4110 ? 12 : id == 0x4120 ? 8 : 8;
        if (2 + items * item_size > content) return false;
        if (!object || pass == Pass::Count) break;
        if (pass == Pass::Size) {
          if (id == 0x4110) object->VertexCount = int32_t(items);
          if (id == 0x4120) object->TriangleCount = int32_t(items);
          break;
        }
        for (int64_t i = 0; i < items; ++i) {
          if (!in.Ensure(size_t(item_size))) return false;
          const unsigned char* p = in.Data();
          if (id == 0x4110 && i < object->VertexCount) {
            object->Vertices[i] = Vec3f(F32(p), F32(p + 4), F32(p + 8));
          } else if (id == 0x4120 && i < object->TriangleCount) {
            const uint16_t a = U16(p), b = U16(p + 2), c = U16(p + 4);
            // An index beyond the vertices read so far (faces before their
            // vertex list, or past its end) would reach outside the model.
            if (a >= vertices_read || b >= vertices_read || c >= vertices_read) return false;
            object->Triangles[i] = Triangle(a, b, c);
          } else if (id == 0x4140 && i < object->VertexCount && object->TexCoords) {
            object->TexCoords[i] = TexCoord{F32(p), F32(p + 4)};
          }
          in.Advance(size_t(item_size));
        }
        if (id == 0x4110) vertices_read = int32_t(std::min<int64_t>(items, object->VertexCount));
        if (id == 0x4120) {
          // The face list's sub-chunks follow as ordinary chunks.
          ends.push_back(end);
          continue;
        }
        break;
      }
      case 0xAFFF:
        material_seen = true;
        break;
      case 0x4130:
        face_material_seen = true;
        break;
      default:
        break;
    }
    // Past the rest of the chunk.
    if (!in.Skip(end - in.Position())) return false;
  }
  // A face list within the Count pass is not checked against the vertices;
  // the Read pass that follows every Count checks it.
  if (count) *count = current + 1;
  if (face_materials) *face_materials = material_seen && face_material_seen;
  return true;
}

enum class ReadResult { Unreadable, NoObject, Read };

// The three passes into `out`, every check done before anything changes.
ReadResult Read3dsFile(const std::string& path, PendingMeshObjects* out, bool print_count) {
  FileInput in;
  int32_t count = 0;
  if (!in.Open(path) || !Count3dsObjects(in, &count)) return ReadResult::Unreadable;
  if (print_count) {
    std::printf("Number of Total Objects = %d\n", count);
    std::fflush(stdout);
  }
  if (count == 0) return ReadResult::NoObject;
  out->Create(count);
  if (!in.Open(path) || !Size3dsObjects(in, out->list, count)) return ReadResult::Unreadable;
  int64_t vertices = 0, triangles = 0;
  for (int32_t i = 0; i < count; ++i) {
    AllocateObjectArrays(out->list[i], true);
    vertices += out->list[i].VertexCount;
    triangles += out->list[i].TriangleCount;
  }
  bool face_materials = false;
  if (!in.Open(path) || !Walk(in, Pass::Read, out->list, count, nullptr, &face_materials))
    return ReadResult::Unreadable;
  if (vertices == 0 || triangles == 0) return ReadResult::NoObject;
  // lib3ds reads the whole file again, meshes and all: only for colours.
  if (face_materials) Apply3dsMaterialColors(path, out->list, count);
  return ReadResult::Read;
}

}  // namespace

bool Count3dsObjects(FileInput& in, int32_t* count) {
  return Walk(in, Pass::Count, nullptr, 0, count);
}

bool Size3dsObjects(FileInput& in, MeshObject* list, int32_t n) {
  return Walk(in, Pass::Size, list, n, nullptr);
}

bool Read3dsObjects(FileInput& in, MeshObject* list, int32_t n) {
  return Walk(in, Pass::Read, list, n, nullptr);
}

void Apply3dsMaterialColors(const std::string& path, MeshObject* list, int32_t n) {
  Lib3dsFile* file = lib3ds_file_load(path.c_str());
  if (!file) return;
  int32_t meshes = 0;
  for (Lib3dsMesh* m = file->meshes; m; m = m->next) ++meshes;
  // lib3ds keeps its meshes sorted by name, so they are matched to the
  // records by the name the records keep; an ambiguous name matches nothing.
  if (meshes == n) {
    for (int32_t i = 0; i < n; ++i) {
      Lib3dsMesh* match = nullptr;
      int found = 0;
      for (Lib3dsMesh* m = file->meshes; m; m = m->next)
        if (std::strncmp(m->name, list[i].Name, 19) == 0) {
          match = m;
          ++found;
        }
      int same = 0;
      for (int32_t j = 0; j < n; ++j) same += std::strncmp(list[j].Name, list[i].Name, 19) == 0;
      if (found != 1 || same != 1 || match->faces < 1 || !match->faceL) continue;
      if (match->faceL[0].material[0] == '\0') continue;
      Lib3dsMaterial* material = lib3ds_file_material_by_name(file, match->faceL[0].material);
      if (!material) continue;
      list[i].Color = ColorRGBA(material->diffuse[0], material->diffuse[1], material->diffuse[2], 1);
    }
  }
  lib3ds_file_free(file);
}

int Import3ds(const std::string& path) {
  PendingMeshObjects pending;
  const ReadResult r = Read3dsFile(path, &pending, true);
  if (r == ReadResult::Unreadable) return 0;
  if (r == ReadResult::NoObject) {
    platform::ShowError("Error", k3dsNoObjectText);
    ProgressEnd();
    return 0;
  }
  ResetSystem(true);
  pending.Adopt();
  JoinMeshObjects(true);
  return 1;
}

bool Load3dsObjects(const std::string& path) {
  PendingMeshObjects pending;
  if (Read3dsFile(path, &pending, false) != ReadResult::Read) return false;
  pending.Adopt();
  return true;
}
