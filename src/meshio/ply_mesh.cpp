#include "meshio/ply_mesh.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/ply_io/decimal_text.h"
#include "meshio/ply_io/ply_io.h"
#include "platform/dialogs.h"

namespace {

// The file opened for the library: the header read in text mode, and for a
// binary format read again from a fresh binary open (so a binary file whose
// header lines end in CR LF is refused: its first word is "ply\r").
struct OpenedPly {
  FILE* file = nullptr;
  std::unique_ptr<PlyReaderHandle> handle;

  ~OpenedPly() { Close(); }
  void Close() {
    handle.reset();
    if (file) std::fclose(file);
    file = nullptr;
  }

  bool Open(const std::string& path) {
    file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    handle = ReadPlyLibraryHeader(file, PlyOpenMode::Text, nullptr);
    if (handle && handle->format != kPlyAscii) {
      Close();
      file = std::fopen(path.c_str(), "rb");
      if (!file) return false;
      handle = ReadPlyLibraryHeader(file, PlyOpenMode::Binary, nullptr);
    }
    return handle != nullptr;
  }
};

const PlyPropertyInfo* FindProperty(const PlyElementInfo& e, const char* name) {
  for (const PlyPropertyInfo& p : e.properties)
    if (p.name == name) return &p;
  return nullptr;
}

PlyPropertyInfo ScalarRequest(const char* name, size_t offset) {
  PlyPropertyInfo r;
  r.name = name;
  r.stored_type = kPlyFloat32;
  r.offset = int32_t(offset);
  return r;
}

// Requests x, y, z and the colour and normal properties the element declares,
// in header order. False when x, y or z is missing, or when one of these
// properties is not a plain number (a list or string there is a broken file).
// colour_declared: a red, green or blue property of any type.
bool RequestVertexProperties(PlyReaderHandle& h, bool* colour_declared) {
  const PlyElementInfo& e = h.elements[h.current_element];
  static const struct {
    const char* name;
    size_t offset;
    bool required, colour;
  } kFields[] = {{"x", offsetof(PlyVertexRecord, x), true, false},
                 {"y", offsetof(PlyVertexRecord, y), true, false},
                 {"z", offsetof(PlyVertexRecord, z), true, false},
                 {"red", offsetof(PlyVertexRecord, red), false, true},
                 {"green", offsetof(PlyVertexRecord, green), false, true},
                 {"blue", offsetof(PlyVertexRecord, blue), false, true},
                 {"nx", offsetof(PlyVertexRecord, nx), false, false},
                 {"ny", offsetof(PlyVertexRecord, ny), false, false},
                 {"nz", offsetof(PlyVertexRecord, nz), false, false}};
  *colour_declared = false;
  for (const auto& f : kFields) {
    const PlyPropertyInfo* p = FindProperty(e, f.name);
    if (!p) {
      if (f.required) return PlyGetProperty(h, ScalarRequest(f.name, f.offset));  // warns
      continue;
    }
    if (p->kind != kPlyScalar) return false;
    if (f.colour) *colour_declared = true;
  }
  // Requests in header order.
  for (const PlyPropertyInfo& p : e.properties)
    for (const auto& f : kFields)
      if (p.name == f.name) PlyGetProperty(h, ScalarRequest(f.name, f.offset));
  return true;
}

// Requests "vertex_indices", else "vertex_index". 1: requested; 0: the face
// element has neither; -1: it is not a list (a broken file).
int RequestFaceList(PlyReaderHandle& h) {
  const PlyElementInfo& e = h.elements[h.current_element];
  const PlyPropertyInfo* p = FindProperty(e, "vertex_indices");
  if (!p) p = FindProperty(e, "vertex_index");
  if (!p) return 0;
  if (p->kind != kPlyList) return -1;
  PlyPropertyInfo r;
  r.name = p->name;
  r.kind = kPlyList;
  r.stored_type = kPlyInt32;
  r.offset = int32_t(offsetof(PlyFaceRecord, indices));
  r.count_stored_type = kPlyInt32;
  r.count_offset = int32_t(offsetof(PlyFaceRecord, index_count));
  return PlyGetProperty(h, r) ? 1 : 0;
}

// The records of all elements of that name.
int64_t RecordCount(const PlyReaderHandle& h, const char* name) {
  int64_t n = 0;
  for (const PlyElementInfo& e : h.elements)
    if (e.name == name) n += e.record_count;
  return n;
}

int64_t TotalVertexCount(const PlyReaderHandle& h) { return RecordCount(h, "vertex"); }

// Where the read pass puts what it reads.
struct ReadTarget {
  Vec3f* positions = nullptr;
  ColorRGBA* colors = nullptr;  // null: colours not read
  int64_t vertex_capacity = 0;
  Triangle* triangles = nullptr;
  int64_t triangle_capacity = 0;
  int64_t triangle_count = 0;
};

bool GrowTriangles(ReadTarget& t, int64_t needed) {
  if (needed > INT32_MAX) return false;
  const int64_t capacity = std::min<int64_t>(INT32_MAX, std::max(needed, 2 * t.triangle_capacity));
  void* p = std::realloc(t.triangles, sizeof(Triangle) * size_t(capacity));
  if (!p) ExitOutOfMemory(1);
  t.triangles = static_cast<Triangle*>(p);
  t.triangle_capacity = capacity;
  return true;
}

bool ReadVertices(PlyReaderHandle& h, int32_t count, int64_t* next, ReadTarget& t) {
  bool colour_declared;
  if (!RequestVertexProperties(h, &colour_declared)) return false;
  if (*next + count > t.vertex_capacity) return false;
  Vec3f* out = t.positions + *next;
  ColorRGBA* colors = t.colors ? t.colors + *next : nullptr;
  PlyVertexRecord r{};
  for (int32_t i = 0; i < count; ++i) {
    r.red = r.green = r.blue = 1.0f;
    if (!PlyGetElement(h, &r)) return false;
    if (!PointInRange(Vec3f(r.x, r.y, r.z))) return false;
    out[i] = Vec3f(r.x, r.y, r.z);
    if (colors) {
      const ColorRGBA c(r.red / 255.0f, r.green / 255.0f, r.blue / 255.0f, 1.0f);
      if (!std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b)) return false;
      colors[i] = c;
    }
  }
  *next += count;
  return true;
}

