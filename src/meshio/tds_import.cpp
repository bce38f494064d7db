// The 3DS chunk walker and the import built on it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "meshio/file_input.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/tds_io.h"
#include "model/geometry.h"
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

// The material colours, gathered by the Read pass: every material in the
// file's order, and for each object the material its first face names.
struct MaterialScan {
  struct Material {
    std::string name;
    // Until a colour chunk says otherwise: the grey 3D Studio gives a new
    // material (and lib3ds, which once read these colours, too).
    float diffuse[3] = {0.588235f, 0.588235f, 0.588235f};
  };
  std::vector<Material> materials;
  std::vector<std::string> first_face_material;  // per object; empty: none
};

// A chunk's content, whole, for the small chunks read field by field.
bool ReadContent(FileInput& in, int64_t length, std::vector<unsigned char>* out) {
  out->resize(size_t(length));
  return out->empty() || in.Read(out->data(), out->size()) == out->size();
}

// The sub-chunks of content [at, end) of a buffer: each one's id and content
// range to `visit`; false when one does not fit or `visit` says so.
template <class Visit>
bool ForEachSubChunk(const unsigned char* p, size_t at, size_t end, Visit visit) {
  while (at < end) {
    if (end - at < 6) return false;
    const uint16_t id = U16(p + at);
    const uint32_t length = U32(p + at + 2);
    if (length < 6 || length > end - at) return false;
    if (!visit(id, at + 6, at + length)) return false;
    at += length;
  }
  return true;
}

// A zero-terminated name within [at, end); false when it has no zero there.
bool ReadName(const unsigned char* p, size_t at, size_t end, std::string* name) {
  if (at >= end) return false;
  const void* zero = std::memchr(p + at, 0, end - at);
  if (!zero) return false;
  name->assign(reinterpret_cast<const char*>(p + at), static_cast<const unsigned char*>(zero) - (p + at));
  return true;
}

// A diffuse colour chunk's content. The linear colours (0x0012 bytes, 0x0013
// floats) win over the gamma-corrected ones (0x0011 bytes, 0x0010 floats)
// within one chunk, whatever their order; otherwise the last one holds. A
// colour that is not finite is passed over.
bool ReadDiffuse(const unsigned char* p, size_t at, size_t end, float rgb[3]) {
  bool linear = false;
  return ForEachSubChunk(p, at, end, [&](uint16_t id, size_t from, size_t to) {
    const bool floats = id == 0x0010 || id == 0x0013;
    if (id < 0x0010 || id > 0x0013) return true;
    if (to - from < (floats ? 12u : 3u)) return false;
    const bool is_linear = id == 0x0012 || id == 0x0013;
    if (linear && !is_linear) return true;
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = floats ? F32(p + from + 4 * k) : p[from + k] / 255.0f;
    if (!std::isfinite(c[0]) || !std::isfinite(c[1]) || !std::isfinite(c[2])) return true;
    std::copy(c, c + 3, rgb);
    linear = linear || is_linear;
    return true;
  });
}

// A material entry's content: its name (the last name chunk) and diffuse
// colour (the last diffuse chunk). False when its chunks do not fit.
bool ReadMaterial(const std::vector<unsigned char>& content, MaterialScan::Material* m) {
  const unsigned char* p = content.data();
  return ForEachSubChunk(p, 0, content.size(), [&](uint16_t id, size_t from, size_t to) {
    if (id == 0xA000) return ReadName(p, from, to, &m->name);
    if (id == 0xA020) return ReadDiffuse(p, from, to, m->diffuse);
    return true;
  });
}

// A face-material group's content: the material's name, a count and that
// many face indices. True with `names_first` set when face 0 is among them.
bool ReadFaceGroup(const std::vector<unsigned char>& content, int64_t faces, std::string* name,
                   bool* names_first) {
  const unsigned char* p = content.data();
  const size_t size = content.size();
  if (!ReadName(p, 0, size, name)) return false;
  size_t at = name->size() + 1;
  if (size - at < 2) return false;
  const size_t count = U16(p + at);
  at += 2;
  if (count > (size - at) / 2) return false;
  *names_first = false;
  for (size_t i = 0; i < count; ++i)
    if (U16(p + at + 2 * i) == 0 && faces > 0) *names_first = true;
  return true;
}

// One walk over the file. The stack holds the end of every entered chunk;
// a chunk must end within its parent, so the walk always advances and ends.
// The Read pass also gathers the material colours into `materials`; a
// material or face-material group whose own fields do not fit is passed over.
bool Walk(FileInput& in, Pass pass, MeshObject* list, int32_t n, int32_t* count,
          MaterialScan* materials = nullptr) {
  if (materials) materials->first_face_material.assign(size_t(std::max(n, 0)), std::string());
  std::vector<unsigned char> content_bytes;
  int64_t face_list_end = -1, face_list_items = 0;  // the current object's face list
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
        face_list_end = -1;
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
            const float x = F32(p), y = F32(p + 4), z = F32(p + 8);
            if (!PointInRange(Vec3f(x, y, z))) return false;
            object->Vertices[i] = Vec3f(x, y, z);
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
          // The face list's sub-chunks follow as ordinary chunks; a new face
          // list replaces the faces, and their materials, of one before it.
          face_list_end = end;
          face_list_items = items;
          if (materials) materials->first_face_material[size_t(current)].clear();
          ends.push_back(end);
          continue;
        }
        break;
      }
      case 0xAFFF:
        if (materials) {
          if (!ReadContent(in, content, &content_bytes)) return false;
          MaterialScan::Material m;
          if (ReadMaterial(content_bytes, &m)) materials->materials.push_back(std::move(m));
        }
        break;
      case 0x4130:
        // A group of the current object's face list.
        if (materials && object && parent_end == face_list_end) {
          if (!ReadContent(in, content, &content_bytes)) return false;
          std::string name;
          bool names_first = false;
          if (ReadFaceGroup(content_bytes, face_list_items, &name, &names_first) && names_first)
            materials->first_face_material[size_t(current)] = name;
        }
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
  return true;
}

// Each object whose first face names a material gets that material's diffuse
// colour (the first material of the name, as materials may come after the
// objects that use them); the others keep theirs.
void ApplyMaterialColors(const MaterialScan& scan, MeshObject* list, int32_t n) {
  for (int32_t i = 0; i < n && size_t(i) < scan.first_face_material.size(); ++i) {
    const std::string& name = scan.first_face_material[size_t(i)];
    if (name.empty() || list[i].TriangleCount < 1) continue;
    for (const MaterialScan::Material& m : scan.materials)
      if (m.name == name) {
        list[i].Color = ColorRGBA(m.diffuse[0], m.diffuse[1], m.diffuse[2], 1);
        break;
      }
  }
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
  MaterialScan materials;
  if (!in.Open(path) || !Walk(in, Pass::Read, out->list, count, nullptr, &materials))
    return ReadResult::Unreadable;
  if (vertices == 0 || triangles == 0) return ReadResult::NoObject;
  ApplyMaterialColors(materials, out->list, count);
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
