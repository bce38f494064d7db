#include "meshio/assimp_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/ParsingUtils.h>
#include <assimp/cimport.h>
#include <assimp/fast_atof.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "meshio/import_dispatch.h"
#include "meshio/library_reader.h"
#include "meshio/mesh_objects.h"
#include "meshio/state.h"
#include "meshio/tds_io.h"
#include "model/geometry.h"
#include "model/model_lifecycle.h"
#include "model/progress.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace {

enum class SceneResult { NoScene, NoMesh, Incompatible, Read };

// Triangles of a face: 1 for three indices, 2 for four, none for points,
// lines and a face with an index outside the mesh.
int FaceTriangles(const aiMesh* m, const aiFace& face) {
  const unsigned k = face.mNumIndices;
  if ((k != 3 && k != 4) || !face.mIndices) return 0;
  for (unsigned i = 0; i < k; ++i)
    if (face.mIndices[i] >= m->mNumVertices) return 0;
  return k == 3 ? 1 : 2;
}

int32_t TriangleCountOf(const aiMesh* m) {
  int64_t n = 0;
  for (unsigned f = 0; f < m->mNumFaces; ++f) n += FaceTriangles(m, m->mFaces[f]);
  return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

// The library adds a grey "DefaultMaterial" to scenes that have none; that
// counts as no material, so such meshes take palette colours.
bool HasOwnMaterial(const aiScene* scene, const aiMesh* m) {
  if (!scene->mMaterials || m->mMaterialIndex >= scene->mNumMaterials) return false;
  aiString name;
  if (aiGetMaterialString(scene->mMaterials[m->mMaterialIndex], AI_MATKEY_NAME, &name) ==
          aiReturn_SUCCESS &&
      std::strcmp(name.C_Str(), AI_DEFAULT_MATERIAL_NAME) == 0)
    return false;
  return true;
}

SceneResult BuildObjects(const aiScene* scene, PendingMeshObjects* out, int64_t* nv,
                         int64_t* nt) {
  if (scene->mNumMeshes == 0 || !scene->mMeshes) return SceneResult::NoMesh;
  const int32_t n = int32_t(scene->mNumMeshes);
  out->Create(n);
  *nv = *nt = 0;
  for (int32_t i = 0; i < n; ++i) {
    const aiMesh* m = scene->mMeshes[i];
    MeshObject& o = out->list[i];
    // Meshes of points or lines bring no vertices either.
    const int32_t triangles = m->mFaces && m->mVertices ? TriangleCountOf(m) : 0;
    if (triangles < 1) continue;
    // A position out of range would reach every later computation.
    for (unsigned v = 0; v < m->mNumVertices; ++v)
      if (!PointInRange(Vec3f(m->mVertices[v].x, m->mVertices[v].y, m->mVertices[v].z)))
        return SceneResult::Incompatible;
    o.VertexCount = int32_t(m->mNumVertices);
    o.TriangleCount = triangles;
    *nv += o.VertexCount;
    *nt += o.TriangleCount;
  }
  if (*nv <= 1 || *nt == 0 || *nv > INT32_MAX || *nt > INT32_MAX) return SceneResult::Incompatible;
  for (int32_t i = 0; i < n; ++i) {
    const aiMesh* m = scene->mMeshes[i];
    MeshObject& o = out->list[i];
    if (o.TriangleCount < 1) continue;
    AllocateObjectArrays(o, true);
    for (int32_t v = 0; v < o.VertexCount; ++v)
      o.Vertices[v] = Vec3f(m->mVertices[v].x, m->mVertices[v].y, m->mVertices[v].z);
    if (const aiVector3D* uv = m->mTextureCoords[0])
      for (int32_t v = 0; v < o.VertexCount; ++v) o.TexCoords[v] = TexCoord{uv[v].x, uv[v].y};
    int32_t t = 0;
    for (unsigned f = 0; f < m->mNumFaces; ++f) {
      const aiFace& face = m->mFaces[f];
      const unsigned* x = face.mIndices;
      const int k = FaceTriangles(m, face);
      if (k == 1) {
        o.Triangles[t++] = Triangle(int32_t(x[0]), int32_t(x[1]), int32_t(x[2]));
      } else if (k == 2) {
        o.Triangles[t++] = Triangle(int32_t(x[0]), int32_t(x[1]), int32_t(x[2]));
        o.Triangles[t++] = Triangle(int32_t(x[0]), int32_t(x[2]), int32_t(x[3]));
      }
    }
    if (HasOwnMaterial(scene, m)) {
      aiColor4D c;
      if (aiGetMaterialColor(scene->mMaterials[m->mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &c) ==
              aiReturn_SUCCESS &&
          std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b))
        o.Color = ColorRGBA(c.r, c.g, c.b, 1.0f);
      else
        o.Color = ColorRGBA(0.6f, 0.6f, 0.6f, 1.0f);
    }
  }
  return SceneResult::Read;
}

// What the library's post-processing takes for granted without checking it:
// a node tree without empty child slots whose mesh indices exist, and a node
// for every light and camera. Some importers (RAW, OpenGEX) deliver scenes
// without these, and the post-processing then aborts or crashes the program.
bool PostProcessingCanTake(const aiScene* scene) {
  if (!scene->mRootNode) return false;
  std::vector<const aiNode*> stack = {scene->mRootNode};
  while (!stack.empty()) {
    const aiNode* node = stack.back();
    stack.pop_back();
    if (node->mNumMeshes && !node->mMeshes) return false;
    for (unsigned i = 0; i < node->mNumMeshes; ++i)
      if (node->mMeshes[i] >= scene->mNumMeshes) return false;
    if (node->mNumChildren && !node->mChildren) return false;
    for (unsigned i = 0; i < node->mNumChildren; ++i) {
      if (!node->mChildren[i]) return false;
      stack.push_back(node->mChildren[i]);
    }
  }
  for (unsigned i = 0; i < scene->mNumMeshes; ++i)
    if (!scene->mMeshes || !scene->mMeshes[i]) return false;
  for (unsigned i = 0; i < scene->mNumLights; ++i)
    if (!scene->mLights || !scene->mLights[i] ||
        !scene->mRootNode->FindNode(scene->mLights[i]->mName))
      return false;
  for (unsigned i = 0; i < scene->mNumCameras; ++i)
    if (!scene->mCameras || !scene->mCameras[i] ||
        !scene->mRootNode->FindNode(scene->mCameras[i]->mName))
      return false;
  return true;
}

// The number parser's error, which the reader takes as the end of the file's
// reading (the library's own error type is not exported to callers).
struct RawNumberError {
  template <class... Parts>
  explicit RawNumberError(Parts&&...) {}
};

// The library's RAW reader ends the program (on an assertion of its own) when
// one of its meshes gets triangles with a colour (lines of 12 numbers) and
// triangles without (9 numbers). Its meshes are the triangles of one group
// (a name line starts it; a name seen before returns to that group) and one
// texture name (the word after the numbers). This reads the text as the
// reader does, with the library's own line and number parsers, and tells
// whether a group and texture name would hold both kinds. Names are compared
// by their first word, which joins at least the lines the reader joins.
bool RawTextMixesColours(const char* text) {
  using namespace Assimp;
  std::unordered_map<std::string, int> kinds;  // group and texture: 1 plain, 2 coloured
  std::string group = "<default>";  // the reader's group before any name line
  std::string key;
  char line[BufferSize + 1];  // the reader's lines come in pieces of BufferSize
  const char* buffer = text;
  while (GetNextLine(buffer, line)) {
    const char* sz = line;
    SkipSpaces(&sz);
    if (IsLineEnd(*sz)) continue;
    const char* word_end = sz;
    if (!IsNumeric(*sz)) {
      while (!IsSpaceOrNewLine(*word_end)) ++word_end;
      group.assign(sz, word_end);
      continue;
    }
    unsigned numbers = 0;
    try {
      float value;
      for (; numbers < 12; ++numbers) {
        if (!SkipSpaces(&sz) || !IsNumeric(*sz)) break;
        sz = fast_atoreal_move<float, RawNumberError>(sz, value);
      }
    } catch (const RawNumberError&) {
      return false;  // the reader stops at this line and reads nothing
    }
    if (numbers != 9 && numbers != 12) continue;  // passed over by the reader
    key = group;
    key += '\0';
    if (!IsLineEnd(*sz)) {
      word_end = sz;
      while (!IsSpaceOrNewLine(*word_end)) ++word_end;
      key.append(sz, word_end);
    } else if (numbers == 9) {
      key += "%default%";
    }
    int& kind = kinds[key];
    kind |= numbers == 12 ? 2 : 1;
    if (kind == 3) return true;
  }
  return false;
}

}  // namespace

