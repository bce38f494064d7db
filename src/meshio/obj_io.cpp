/*
 * Reads and writes Wavefront OBJ text. WalkObj walks the lines and hands each vertex,
 * texture-coordinate and face line to a sink, so one walker serves three readers. CountSink and
 * ReadSink form the two-pass route: CountObj counts, the caller sizes the arrays, and ReadObj
 * fills them and must reach the same counts. GrowingSink reads in a single pass into growing
 * arrays for ReadObjMesh and ImportObj. Faces of any corner count are fanned around their first
 * corner; WriteObj writes the model back, and CountToolObj and ReadToolObj handle a stricter
 * triangle form in the same count-then-fill order.
 */
#include "meshio/obj_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "meshio/text_scan.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace {

using text_scan::NextWord;
using text_scan::SkipSpace;

// In unsigned arithmetic every byte below '0' wraps to a large value, so one comparison tests both
// ends of the range.
inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

inline const char* WordEnd(const char* p, const char* e) {
  while (p < e && !FileInput::IsSpace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

// A decimal integer at p (optional sign) as sscanf's %d reads it inside a
// word; p moves past it. Values beyond any index saturate.
inline bool ParseIndex(const char*& p, const char* e, int64_t* out) {
  const char* q = p;
  bool negative = false;
  if (q < e && (*q == '-' || *q == '+')) {
    negative = *q == '-';
    ++q;
  }
  if (q >= e || !IsDigit(*q)) return false;
  int64_t v = 0;
  // Digits stop adding once v reaches 2^40, so v stays below 2^44 however long the number; every
  // index check downstream rejects such a value.
  for (; q < e && IsDigit(*q); ++q)
    if (v < (int64_t(1) << 40)) v = v * 10 + (*q - '0');
  *out = negative ? -v : v;
  p = q;
  return true;
}

inline bool Slash(const char*& p, const char* e) {
  if (p >= e || *p != '/') return false;
  ++p;
  return true;
}

// The forms of a face corner; the first corner's form holds for the face.
enum class CornerForm { kA, kAB, kABC, kAC };

// The vertex index of a corner of the form; false when the word is not a
// corner of that form (anything may follow the form, as with sscanf).
inline bool ParseCorner(const char* b, const char* e, CornerForm form, int64_t* a) {
  // "7/3/2" read as kABC gives *a = 7; read as kA it also gives 7 and ignores the rest.
  const char* p = b;
  if (!ParseIndex(p, e, a)) return false;
  int64_t x;
  switch (form) {
    case CornerForm::kA:
      return true;
    case CornerForm::kAB:
      return Slash(p, e) && ParseIndex(p, e, &x);
    case CornerForm::kABC:
      return Slash(p, e) && ParseIndex(p, e, &x) && Slash(p, e) && ParseIndex(p, e, &x);
    case CornerForm::kAC:
      return Slash(p, e) && Slash(p, e) && ParseIndex(p, e, &x);
  }
  return false;
}

CornerForm DetectForm(const char* b, const char* e) {
  // A "//" anywhere means kAC. Otherwise kABC is tried before kAB, because every a/b/c word also
  // matches a/b: "5/2" fails kABC at its missing second slash and is taken as kAB.
  for (const char* p = b; p + 1 < e; ++p)
    if (p[0] == '/' && p[1] == '/') return CornerForm::kAC;
  int64_t a;
  if (ParseCorner(b, e, CornerForm::kABC, &a)) return CornerForm::kABC;
  if (ParseCorner(b, e, CornerForm::kAB, &a)) return CornerForm::kAB;
  return CornerForm::kA;
}

// Calls corner(a) for every corner of the face whose corner words start at
// p, in order, until the first word that is not a corner of the face's form.
// Stops early (false) when corner returns false.
template <class Corner>
inline bool ForEachCorner(const char* p, const char* e, Corner&& corner) {
  const char *wb, *we;
  // A face with no corner words passes without a call.
  if (!NextWord(&p, e, &wb, &we)) return true;
  const CornerForm form = DetectForm(wb, we);
  do {
    int64_t a;
    // A word of another form ends the face quietly: with form a/b, "f 1/1 2/2 3" stops after two
    // corners.
    if (!ParseCorner(wb, we, form, &a)) break;
    if (!corner(a)) return false;
  } while (NextWord(&p, e, &wb, &we));
  return true;
}

// Walks the lines of an OBJ file and hands each recognised line to the sink
// (the rest of the line after its first word). Returns kObjRead, kObjFailed
// or, for a material library, what the sink says.
template <class Sink>
int WalkObj(FileInput& in, Sink& sink) {
  const char *b, *e;
  bool first_line = true;
  while (in.ReadLine(&b, &e)) {
    if (first_line) {
      first_line = false;
      // A UTF-8 byte order mark at the start of the first line is skipped.
      if (e - b >= 3 && std::memcmp(b, "\xEF\xBB\xBF", 3) == 0) b += 3;
    }
    // Called for every line before any check, blank and comment lines included, so GrowingSink's
    // progress sees each line.
    sink.OnLine(in);
    const char* p = SkipSpace(b, e);
    if (p >= e) continue;
    const char* t = WordEnd(p, e);
    const unsigned char c = static_cast<unsigned char>(*p);
    switch (c) {
      case '#':
        break;
      case 'v':
        // Normals are ignored; any other word longer than "v" that starts with v fails the file
        // after the message.
        if (t - p == 1) {
          if (!sink.OnVertex(t, e)) return kObjFailed;
        } else if (t - p == 2 && p[1] == 't') {
          if (!sink.OnTexCoord(t, e)) return kObjFailed;
        } else if (!(t - p == 2 && p[1] == 'n')) {
          std::printf("LoadOBJ: Unknown token \"%.*s\".\n", int(t - p), p);
          return kObjFailed;
        }
        break;
      case 'f':
        if (!sink.OnFace(t, e)) return kObjFailed;
        break;
      case 'm':
        // Any first word starting with m ends the walk with the sink's verdict: the counting and
        // growing sinks report kObjMaterialLibrary, and the filling sink reports a failure.
        return sink.OnMaterialLibrary();
      case 'L':
        return kObjFailed;
      default:
        // A first word starting with a control byte or a byte above 0x7E fails the file; other
        // printable first words, such as object or group lines, are ignored.
        if (c < 0x20 || c > 0x7e) return kObjFailed;
        break;
    }
  }
  return kObjRead;
}

struct CountSink {
  int64_t vertices = 0, triangles = 0, tex_coords = 0;
  void OnLine(const FileInput&) {}
  bool OnVertex(const char*, const char*) { return ++vertices <= INT32_MAX; }
  bool OnTexCoord(const char*, const char*) { return ++tex_coords <= INT32_MAX; }
  bool OnFace(const char* p, const char* e) {
    int64_t corners = 0;
    ForEachCorner(p, e, [&](int64_t) {
      ++corners;
      return true;
    });
    // Corners are only counted here, not resolved: a five-corner face adds 3 triangles, and faces
    // of fewer than 3 corners add none.
    if (corners >= 3) triangles += corners - 2;
    // Each count is capped at INT32_MAX, so CountObj's int32 casts keep the value.
    return triangles <= INT32_MAX;
  }
  int OnMaterialLibrary() { return kObjMaterialLibrary; }
};

struct ReadSink {
  Vec3f* positions;
  Triangle* triangles;
  TexCoord* tex_coords;
  int64_t vertex_capacity, triangle_capacity, tex_capacity;
  int64_t vertices = 0, triangle_count = 0, tex_count = 0;
  ProgressTicker vertex_ticker, triangle_ticker;

  void OnLine(const FileInput&) {}

  ReadSink(Vec3f* p, Triangle* t, TexCoord* uv, const ObjCounts& c)
      : positions(p),
        triangles(t),
        tex_coords(uv),
        vertex_capacity(c.VertexCount),
        triangle_capacity(c.TriangleCount),
        tex_capacity(std::max(c.TexCoordCount, c.VertexCount)),
        vertex_ticker(float(c.VertexCount)),
        triangle_ticker(float(c.TriangleCount)) {}

  bool OnVertex(const char* p, const char* e) {
    float x, y, z;
    if (vertices >= vertex_capacity || !text_scan::NextFloatPrefix(&p, e, &x) ||
        !text_scan::NextFloatPrefix(&p, e, &y) || !text_scan::NextFloatPrefix(&p, e, &z))
      return false;
    positions[vertices++] = Vec3f(x, y, z);
    vertex_ticker.Tick(vertices);
    return true;
  }
  bool OnTexCoord(const char* p, const char* e) {
    float u, v = 0.0f;
    if (!text_scan::NextFloatPrefix(&p, e, &u)) return false;
    // A one-number "vt" line has v = 0; anything else after u must be a number.
    const char* q = p;
    // q is a copy, so looking ahead for a second word leaves p where it was.
    const char *wb, *we;
    if (NextWord(&q, e, &wb, &we) && !text_scan::NextFloatPrefix(&p, e, &v)) return false;
    if (tex_coords && tex_count < tex_capacity) tex_coords[tex_count] = TexCoord{u, v};
    // Counted even with no array or no room, so ReadObj's final comparison still sees every vt
    // line.
    ++tex_count;
    return true;
  }
  // Resolves a 1-based (or, negative, relative) index to a vertex.
  bool Resolve(int64_t a, int32_t* index) const {
    // a = 1 is vertex 0; with 10 vertices read, a = -2 is vertex 8. Positive indices are checked
    // against the counted total, so a face may name a vertex defined later in the file.
    const int64_t i = a > 0 ? a - 1 : vertices + a;
    if (a == 0 || i < 0 || i >= vertex_capacity) return false;
    *index = int32_t(i);
    return true;
  }
  bool OnFace(const char* p, const char* e) {
    int k = 0;
    int32_t first = 0, previous = 0;
    return ForEachCorner(p, e, [&](int64_t a) {
      int32_t i;
      if (!Resolve(a, &i)) return false;
      if (k == 0) {
        first = i;
      } else if (k >= 2) {
        if (triangle_count >= triangle_capacity) return false;
        // The fan keeps the file's winding: corners 4, 5, 6, 7 (1-based) give (3, 4, 5) and (3, 5,
        // 6).
        triangles[triangle_count++] = Triangle(first, previous, i);
        triangle_ticker.Tick(triangle_count);
      }
      previous = i;
      ++k;
      return true;
    });
  }
  int OnMaterialLibrary() { return kObjFailed; }
};

// An array that grows as the file is read. Large arrays are grown with
// realloc, which moves their pages instead of copying them.
template <class T>
struct GrowingArray {
  T* data = nullptr;
  int64_t size = 0, capacity = 0;
  int out_of_memory_site = 0;

  ~GrowingArray() { std::free(data); }
  // Called once, on an empty array; out_of_memory_site must be set before it.
  void Reserve(int64_t count) {
    data = ModelAllocateUninitialized<T>(count);
    if (!data) ExitOutOfMemory(out_of_memory_site);
    capacity = count;
  }
  bool Push(const T& value) {
    if (size == capacity && !Grow()) return false;
    data[size++] = value;
    return true;
  }
  bool Grow() {
    // Grows by half, to at least 1024 and never past INT32_MAX: 0 becomes 1024, and 1000 becomes
    // 1500.
    const int64_t wanted =
        std::min<int64_t>(INT32_MAX, std::max<int64_t>(1024, capacity + capacity / 2));
    if (wanted <= capacity) return false;  // more elements than a model can hold
    // realloc of a null pointer allocates, so an array never reserved, like the UV one, starts
    // here.
    void* p = std::realloc(data, sizeof(T) * size_t(wanted));
    if (!p) ExitOutOfMemory(out_of_memory_site);
    data = static_cast<T*>(p);
    capacity = wanted;
    return true;
  }
  // The array at its final size, now the caller's.
  T* Release(int64_t count) {
    // Shrinks to count elements (at least one); if that realloc fails, the larger block still
    // holds the data and is returned.
    void* p = std::realloc(data, sizeof(T) * size_t(count > 0 ? count : 1));
    T* out = p ? static_cast<T*>(p) : data;
    // Cleared so the destructor does not free what the caller now owns.
    data = nullptr;
    size = capacity = 0;
    return out;
  }
};

// The single pass: the arrays grow as the lines come, indices beyond the
// vertices read so far are checked once the file has ended.
struct GrowingSink {
  GrowingArray<Vec3f> positions;
  GrowingArray<Triangle> triangles;
  GrowingArray<TexCoord> tex_coords;
  int64_t file_size, progress_step, next_progress;

  explicit GrowingSink(int64_t size) : file_size(size) {
    positions.out_of_memory_site = 0;
    triangles.out_of_memory_site = 1;
    tex_coords.out_of_memory_site = 4;
    // A guess from the size; the arrays grow past it when needed.
    positions.Reserve(size / 40 + 64);
    triangles.Reserve(size / 20 + 64);
    // The steps at which the progress bar can move.
    progress_step = size > 10000 ? int64_t(float(size) / 4.0f) : 2000;
    next_progress = progress_step;
  }
  void OnLine(const FileInput& in) {
    // Files over INT32_MAX bytes get no updates, since the position is passed as an int.
    if (in.Position() < next_progress || file_size > INT32_MAX || progress_step <= 0) return;
    // The loop catches up when one long line passes several steps.
    while (next_progress <= in.Position()) {
      ProgressUpdate(int(next_progress), float(file_size));
      next_progress += progress_step;
    }
  }
  bool OnVertex(const char* p, const char* e) {
    float x, y, z;
    return text_scan::NextFloatPrefix(&p, e, &x) && text_scan::NextFloatPrefix(&p, e, &y) &&
           text_scan::NextFloatPrefix(&p, e, &z) && positions.Push(Vec3f(x, y, z));
  }
  bool OnTexCoord(const char* p, const char* e) {
    float u, v = 0.0f;
    if (!text_scan::NextFloatPrefix(&p, e, &u)) return false;
    const char* q = p;
    const char *wb, *we;
    if (NextWord(&q, e, &wb, &we) && !text_scan::NextFloatPrefix(&p, e, &v)) return false;
    return tex_coords.Push(TexCoord{u, v});
  }
  bool OnFace(const char* p, const char* e) {
    int k = 0;
    int32_t first = 0, previous = 0;
    return ForEachCorner(p, e, [&](int64_t a) {
      // Positive indices may name vertices later in the file: they are
      // checked at the end.
      const int64_t i = a > 0 ? a - 1 : positions.size + a;
      // Negative indices resolve against the vertices read so far; an index must stay below
      // INT32_MAX to fit a Triangle.
      if (a == 0 || i < 0 || i >= INT32_MAX) return false;
      if (k == 0) {
        first = int32_t(i);
      } else if (k >= 2 && !triangles.Push(Triangle(first, previous, int32_t(i)))) {
        return false;
      }
      previous = int32_t(i);
      ++k;
      return true;
    });
  }
  int OnMaterialLibrary() { return kObjMaterialLibrary; }
};

// A library exception inside a pass: its text, the processing-failure box.
void ReportPassException(const std::exception& e) {
  std::printf("%s\n", e.what());
  ReportProcessingFailure(0);
}

// Cutting-tool faces: three corners "a // n" with optional white space
// around each slash; false when the line does not hold them.
bool ParseToolFace(const char* p, const char* e, int64_t* numbers) {
  // numbers holds the vertex and normal of each corner in turn: "1 // 4  2//5 3 //6" gives 1, 4,
  // 2, 5, 3, 6. Text after the third corner is ignored.
  for (int k = 0; k < 3; ++k) {
    p = SkipSpace(p, e);
    if (!ParseIndex(p, e, &numbers[2 * k])) return false;
    for (int s = 0; s < 2; ++s) {
      p = SkipSpace(p, e);
      if (!Slash(p, e)) return false;
    }
    p = SkipSpace(p, e);
    if (!ParseIndex(p, e, &numbers[2 * k + 1])) return false;
  }
  return true;
}

// The first word of a line and the text after it.
bool FirstWord(const char* b, const char* e, const char** wb, const char** we) {
  // b is passed by value, so the caller's line start does not move.
  return NextWord(&b, e, wb, we);
}

bool WordIs(const char* wb, const char* we, const char* word) {
  const size_t n = std::strlen(word);
  // The lengths must match, so "vn" is not taken as "v".
  return size_t(we - wb) == n && std::memcmp(wb, word, n) == 0;
}

}  // namespace

int CountObj(const std::string& path, ObjCounts* counts) {
  *counts = ObjCounts();
  try {
    FileInput in;
    if (!in.Open(path)) return kObjFailed;
    CountSink sink;
    const int r = WalkObj(in, sink);
    // kObjFailed and kObjMaterialLibrary pass straight through, and the counts stay zero.
    if (r != kObjRead) return r;
    counts->VertexCount = int32_t(sink.vertices);
    counts->TriangleCount = int32_t(sink.triangles);
    counts->TexCoordCount = int32_t(sink.tex_coords);
    return kObjRead;
  } catch (const std::exception& e) {
    ReportPassException(e);
    *counts = ObjCounts();
    return kObjFailed;
  }
}

bool ReadObj(Vec3f* positions, Triangle* triangles, const std::string& path, TexCoord* tex_coords,
             const ObjCounts& counts) {
  // A null array is allowed only where its count is zero; tex_coords may always be null.
  if ((counts.VertexCount > 0 && !positions) || (counts.TriangleCount > 0 && !triangles))
    return false;
  try {
    FileInput in;
    if (!in.Open(path)) return false;
    ReadSink sink(positions, triangles, tex_coords, counts);
    if (WalkObj(in, sink) != kObjRead) return false;
    // Every count must equal the first pass's, so a file that changed after CountObj fails.
    return sink.vertices == counts.VertexCount && sink.triangle_count == counts.TriangleCount &&
           sink.tex_count == counts.TexCoordCount;
  } catch (const std::exception& e) {
    ReportPassException(e);
    return false;
  }
}

void ObjMesh::Release() {
  ModelFree(Positions);
  ModelFree(Triangles);
  ModelFree(TexCoords);
  VertexCount = TriangleCount = 0;
}

int ReadObjMesh(const std::string& path, ObjMesh* mesh) {
  mesh->Release();
  try {
    FileInput in;
    if (!in.Open(path)) return kObjFailed;
    // The file's size seeds the array reservations and the progress steps.
    GrowingSink sink(in.Size());
    const int r = WalkObj(in, sink);
    if (r != kObjRead) return r;
    const int64_t n = sink.positions.size, m = sink.triangles.size;
    const uint32_t limit = uint32_t(n);
    const Triangle* t = sink.triangles.data;
    // During the walk a face may name later vertices; here every index must name one of the n
    // vertices read, or the file fails.
    for (int64_t j = 0; j < m; ++j)
      if (uint32_t(t[j][0]) >= limit || uint32_t(t[j][1]) >= limit || uint32_t(t[j][2]) >= limit)
        return kObjFailed;
    // One texture coordinate per vertex, by order of the "vt" lines.
    if (sink.tex_coords.size > 0) {
      // Padded with (0, 0) up to one entry per vertex; Release(n) drops vt lines beyond the vertex
      // count. A file with no vt lines gets no UV array.
      while (sink.tex_coords.capacity < n)
        if (!sink.tex_coords.Grow()) return kObjFailed;
      for (int64_t i = sink.tex_coords.size; i < n; ++i) sink.tex_coords.data[i] = TexCoord();
      mesh->TexCoords = sink.tex_coords.Release(n);
    }
    mesh->VertexCount = int32_t(n);
    mesh->TriangleCount = int32_t(m);
    mesh->Positions = sink.positions.Release(n);
    mesh->Triangles = sink.triangles.Release(m);
    return kObjRead;
  } catch (const std::exception& e) {
    ReportPassException(e);
    mesh->Release();
    return kObjFailed;
  }
}

int ImportObj(const std::string& path) {
  ProgressBegin();
  ObjMesh mesh;
  const int r = ReadObjMesh(path, &mesh);
  if (r == kObjMaterialLibrary) return kObjMaterialLibrary;
  // Refused only with both fewer than 3 vertices and no triangle, so 3 or more vertices without
  // faces are imported.
  if (r != kObjRead || (mesh.VertexCount < 3 && mesh.TriangleCount < 1)) {
    ProgressEnd();
    return kObjFailed;
  }
  // The model is reset only after the whole file has read without error.
  ResetSystem(true);
  InstallImportedMesh(mesh.Positions, mesh.VertexCount, mesh.Triangles, mesh.TriangleCount,
                      nullptr);
  // The model now holds these arrays; the mesh's pointers are cleared so it no longer refers to
  // them.
  mesh.Positions = nullptr;
  mesh.Triangles = nullptr;
  if (mesh.TexCoords) {
    MeshRecord.TexCoords = mesh.TexCoords;
    mesh.TexCoords = nullptr;
    HookUploadBuffers(kBufferTexCoords);
  }
  RefreshImportedMesh();
  ProgressEnd();
  return kObjRead;
}

bool WriteObj(const Vec3f* vertex_normals, const TexCoord* tex_coords, const std::string& path,
              int32_t vertex_count, int32_t triangle_count, const Vec3f* positions,
              const Triangle* triangles) {
  if (!positions || !triangles || triangle_count <= 0 || vertex_count < 0) return false;
  FileOutput out;
  if (!out.Create(path)) return false;
  out.Text(
      "##########   Header   ##########\n#\n# OBJ Created by KvqScanner "
      "v1.9.0\n#\n");
  out.Text("# Object: ").Text(PathFileName(path)).Text("\n#\n");
  out.Text("# Vertices ").Int(vertex_count).Text("\n# Faces ").Int(triangle_count);
  out.Text("\n#\n########## End Header ##########\n\n");
  // Normals and UVs are written only when UVs exist and the user agrees; without normals, zero
  // vectors are written.
  const bool attributes =
      tex_coords &&
      platform::AskYesNo("Warning", "Do you want to export vertex normals and UV coordinates?");
  for (int32_t i = 0; i < vertex_count; ++i) {
    const Vec3f& p = positions[i];
    out.Text("v ").Fixed(p.x).Char(' ').Fixed(p.y).Char(' ').Fixed(p.z).Char('\n');
  }
  out.Char('\n');
  if (attributes) {
    for (int32_t i = 0; i < vertex_count; ++i) {
      const Vec3f n = vertex_normals ? vertex_normals[i] : Vec3f();
      out.Text("vn ").Fixed(n.x).Char(' ').Fixed(n.y).Char(' ').Fixed(n.z).Char('\n');
    }
    out.Char('\n');
    for (int32_t i = 0; i < vertex_count; ++i)
      out.Text("vt ").Fixed(tex_coords[i].u).Char(' ').Fixed(tex_coords[i].v).Char('\n');
    out.Char('\n');
    for (int32_t t = 0; t < triangle_count; ++t) {
      out.Char('f');
      for (int k = 0; k < 3; ++k) {
        // In 64 bits, INT32_MAX + 1 cannot overflow. Position, UV and normal share one index,
        // since the three lists hold one line per vertex in the same order: (0, 4, 7) gives "f
        // 1/1/1 5/5/5 8/8/8".
        const int64_t i = int64_t(triangles[t][k]) + 1;
        out.Char(' ').Int(i).Char('/').Int(i).Char('/').Int(i);
      }
      out.Char('\n');
    }
  } else {
    for (int32_t t = 0; t < triangle_count; ++t) {
      const Triangle& tri = triangles[t];
      out.Text("f ").Int(int64_t(tri[0]) + 1).Char(' ').Int(int64_t(tri[1]) + 1).Char(' ');
      out.Int(int64_t(tri[2]) + 1).Char('\n');
    }
  }
  return out.Finish();
}

std::optional<ToolObjCounts> CountToolObj(const std::string& path) {
  ProgressBegin();
  FileInput in;
  // A missing file gives nullopt; a bad face gives empty counts instead, so the caller can tell
  // the two apart.
  if (!in.Open(path)) {
    std::fprintf(stderr, "File not found.\n");
    ProgressEnd();
    return std::nullopt;
  }
  ToolObjCounts counts;
  const char *b, *e, *wb, *we;
  while (in.ReadLine(&b, &e)) {
    ++counts.LineCount;
    if (!FirstWord(b, e, &wb, &we)) continue;
    if (WordIs(wb, we, "v")) {
      ++counts.VertexCount;
    } else if (WordIs(wb, we, "f")) {
      ++counts.FaceCount;
      int64_t numbers[6];
      bool ok = ParseToolFace(we, e, numbers);
      // All six numbers, the normals' included, must lie between 1 and the vertices counted so
      // far, so each face must follow its vertices.
      for (int k = 0; ok && k < 6; ++k) ok = numbers[k] >= 1 && numbers[k] <= counts.VertexCount;
      if (!ok) return ToolObjCounts();
    }
  }
  return counts;
}

bool ReadToolObj(Vec3f* positions, Vec3f* normals, const std::string& path, int32_t line_count,
                 Triangle* triangles, const ToolObjCounts& capacity) {
  FileInput in;
  if (!in.Open(path)) {
    std::fprintf(stderr, "File not found\n");
    return false;
  }
  ProgressTicker ticker{float(line_count - 4)};
  int32_t nv = 0, nn = 0, nf = 0;
  int64_t line = 0;
  const char *b, *e, *wb, *we;
  while (in.ReadLine(&b, &e)) {
    ticker.Tick(line++);
    if (!FirstWord(b, e, &wb, &we)) continue;
    const bool vertex = WordIs(wb, we, "v"), normal = WordIs(wb, we, "vn");
    if (vertex || normal) {
      const char* p = we;
      float x, y, z;
      if (!text_scan::NextFloat(&p, e, &x) || !text_scan::NextFloat(&p, e, &y) ||
          !text_scan::NextFloat(&p, e, &z))
        continue;
      // Normals share the vertex count's room; surplus lines are dropped.
      if (vertex && nv < capacity.VertexCount) positions[nv++] = Vec3f(x, y, z);
      if (normal && normals && nn < capacity.VertexCount) normals[nn++] = Vec3f(x, y, z);
    } else if (WordIs(wb, we, "f")) {
      int64_t numbers[6];
      // Faces not in the a // n form, or beyond the counted room, are skipped; only the vertex
      // numbers at even places are kept, made 0-based.
      if (!ParseToolFace(we, e, numbers) || nf >= capacity.FaceCount) continue;
      bool ok = true;
      for (int k = 0; k < 6; k += 2)
        ok = ok && numbers[k] >= 1 && numbers[k] <= capacity.VertexCount;
      if (ok)
        triangles[nf++] =
            Triangle(int32_t(numbers[0] - 1), int32_t(numbers[2] - 1), int32_t(numbers[4] - 1));
    }
  }
  // CountToolObj leaves the progress bar running when it succeeds; the read ends it.
  ProgressEnd();
  return true;
}
