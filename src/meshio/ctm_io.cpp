#include "meshio/ctm_io.h"

#include <openctm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "meshio/file_input.h"
#include "meshio/file_output.h"
#include "meshio/import_support.h"
#include "platform/dialogs.h"

namespace {

// A context freed on every path.
struct CtmContext {
  CTMcontext handle;
  explicit CtmContext(CTMenum mode) : handle(ctmNewContext(mode)) {}
  ~CtmContext() {
    if (handle) ctmFreeContext(handle);
  }
  bool Failed() { return !handle || ctmGetError(handle) != CTM_NONE; }
};

uint32_t LoadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void StoreU32(unsigned char* p, uint32_t v) {
  for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>(v >> (8 * k));
}

float LoadF32(const unsigned char* p) {
  const uint32_t u = LoadU32(p);
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

// LZMA cannot expand a block by more than a few thousand times; a block
// claiming more is a broken file.
constexpr int64_t kMaxUnpackRatio = 65536;
constexpr int64_t kHeaderBytes = 32;  // magic .. flags, before the comment

// What the library is given of a file: a header of the file's own counts and
// method, without normals, texture or attribute maps and without a comment,
// followed by the file's bytes of the mesh's sections (indices and vertices).
// The normals and maps are walked here but never handed over: none of them is
// read into the model, and what the library is not given it cannot misread.
struct CtmMeshStream {
  unsigned char header[kHeaderBytes + 4] = {};
  int64_t body_begin = 0, body_end = 0;
  // Reading state.
  FileInput input;
  int64_t delivered = 0;
};

// The project's own walk of the file, section by section, every count,
// string length and block size checked against what the file holds before
// the library sees any of it. False for anything the walk does not accept.
bool WalkCtmFile(const std::string& path, CtmMeshStream* stream) {
  FileInput& in = stream->input;
  if (!in.Open(path)) return false;
  auto remaining = [&] { return in.Size() - in.Position(); };
  auto u32 = [&](uint32_t* v) {
    unsigned char b[4];
    if (in.Read(b, 4) != 4) return false;
    *v = LoadU32(b);
    return true;
  };
  auto tag = [&](const char* name) {
    unsigned char b[4];
    return in.Read(b, 4) == 4 && std::memcmp(b, name, 4) == 0;
  };
  auto skip = [&](int64_t bytes) { return bytes >= 0 && bytes <= remaining() && in.Skip(bytes); };
  auto text = [&] {
    uint32_t length;
    return u32(&length) && skip(length);
  };
  // An LZMA block: its packed size, 5 bytes of properties, the packed bytes;
  // `unpacked` is what the library will allocate and expect from it.
  auto packed = [&](int64_t unpacked) {
    uint32_t size;
    return u32(&size) && unpacked <= INT32_MAX && unpacked <= kMaxUnpackRatio * int64_t(size) &&
           skip(5 + int64_t(size));
  };

  unsigned char* head = stream->header;
  if (in.Read(head, kHeaderBytes) != size_t(kHeaderBytes) || std::memcmp(head, "OCTM", 4) != 0 ||
      LoadU32(head + 4) != 5)
    return false;
  const int64_t vertices = LoadU32(head + 12), triangles = LoadU32(head + 16);
  if (vertices < 1 || triangles < 1 || vertices > INT32_MAX / 3 || triangles > INT32_MAX / 3)
    return false;
  const int64_t uv_maps = LoadU32(head + 20), attribute_maps = LoadU32(head + 24);
  const bool normals = (LoadU32(head + 28) & 1) != 0;
  if (!text()) return false;  // the comment
  stream->body_begin = in.Position();
  const int64_t vertex_bytes = 12 * vertices, index_bytes = 12 * triangles;
  const bool raw = std::memcmp(head + 8, "RAW", 4) == 0;
  const bool mg2 = std::memcmp(head + 8, "MG2", 4) == 0;
  // A block of `bytes` per the method: plain, or packed (MG2 maps after
  // their precision).
  auto block = [&](int64_t bytes, bool with_precision) {
    if (raw) return skip(bytes);
    if (mg2 && with_precision && !skip(4)) return false;
    return packed(bytes);
  };
  if (raw || std::memcmp(head + 8, "MG1", 4) == 0) {
    if (!tag("INDX") || !block(index_bytes, false) || !tag("VERT") || !block(vertex_bytes, false))
      return false;
  } else if (mg2) {
    // Precisions, the grid's corners and its divisions. The library turns a
    // grid index into a cell by dividing by the product of the first two
    // divisions, in 32 bits.
    unsigned char grid[44];
    if (!tag("MG2H") || in.Read(grid, sizeof grid) != sizeof grid) return false;
    const float precision = LoadF32(grid);
    if (!(precision > 0.0f) || !std::isfinite(precision)) return false;
    for (int k = 0; k < 3; ++k) {
      const float lo = LoadF32(grid + 8 + 4 * k), hi = LoadF32(grid + 20 + 4 * k);
      if (!std::isfinite(lo) || !std::isfinite(hi) || hi < lo) return false;
    }
    uint64_t cells = 1;
    for (int k = 0; k < 3; ++k) {
      const uint32_t division = LoadU32(grid + 32 + 4 * k);
      if (division < 1) return false;
      cells *= division;
      if (cells > UINT32_MAX) return false;
    }
    if (!tag("VERT") || !packed(vertex_bytes) || !tag("GIDX") || !packed(4 * vertices) ||
        !tag("INDX") || !packed(index_bytes))
      return false;
  } else {
    return false;
  }
  stream->body_end = in.Position();
  // The rest is walked only to hold the file to its header: every declared
  // map must be there, within the file (which bounds the map counts).
  if (normals && (!tag("NORM") || !block(vertex_bytes, false))) return false;
  for (int64_t k = 0; k < uv_maps; ++k)
    if (!tag("TEXC") || !text() || !text() || !block(8 * vertices, true)) return false;
  for (int64_t k = 0; k < attribute_maps; ++k)
    if (!tag("ATTR") || !text() || !block(16 * vertices, true)) return false;
  // The header the library sees: the file's counts and method; no maps, no
  // normals, an empty comment.
  StoreU32(head + 20, 0);
  StoreU32(head + 24, 0);
  StoreU32(head + 28, 0);
  StoreU32(head + 32, 0);
  // Back to the start of the mesh's sections for the library's read.
  in.Close();
  if (!in.Open(path) || !in.Skip(stream->body_begin)) return false;
  return true;
}

CTMuint CTMCALL ReadMeshStream(void* data, CTMuint count, void* user) {
  auto* s = static_cast<CtmMeshStream*>(user);
  unsigned char* out = static_cast<unsigned char*>(data);
  const int64_t header_bytes = int64_t(sizeof s->header);
  const int64_t total = header_bytes + (s->body_end - s->body_begin);
  const int64_t n = std::min<int64_t>(count, total - s->delivered);
  int64_t done = 0;
  while (done < n && s->delivered < header_bytes) out[done++] = s->header[s->delivered++];
  if (done < n) {
    const size_t got = s->input.Read(out + done, size_t(n - done));
    done += int64_t(got);
    s->delivered += int64_t(got);
  }
  return CTMuint(done);
}

CTMuint CTMCALL WriteToOutput(const void* data, CTMuint count, void* output) {
  static_cast<FileOutput*>(output)->Bytes(data, count);
  return count;
}

bool FailImport() {
  platform::ShowError("Error", kCtmFileErrorText);
  ProgressEnd();
  return false;
}

}  // namespace

int ReadCtmMesh(const std::string& path, Vec3f** positions, int32_t* vertex_count,
                Triangle** triangles, int32_t* triangle_count) {
  *positions = nullptr;
  *triangles = nullptr;
  *vertex_count = *triangle_count = 0;
  CtmMeshStream stream;
  if (!WalkCtmFile(path, &stream)) return kCtmReadFailed;
  CtmContext context(CTM_IMPORT);
  if (!context.handle) return kCtmReadFailed;
  ctmLoadCustom(context.handle, ReadMeshStream, &stream);
  if (context.Failed()) return kCtmReadFailed;
  const int64_t n = ctmGetInteger(context.handle, CTM_VERTEX_COUNT);
  const int64_t m = ctmGetInteger(context.handle, CTM_TRIANGLE_COUNT);
  const CTMfloat* vertices = ctmGetFloatArray(context.handle, CTM_VERTICES);
  const CTMuint* indices = ctmGetIntegerArray(context.handle, CTM_INDICES);
  if (n < 1 || m < 1 || n > INT32_MAX || m > INT32_MAX || !vertices || !indices)
    return kCtmReadFailed;
  if (m == 1 && indices[0] == 0 && indices[1] == 0 && indices[2] == 0) return kCtmPointCloud;
  for (int64_t k = 0; k < 3 * m; ++k)
    if (indices[k] >= uint64_t(n)) return kCtmReadFailed;
  for (int64_t k = 0; k < 3 * n; ++k)
    if (!CoordinateInRange(vertices[k])) return kCtmReadFailed;

  Vec3f* p = ModelAllocateUninitialized<Vec3f>(n);
  CheckAllocationOrExit0(p);
  Triangle* t = ModelAllocateUninitialized<Triangle>(m);
  CheckAllocationOrExit1(t);
  for (int64_t i = 0; i < n; ++i)
    p[i] = Vec3f(vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]);
  for (int64_t i = 0; i < m; ++i)
    t[i] =
        Triangle(int32_t(indices[3 * i]), int32_t(indices[3 * i + 1]), int32_t(indices[3 * i + 2]));
  *positions = p;
  *triangles = t;
  *vertex_count = int32_t(n);
  *triangle_count = int32_t(m);
  return kCtmRead;
}