// The whole file checked as the reader will see it: as it is, and as the
// library's text conversion may leave it (without a UTF-8 byte-order mark,
// or with its byte pairs swapped after a big-endian UTF-16 mark). A file that
// cannot be read is left to the library.
bool RawFileWouldEndTheReader(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::vector<char> text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.push_back('\0');
  const auto starts_with = [&](std::initializer_list<unsigned char> mark) {
    if (text.size() <= mark.size()) return false;
    size_t i = 0;
    for (unsigned char c : mark)
      if (static_cast<unsigned char>(text[i++]) != c) return false;
    return true;
  };
  if (RawTextMixesColours(text.data())) return true;
  if (starts_with({0xEF, 0xBB, 0xBF}) && RawTextMixesColours(text.data() + 3)) return true;
  if (starts_with({0xFE, 0xFF})) {
    std::vector<char> swapped(text);
    for (size_t i = 0; i + 1 < swapped.size() - 1; i += 2) std::swap(swapped[i], swapped[i + 1]);
    if (RawTextMixesColours(swapped.data())) return true;
  }
  return false;
}

namespace {

// Hands the library's progress (a fraction of the whole read) on.
class ProgressForwarder : public Assimp::ProgressHandler {
 public:
  explicit ProgressForwarder(std::function<void(float)> report) : report_(std::move(report)) {}
  bool Update(float fraction) override {
    if (fraction >= 0.0f && fraction <= 1.0f) report_(fraction);
    return true;
  }

