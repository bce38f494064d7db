#include "app/view/mesh_buffers.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "app/view/gl_includes.h"
#include "app/view/view_state.h"

namespace {

constexpr size_t kTriple = 12;  // 3 floats or 3 indices
// Triangles per indexed draw call. Runs of a few thousand triangles keep each
// call's vertex range small: a software driver shades each vertex once per run
// and reuses its working memory from run to run (one call over millions of
// triangles made it map and unmap hundreds of megabytes every frame).
constexpr int32_t kTrianglesPerRun = 8192;

void Forget(unsigned& name) {
  if (name != 0 && name == MeshBuffers.Index) IndexBufferRuns.clear();
  if (name != 0) {
    BufferByteSizes.erase(name);
    glDeleteBuffers(1, &name);
  }
  name = 0;
}

// Generates (replacing an existing buffer) and fills a buffer.
void Create(GLenum target, unsigned& member, size_t bytes, const void* data) {
  Forget(member);
  GLuint name = 0;
  glGenBuffers(1, &name);
  glBindBuffer(target, name);
  glBufferData(target, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
  glBindBuffer(target, 0);
  member = name;
  BufferByteSizes[name] = bytes;
}

// Orphans the store at the new size, then uploads: a changed size re-specifies
// the store, so nothing is written past its end. A member without a buffer
// gets one.
void Update(GLenum target, unsigned& member, size_t bytes, const void* data) {
  if (member == 0) {
    Create(target, member, bytes, data);
    return;
  }
  glBindBuffer(target, member);
  glBufferData(target, GLsizeiptr(bytes), nullptr, GL_STATIC_DRAW);
  if (bytes > 0) glBufferSubData(target, 0, GLsizeiptr(bytes), data);
  glBindBuffer(target, 0);
  BufferByteSizes[member] = bytes;
}

// Every index checked against the model's vertices. Returns the data to
// upload: the triangles themselves, or a copy (in *copy, freed by the caller)
// where bad triangles became (0, 0, 0), which draws nothing; null when a copy
// was needed but could not be made.
const Triangle* CheckedTriangles(int32_t count, const Triangle* data, Triangle** copy) {
  *copy = nullptr;
  const uint32_t nv = uint32_t(MeshRecord.VertexCount);
  auto bad = [nv](const Triangle& t) {
    return uint32_t(t.v[0]) >= nv || uint32_t(t.v[1]) >= nv || uint32_t(t.v[2]) >= nv;
  };
  int32_t first_bad = -1;
  for (int32_t t = 0; t < count; ++t)
    if (bad(data[t])) {
      first_bad = t;
      break;
    }
  if (first_bad < 0) return data;
  *copy = static_cast<Triangle*>(std::malloc(sizeof(Triangle) * size_t(count)));
  if (!*copy) return nullptr;
  std::memcpy(*copy, data, sizeof(Triangle) * size_t(count));
  for (int32_t t = first_bad; t < count; ++t)
    if (bad((*copy)[t])) (*copy)[t] = Triangle(0, 0, 0);
  return *copy;
}

void UploadIndices(bool create, unsigned& member, int32_t count, const Triangle* data) {
  if (!data || count < 0) return;
  const bool model_index = &member == &MeshBuffers.Index;
  if (count == 0) {  // a point cloud has no index buffer
    Forget(member);
    if (model_index) IndexBufferVertexCount = MeshRecord.VertexCount;
    return;
  }
  Triangle* copy = nullptr;
  const Triangle* source = MeshRecord.VertexCount > 0 ? CheckedTriangles(count, data, &copy) : nullptr;
  if (!source) {
    // No vertex to point at (or no memory for the checked copy): a buffer
    // that cannot be drawn safely is not kept.
    Forget(member);
    if (model_index) IndexBufferVertexCount = MeshRecord.VertexCount;
    return;
  }
  const size_t bytes = size_t(count) * kTriple;
  if (create)
    Create(GL_ELEMENT_ARRAY_BUFFER, member, bytes, source);
  else
    Update(GL_ELEMENT_ARRAY_BUFFER, member, bytes, source);
  if (model_index) {
    IndexBufferVertexCount = MeshRecord.VertexCount;
    IndexBufferRuns.clear();
    for (int32_t first = 0; first < count; first += kTrianglesPerRun) {
      const int32_t n = std::min(kTrianglesPerRun, count - first);
      IndexRun run;
      run.first_index = size_t(first) * 3;
      run.index_count = size_t(n) * 3;
      run.min_vertex = UINT32_MAX;
      for (int32_t t = first; t < first + n; ++t)
        for (int k = 0; k < 3; ++k) {
          const uint32_t v = uint32_t(source[t].v[k]);
          run.min_vertex = std::min(run.min_vertex, v);
          run.max_vertex = std::max(run.max_vertex, v);
        }
      IndexBufferRuns.push_back(run);
    }
  }
  std::free(copy);
}

size_t VertexBytes(size_t element) { return size_t(MeshRecord.VertexCount) * element; }

}  // namespace

bool BufferObjectsAvailable() {
  return ViewGlReady && glGenBuffers && glBindBuffer && glBufferData && glBufferSubData &&
         glDeleteBuffers;
}

size_t BufferBytes(unsigned name) {
  if (name == 0) return 0;
  auto it = BufferByteSizes.find(name);
  return it == BufferByteSizes.end() ? 0 : it->second;
}

void CreateArrayBuffer(int32_t count, unsigned& member, const void* data) {
  if (!data || count < 0 || !BufferObjectsAvailable()) return;
  Create(GL_ARRAY_BUFFER, member, size_t(count) * kTriple, data);
}

void UpdateArrayBuffer(unsigned& member, int32_t count, const void* data) {
  if (!data || count < 0 || !BufferObjectsAvailable()) return;
  Update(GL_ARRAY_BUFFER, member, size_t(count) * kTriple, data);
}

void CreateIndexBuffer(int32_t count, unsigned& member, const Triangle* data) {
  if (!BufferObjectsAvailable()) return;
  UploadIndices(true, member, count, data);
}

void UpdateIndexBuffer(int32_t count, const Triangle* data) {
  if (!BufferObjectsAvailable()) return;
  UploadIndices(false, MeshBuffers.Index, count, data);
}

void CreateMeshBuffers() {
  if (!BufferObjectsAvailable()) return;
  const int32_t nv = MeshRecord.VertexCount;
  CreateArrayBuffer(nv, MeshBuffers.Position, MeshRecord.Positions);
  CreateArrayBuffer(nv, MeshBuffers.VertexNormal, MeshRecord.VertexNormals);
  if (MeshRecord.Triangles)
    CreateIndexBuffer(MeshRecord.TriangleCount, MeshBuffers.Index, MeshRecord.Triangles);
  CreateArrayBuffer(nv, MeshBuffers.OffsetSurface, MeshRecord.OffsetSurface);
}

void UpdateMeshBuffers() {
  if (!BufferObjectsAvailable()) return;
  const int32_t nv = MeshRecord.VertexCount;
  UpdateArrayBuffer(MeshBuffers.Position, nv, MeshRecord.Positions);
  UpdateArrayBuffer(MeshBuffers.VertexNormal, nv, MeshRecord.VertexNormals);
  if (MeshRecord.Triangles) UpdateIndexBuffer(MeshRecord.TriangleCount, MeshRecord.Triangles);
  // The offset surface keeps its shape through other edits until it is
  // built again, so its array is uploaded as it stands.
  UpdateArrayBuffer(MeshBuffers.OffsetSurface, nv, MeshRecord.OffsetSurface);
}

void ReleaseMeshBuffers() {
  if (!BufferObjectsAvailable()) return;
  Forget(MeshBuffers.Position);
  Forget(MeshBuffers.OffsetSurface);
  Forget(MeshBuffers.VertexNormal);
  Forget(MeshBuffers.Index);
  Forget(MeshBuffers.GeneratedTexCoord);
}

void DeleteMeshBuffers() {
  if (!BufferObjectsAvailable()) {
    // Without a context the names cannot be deleted; forgetting them at least
    // keeps the display from drawing from them.
    MeshBuffers.Position = MeshBuffers.OffsetSurface = MeshBuffers.VertexNormal = 0;
    MeshBuffers.Index = MeshBuffers.GeneratedTexCoord = 0;
    return;
  }
  ReleaseMeshBuffers();
}

void CreateTexCoordBuffer() {
  CreateArrayBuffer(MeshRecord.VertexCount, MeshBuffers.GeneratedTexCoord,
                    MeshRecord.GeneratedTexCoords);
}

void UpdateTexCoordBuffer() {
  UpdateArrayBuffer(MeshBuffers.GeneratedTexCoord, MeshRecord.VertexCount,
                    MeshRecord.GeneratedTexCoords);
}

void CreateUvBuffer() {
  if (!MeshRecord.TexCoords || !BufferObjectsAvailable()) return;
  Create(GL_ARRAY_BUFFER, MeshBuffers.Uv, VertexBytes(sizeof(TexCoord)), MeshRecord.TexCoords);
}

void UpdateUvBuffer() {
  if (!MeshRecord.TexCoords || !BufferObjectsAvailable()) return;
  Update(GL_ARRAY_BUFFER, MeshBuffers.Uv, VertexBytes(sizeof(TexCoord)), MeshRecord.TexCoords);
}

void CreateColorBuffer(int32_t count) {
  if (!MeshRecord.Colors || count < 0 || !BufferObjectsAvailable()) return;
  Create(GL_ARRAY_BUFFER, MeshBuffers.Color, size_t(count) * sizeof(ColorRGBA), MeshRecord.Colors);
}

void UpdateColorBuffer(int32_t count) {
  if (!MeshRecord.Colors || count < 0 || !BufferObjectsAvailable()) return;
  Update(GL_ARRAY_BUFFER, MeshBuffers.Color, size_t(count) * sizeof(ColorRGBA), MeshRecord.Colors);
}

void UploadColorBuffer(int32_t count) {
  if (!MeshRecord.Colors) return;
  CreateColorBuffer(count);
  ColorsShown = 1;
  HookSetMenuCheck(kColorsMenuPath, true);
}

void UploadMeshBuffers(unsigned buffers) {
  if (!BufferObjectsAvailable()) return;
  const int32_t nv = MeshRecord.VertexCount;
  if (buffers & kBufferPositions) UpdateArrayBuffer(MeshBuffers.Position, nv, MeshRecord.Positions);
  if (buffers & kBufferVertexNormals)
    UpdateArrayBuffer(MeshBuffers.VertexNormal, nv, MeshRecord.VertexNormals);
  if ((buffers & kBufferIndices) && MeshRecord.Triangles)
    UpdateIndexBuffer(MeshRecord.TriangleCount, MeshRecord.Triangles);
  if (buffers & kBufferOffsetSurface)
    UpdateArrayBuffer(MeshBuffers.OffsetSurface, nv, MeshRecord.OffsetSurface);
  if (buffers & kBufferGeneratedTexCoords) UpdateTexCoordBuffer();
  if (buffers & kBufferTexCoords) UpdateUvBuffer();
  if (buffers & kBufferColors) UpdateColorBuffer(nv);
}

void DrawIndexedTriangles(size_t index_count) {
  if (MeshBuffers.Index == 0) return;
  index_count = std::min(index_count, BufferBytes(MeshBuffers.Index) / sizeof(GLuint));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, MeshBuffers.Index);
  size_t drawn = 0;
  for (const IndexRun& run : IndexBufferRuns) {
    if (run.first_index >= index_count) break;
    const size_t n = std::min(run.index_count, index_count - run.first_index);
    glDrawRangeElements(GL_TRIANGLES, run.min_vertex, run.max_vertex, GLsizei(n), GL_UNSIGNED_INT,
                        reinterpret_cast<const void*>(run.first_index * sizeof(GLuint)));
    drawn = run.first_index + n;
  }
  if (drawn < index_count)  // runs not known: one call for the rest
    glDrawElements(GL_TRIANGLES, GLsizei(index_count - drawn), GL_UNSIGNED_INT,
                   reinterpret_cast<const void*>(drawn * sizeof(GLuint)));
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

void SyncMeshBuffersWithModel() {
  if (!BufferObjectsAvailable()) return;
  const int32_t nv = MeshRecord.VertexCount;
  const size_t triples = VertexBytes(kTriple);
  auto stale = [](unsigned name, size_t bytes) { return BufferBytes(name) != bytes; };
  if (MeshRecord.Positions && stale(MeshBuffers.Position, triples))
    UpdateArrayBuffer(MeshBuffers.Position, nv, MeshRecord.Positions);
  if (MeshRecord.VertexNormals && stale(MeshBuffers.VertexNormal, triples))
    UpdateArrayBuffer(MeshBuffers.VertexNormal, nv, MeshRecord.VertexNormals);
  if (MeshRecord.Triangles &&
      (stale(MeshBuffers.Index, size_t(MeshRecord.TriangleCount) * kTriple) ||
       IndexBufferVertexCount != nv))
    UpdateIndexBuffer(MeshRecord.TriangleCount, MeshRecord.Triangles);
  if (MeshRecord.OffsetSurface && stale(MeshBuffers.OffsetSurface, triples))
    UpdateArrayBuffer(MeshBuffers.OffsetSurface, nv, MeshRecord.OffsetSurface);
  if (MeshRecord.GeneratedTexCoords && stale(MeshBuffers.GeneratedTexCoord, triples))
    UpdateTexCoordBuffer();
  if (MeshRecord.TexCoords && stale(MeshBuffers.Uv, VertexBytes(sizeof(TexCoord)))) UpdateUvBuffer();
  if (MeshRecord.Colors && BufferBytes(MeshBuffers.Color) < VertexBytes(sizeof(ColorRGBA)))
    UpdateColorBuffer(nv);
}