bool ReadFaces(PlyReaderHandle& h, int32_t count, uint32_t vertex_total, bool may_grow,
               ReadTarget& t) {
  const int request = RequestFaceList(h);
  if (request < 0) return false;
  if (request == 0) return PlySkipElement(h);
  ProgressTicker ticker{float(count)};
  PlyFaceRecord r{};
  Triangle* out = t.triangles;
  int64_t n = t.triangle_count;
  for (int32_t i = 0; i < count; ++i) {
    if (!PlyGetElement(h, &r)) return false;
    const int32_t corners = r.index_count;
    if (corners >= 3) {
      const int32_t* v = r.indices;
      for (int32_t k = 0; k < corners; ++k)
        if (static_cast<uint32_t>(v[k]) >= vertex_total) return false;
      const int64_t needed = n + corners - 2;
      if (needed > t.triangle_capacity) {
        t.triangle_count = n;
        if (!may_grow || !GrowTriangles(t, needed)) return false;
        out = t.triangles;
      }
      // A polygon becomes the fan of its first corner, as OBJ polygons do.
      out[n++] = Triangle(v[0], v[1], v[2]);
      for (int32_t k = 3; k < corners; ++k) out[n++] = Triangle(v[0], v[k - 1], v[k]);
    }
    ticker.Tick(i);
  }
  t.triangle_count = n;
  return true;
}

// The read pass over an opened file.
bool ReadMesh(PlyReaderHandle& h, bool may_grow, ReadTarget& t) {
  const int64_t total = TotalVertexCount(h);
  if (total > t.vertex_capacity) return false;
  int64_t next_vertex = 0;
  for (int i = 0; i < int(h.elements.size()); ++i) {
    int32_t count = 0;
    const std::string name = PlyElementDescription(h, i, &count);
    bool ok;
    if (name == "vertex") ok = ReadVertices(h, count, &next_vertex, t);
    else if (name == "face") ok = ReadFaces(h, count, uint32_t(total), may_grow, t);
    else ok = PlySkipElement(h);
    if (!ok) return false;
  }
  return true;
}