 private:
  std::function<void(float)> report_;
};

// *printed_meshes: the scene's mesh count, which the import prints, once the
// library has made a scene of the file (-1 before).
SceneResult ReadScene(const std::string& path, PendingMeshObjects* out, int64_t* nv, int64_t* nt,
                      int32_t* printed_meshes, const std::function<void(float)>& progress) {
  *printed_meshes = -1;
  // Read first, checked, then post-processed with the flags: the same scene
  // as one import with the flags, but a scene the post-processing would die
  // on is refused instead. (The importer object rather than the C calls: the
  // C interface's failure path of a later post-processing frees twice.)
  if (HasExtension(path, ".raw") && RawFileWouldEndTheReader(path)) return SceneResult::Incompatible;
  Assimp::Importer importer;
  // The importer owns (and deletes) its handler.
  if (progress) importer.SetProgressHandler(new ProgressForwarder(progress));
  const aiScene* scene = importer.ReadFile(path, 0);
  if (!scene) return SceneResult::NoScene;
  if (!PostProcessingCanTake(scene)) return SceneResult::Incompatible;
  scene = importer.ApplyPostProcessing(kAssimpImportFlags);
  if (!scene) return SceneResult::NoScene;
  *printed_meshes = int32_t(std::min<unsigned>(scene->mNumMeshes, INT32_MAX));
  return BuildObjects(scene, out, nv, nt);
}

// The import's end of a read scene: its messages, or the model replaced.
bool ImportScene(SceneResult r, int32_t printed_meshes, PendingMeshObjects& pending) {
  if (r == SceneResult::NoScene) return false;
  if (printed_meshes >= 0) {
    std::printf("Number of Total Objects = %d\n", printed_meshes);
    std::fflush(stdout);
  }
  if (r != SceneResult::Read) {
    platform::ShowError("Error", r == SceneResult::NoMesh ? k3dsNoObjectText : kAssimpIncompatibleText);
    ProgressEnd();
    return false;
  }
  ResetSystem(true);
  pending.Adopt();
  JoinMeshObjects(true);
  ProgressEnd();
  return true;
}

// The append road's end: the records kept, their totals.
bool LoadScene(SceneResult r, PendingMeshObjects& pending, int64_t nv, int64_t nt,
               int64_t* vertex_total, int64_t* triangle_total) {
  if (r == SceneResult::NoScene) return false;
  if (r != SceneResult::Read) {
    ProgressEnd();
    return false;
  }
  pending.Adopt();
  if (vertex_total) *vertex_total = nv;
  if (triangle_total) *triangle_total = nt;
  return true;
}

// One record of the reader's answer, before its arrays.
struct RecordHead {
  int32_t vertex_count;
  int32_t triangle_count;
  ColorRGBA color;
};

// The reader program's answer: the result, the printed mesh count, then for
// a read scene the records' heads and the arrays of those with triangles.
//
// What the program takes of it, checked as a file would be (the reader may
// have been damaged by the library before it wrote): counts within the
// model's, no more than the reader could hold, triangles within their
// object's vertices, positions in range. False when the reader ended without
// a whole answer or with one that does not hold.
bool ReceiveScene(LibraryReader& reader, SceneResult* r, int32_t* printed_meshes,
                  PendingMeshObjects* out, int64_t* nv, int64_t* nt) {
  int32_t code = -1, n = 0;
  if (!reader.AwaitAnswer() || !reader.Read(&code) || !reader.Read(printed_meshes)) return false;
  if (code < int32_t(SceneResult::NoScene) || code > int32_t(SceneResult::Read)) return false;
  *r = SceneResult(code);
  if (*r != SceneResult::Read) return true;
  if (!reader.Read(&n) || n < 1 ||
      !reader.Spend(uint64_t(n) * (sizeof(MeshObject) + sizeof(RecordHead))))
    return false;
  std::vector<RecordHead> heads(static_cast<size_t>(n));
  if (!reader.Read(heads.data(), n)) return false;
  int64_t v = 0, t = 0;
  for (const RecordHead& h : heads) {
    const ColorRGBA& c = h.color;
    if (h.vertex_count < 0 || h.triangle_count < 0 || (h.triangle_count > 0) != (h.vertex_count > 0) ||
        !std::isfinite(c.r) || !std::isfinite(c.g) || !std::isfinite(c.b) || !std::isfinite(c.a))
      return false;
    v += h.vertex_count;
    t += h.triangle_count;
  }
  if (v <= 1 || t == 0 || v > INT32_MAX || t > INT32_MAX ||
      !reader.Spend(uint64_t(v) * (sizeof(Vec3f) + sizeof(TexCoord)) + uint64_t(t) * sizeof(Triangle)))
    return false;
  out->Create(n);
  for (int32_t i = 0; i < n; ++i) {
    MeshObject& o = out->list[i];
    o.Color = heads[size_t(i)].color;
    if (heads[size_t(i)].triangle_count == 0) continue;
    o.VertexCount = heads[size_t(i)].vertex_count;
    o.TriangleCount = heads[size_t(i)].triangle_count;
    AllocateObjectArrays(o, true);
    if (!reader.Read(o.Vertices, o.VertexCount) || !reader.Read(o.TexCoords, o.VertexCount) ||
        !reader.Read(o.Triangles, o.TriangleCount))
      return false;
    bool valid = true;
    for (int32_t k = 0; k < o.VertexCount; ++k) valid &= PointInRange(o.Vertices[k]);
    const uint32_t count = uint32_t(o.VertexCount);
    for (int32_t k = 0; k < o.TriangleCount; ++k) {
      const Triangle& tri = o.Triangles[k];
      valid &= uint32_t(tri[0]) < count && uint32_t(tri[1]) < count && uint32_t(tri[2]) < count;
    }
    if (!valid) return false;
  }
  *nv = v;
  *nt = t;
  return true;
}

// A reader that ended without an answer: the one box, the road ends.
int ReportReaderEnd() {
  platform::ShowError("Error", kFileDataErrorText);
  ProgressEnd();
  return kImportReaderEnded;
}

// The scene read by the reader program. False when the reader ended
// without a whole answer (it crashed, was killed at a limit, or answered
// what no reader writes); it has been reported on the console then.
bool ReadSceneApart(LibraryReader& reader, const std::string& path, SceneResult* r,
                    int32_t* printed_meshes, PendingMeshObjects* out, int64_t* nv, int64_t* nt) {
  if (reader.Start(kReaderRoadAssimp, {path}) &&
      ReceiveScene(reader, r, printed_meshes, out, nv, nt)) {
    if (*r == SceneResult::Read) reader.Keep();
    return true;
  }
  out->Create(0);
  reader.ReportEnd(path.c_str());
  return false;
}

}  // namespace