bool ImportCtm(const std::string& path) {
  Vec3f* positions;
  Triangle* triangles;
  int32_t n, m;
  if (ReadCtmMesh(path, &positions, &n, &triangles, &m) != kCtmRead) return FailImport();
  ResetSystem(true);
  InstallImportedMesh(positions, n, triangles, m, nullptr);
  RefreshImportedMesh();
  return true;
}

bool WriteCtm(const std::string& path) {
  const int32_t n = MeshRecord.VertexCount, m = MeshRecord.TriangleCount;
  if (!MeshRecord.Positions || !MeshRecord.Triangles || m <= 0 || n <= 0) return false;
  CtmContext context(CTM_EXPORT);
  if (!context.handle) return false;
  if (platform::AskYesNo("Warning",
                         "Do you want to export lossless format? In case of NO, the absolute "
                         "precision will be 0.0001")) {
    ctmCompressionMethod(context.handle, CTM_METHOD_MG1);
  } else {
    ctmCompressionMethod(context.handle, CTM_METHOD_MG2);
    ctmVertexPrecision(context.handle, 0.0001f);
  }
  std::unique_ptr<CTMfloat[]> vertices(new (std::nothrow) CTMfloat[3 * size_t(n)]);
  if (!vertices) {
    platform::ShowError("Error", kOutOfMemoryText);
    return false;
  }
  std::unique_ptr<CTMuint[]> indices(new CTMuint[3 * size_t(m)]);
  for (int32_t i = 0; i < n; ++i) {
    vertices[3 * size_t(i)] = MeshRecord.Positions[i].x;
    vertices[3 * size_t(i) + 1] = MeshRecord.Positions[i].y;
    vertices[3 * size_t(i) + 2] = MeshRecord.Positions[i].z;
  }
  for (int32_t t = 0; t < m; ++t)
    for (int k = 0; k < 3; ++k) indices[3 * size_t(t) + k] = CTMuint(MeshRecord.Triangles[t][k]);
  ctmDefineMesh(context.handle, vertices.get(), CTMuint(n), indices.get(), CTMuint(m), nullptr);
  if (context.Failed()) return false;
  // Saved through the program's own output so that every write and the close
  // are checked.
  FileOutput out;
  if (!out.Create(path)) return false;
  ctmSaveCustom(context.handle, WriteToOutput, &out);
  const bool saved = !context.Failed();
  return out.Finish() && saved;
}
