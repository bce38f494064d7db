#include "meshio/ctm_io.h"

#include <openctm.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <new>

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

int32_t LoadI32(const unsigned char* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// The counts of the header against the file's size: raw data holds them
// exactly; compressed data is allowed a generous ratio.
bool HeaderFitsFile(const std::string& path) {
  FileInput in;
  if (!in.Open(path)) return false;
  unsigned char head[36];
  if (in.Read(head, sizeof head) != sizeof head || std::memcmp(head, "OCTM", 4) != 0) return false;
  const int64_t vertices = LoadI32(head + 12), triangles = LoadI32(head + 16);
  const int64_t uv_maps = LoadI32(head + 20), attribute_maps = LoadI32(head + 24);
  if (vertices < 0 || triangles < 0 || uv_maps < 0 || attribute_maps < 0) return false;
  if (vertices > INT32_MAX / 3 || triangles > INT32_MAX / 3) return false;
  const int64_t bytes = 12 * (vertices + triangles);
  if (std::memcmp(head + 8, "RAW", 4) == 0) return 36 + bytes <= in.Size();
  if (std::memcmp(head + 8, "MG1", 4) == 0 || std::memcmp(head + 8, "MG2", 4) == 0)
    return bytes <= 65536 * in.Size();
  return false;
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
  if (!HeaderFitsFile(path)) return kCtmReadFailed;
  CtmContext context(CTM_IMPORT);
  if (!context.handle) return kCtmReadFailed;
  ctmLoad(context.handle, path.c_str());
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
    if (!std::isfinite(vertices[k])) return kCtmReadFailed;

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