int ImportWithAssimpApart(const std::string& path) {
  PendingMeshObjects pending;
  int64_t nv = 0, nt = 0;
  int32_t printed = -1;
  SceneResult r = SceneResult::NoScene;
  LibraryReader reader;
  if (!ReadSceneApart(reader, path, &r, &printed, &pending, &nv, &nt)) return ReportReaderEnd();
  return ImportScene(r, printed, pending) ? 1 : 0;
}

bool ImportWithAssimp(const std::string& path) { return ImportWithAssimpApart(path) == 1; }

bool LoadWithAssimp(const std::string& path, int64_t* vertex_total, int64_t* triangle_total) {
  PendingMeshObjects pending;
  int64_t nv = 0, nt = 0;
  int32_t printed = -1;
  SceneResult r = SceneResult::NoScene;
  LibraryReader reader;
  if (!ReadSceneApart(reader, path, &r, &printed, &pending, &nv, &nt)) {
    ReportReaderEnd();
    return false;
  }
  return LoadScene(r, pending, nv, nt, vertex_total, triangle_total);
}

bool ImportWithAssimpInProcess(const std::string& path) {
  PendingMeshObjects pending;
  int64_t nv = 0, nt = 0;
  int32_t printed = -1;
  const SceneResult r = ReadScene(path, &pending, &nv, &nt, &printed, nullptr);
  return ImportScene(r, printed, pending);
}