// "element <name> %d" as sscanf matches it: the line starts with the keyword,
// blanks between the words are optional, the count may have a sign.
bool MatchElementCount(const char* b, const char* e, const char* name, int32_t* count) {
  auto literal = [&](const char* word) {
    const size_t n = std::strlen(word);
    if (size_t(e - b) < n || std::memcmp(b, word, n) != 0) return false;
    b += n;
    return true;
  };
  auto blanks = [&] {
    while (b < e && FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
  };
  if (!literal("element")) return false;
  blanks();
  if (!literal(name)) return false;
  blanks();
  int64_t v;
  if (decimal_text::ParseIntegerPrefix(b, e, &v) == b) return false;
  *count = int32_t(std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, v)));
  return true;
}

bool LineIs(const char* b, const char* e, const char* text) {
  const size_t n = std::strlen(text);
  return size_t(e - b) == n && std::memcmp(b, text, n) == 0;
}

bool FailImport() {
  platform::ShowError("Error", kPlyFileErrorText);
  ProgressEnd();
  return false;
}

}  // namespace

bool ReadPlyHeader(const std::string& path, int32_t* vertex_count, int32_t* face_count,
                   int* colour_flag) {
  *vertex_count = 0;
  *face_count = 0;
  *colour_flag = 0;
  FileInput in;
  if (!in.Open(path)) return false;
  const char *b, *e;
  while (in.ReadLine(&b, &e)) {
    int32_t n;
    if (MatchElementCount(b, e, "vertex", &n)) {
      *vertex_count = n;
    } else if (LineIs(b, e, "property uchar red") || LineIs(b, e, "property uchar green") ||
               LineIs(b, e, "property uchar blue")) {
      *colour_flag = 1;
    } else if (MatchElementCount(b, e, "face", &n)) {
      *face_count = n;
      break;
    }
  }
  return true;
}

bool CountPlyTriangles(const std::string& path, int32_t* vertex_count, int32_t* triangle_count,
                       int* colour_flag) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || st.st_size == 0) return false;
  OpenedPly ply;
  if (!ply.Open(path)) return false;
  PlyReaderHandle& h = *ply.handle;
  int64_t vertices = 0, triangles = 0;
  int flag = 0;
  for (int i = 0; i < int(h.elements.size()); ++i) {
    int32_t count = 0;
    const std::string name = PlyElementDescription(h, i, &count);
    if (name == "vertex") {
      bool colour_declared;
      if (!RequestVertexProperties(h, &colour_declared)) return false;
      if (colour_declared) flag = 1;
      PlyVertexRecord r{};
      for (int32_t k = 0; k < count; ++k)
        if (!PlyGetElement(h, &r)) return false;
      vertices += count;
    } else if (name == "face") {
      const int request = RequestFaceList(h);
      if (request < 0) return false;
      if (request == 0) {
        if (!PlySkipElement(h)) return false;
        continue;
      }
      PlyFaceRecord r{};
      for (int32_t k = 0; k < count; ++k) {
        if (!PlyGetElement(h, &r)) return false;
        if (r.index_count >= 3) triangles += r.index_count - 2;
      }
    } else if (!PlySkipElement(h)) {
      return false;
    }
  }
  if (vertices > INT32_MAX || triangles > INT32_MAX) return false;
  *vertex_count = int32_t(vertices);
  *triangle_count = int32_t(triangles);
  *colour_flag = flag;
  return true;
}

bool ReadPlyMesh(const std::string& path, Vec3f* positions, ColorRGBA* colors, int colour_flag,
                 Triangle*& triangles, int32_t vertex_capacity, int32_t* triangle_capacity,
                 int32_t* triangle_count) {
  *triangle_count = 0;
  if (!positions || !triangles) return false;
  OpenedPly ply;
  if (!ply.Open(path)) return false;
  ReadTarget t;
  t.positions = positions;
  t.colors = colour_flag ? colors : nullptr;
  t.vertex_capacity = vertex_capacity;
  t.triangles = triangles;
  t.triangle_capacity = *triangle_capacity;
  const bool ok = ReadMesh(*ply.handle, true, t);
  triangles = t.triangles;
  *triangle_capacity = int32_t(t.triangle_capacity);
  *triangle_count = int32_t(t.triangle_count);
  return ok;
}