bool LoadWithAssimpInProcess(const std::string& path, int64_t* vertex_total,
                             int64_t* triangle_total) {
  PendingMeshObjects pending;
  int64_t nv = 0, nt = 0;
  int32_t printed = -1;
  const SceneResult r = ReadScene(path, &pending, &nv, &nt, &printed, nullptr);
  return LoadScene(r, pending, nv, nt, vertex_total, triangle_total);
}

void AnswerAssimpScene(const std::string& path, ReaderAnswerWriter& out) {
  PendingMeshObjects pending;
  int64_t nv = 0, nt = 0;
  int32_t printed = -1;
  const SceneResult r =
      ReadScene(path, &pending, &nv, &nt, &printed, [&](float f) { out.Progress(f); });
  out.BeginAnswer();
  out.Write(int32_t(r));
  out.Write(printed);
  if (r != SceneResult::Read) return;
  out.Write(pending.n);
  for (int32_t i = 0; i < pending.n; ++i) {
    const MeshObject& o = pending.list[i];
    out.Write(RecordHead{o.VertexCount, o.TriangleCount, o.Color});
  }
  for (int32_t i = 0; i < pending.n; ++i) {
    const MeshObject& o = pending.list[i];
    if (o.TriangleCount == 0) continue;
    out.Write(o.Vertices, o.VertexCount);
    out.Write(o.TexCoords, o.VertexCount);
    out.Write(o.Triangles, o.TriangleCount);
  }
}