bool ImportPly(const std::string& path) {
  ProgressBegin();
  int32_t vertices = 0, faces = 0;
  int colour_flag = 0;
  if (!ReadPlyHeader(path, &vertices, &faces, &colour_flag)) return FailImport();
  int32_t triangles = faces;
  if (faces < kPlyCountPassFaceLimit &&
      !CountPlyTriangles(path, &vertices, &triangles, &colour_flag))
    return FailImport();
  // Vertices without faces are a point cloud (a scan, as most tools write
  // one).
  if (vertices < 3) return FailImport();

  // The library checks the element counts against the file's size before
  // anything is allocated; the model takes the vertex count it reads.
  OpenedPly ply;
  if (!ply.Open(path)) return FailImport();
  const int64_t total = TotalVertexCount(*ply.handle);
  if (total < 3 || total > INT32_MAX) return FailImport();
  // Where the count pass was skipped, the text scan's face count sizes the
  // triangle array; it is trusted only as far as the face elements the
  // library checked against the file's size (the scan may have found its
  // line anywhere in the file).
  if (faces >= kPlyCountPassFaceLimit)
    triangles = int32_t(std::min<int64_t>(RecordCount(*ply.handle, "face"), INT32_MAX));

  ReadTarget t;
  t.vertex_capacity = total;
  t.positions = ModelAllocateUninitialized<Vec3f>(total);
  CheckAllocationOrExit0(t.positions);
  if (colour_flag) {
    t.colors = ModelAllocateUninitialized<ColorRGBA>(total);
    CheckAllocationOrExit2(t.colors);
  }
  t.triangle_capacity = triangles;
  t.triangles = ModelAllocateUninitialized<Triangle>(triangles);
  CheckAllocationOrExit1(t.triangles);

  const bool ok = ReadMesh(*ply.handle, true, t);
  ply.Close();
  if (!ok) {
    ModelFree(t.positions);
    ModelFree(t.colors);
    ModelFree(t.triangles);
    return FailImport();
  }
  if (t.triangle_count < t.triangle_capacity)
    t.triangles = ShrinkAllocation(t.triangles, t.triangle_count);

  ResetSystem(true);
  InstallImportedMesh(t.positions, int32_t(total), t.triangles, int32_t(t.triangle_count),
                      t.colors);
  if (t.colors) ShowImportedColors();
  RefreshImportedMesh();
  ProgressEnd();
  return true;
}

bool WritePly(const std::string& path, int force_colors, int32_t vertex_count,
              int32_t triangle_count, const Vec3f* positions, const ColorRGBA* colors,
              const Triangle* triangles) {
  if (!positions || !triangles || triangle_count <= 0 || vertex_count < 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  bool with_colors = false;
  if (colors)
    with_colors = force_colors || platform::AskYesNo("Warning", "Do you want to export colors also?");
  out.Text("ply\nformat ascii 1.0\ncomment Exported by KvqScanner v1.9.0\nelement vertex ");
  out.Int(vertex_count).Text("\nproperty float x\nproperty float y\nproperty float z\n");
  if (with_colors) out.Text("property uchar red\nproperty uchar green\nproperty uchar blue\n");
  out.Text("element face ").Int(triangle_count);
  out.Text("\nproperty list uchar int vertex_indices\nend_header\n");
  // Channels outside 0..1 are clamped, so that every value fits its uchar.
  auto channel = [](float c) {
    const float v = c * 255.0f;
    return int64_t(v > 255.0f ? 255.0f : v > 0.0f ? v : 0.0f);
  };
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vec3f& p = positions[i];
    out.Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z);
    if (with_colors) {
      const ColorRGBA& c = colors[i];
      out.Char(' ').Int(channel(c.r)).Char(' ').Int(channel(c.g)).Char(' ').Int(channel(c.b));
    }
    out.Char('\n');
  }
  for (int32_t t = 0; t < triangle_count; ++t) {
    const Triangle& tri = triangles[t];
    out.Text("3 ").Int(tri[0]).Char(' ').Int(tri[1]).Char(' ').Int(tri[2]).Char('\n');
  }
  return out.Finish();
}
