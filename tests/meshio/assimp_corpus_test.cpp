// Real files that nobody here wrote (Debian's assimp-testmodels): the 3DS
// walker against lib3ds, the asset-import bridge against a direct import
// with its flags, and the bridge run in the reader program against the same
// bridge in this process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include "dispatch_test_util.h"
#include "meshio/assimp_io.h"
#include "meshio/append_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "meshio/tds_io.h"
#include "model/mesh_record.h"

// Some of Assimp's importers leak on these files; the leak checker of the
// sanitizer run reads this list (the function is unused elsewhere).
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

namespace fs = std::filesystem;
const fs::path kModels = "/usr/share/assimp/models";

std::vector<fs::path> FilesUnder(const fs::path& dir, uintmax_t max_size) {
  std::vector<fs::path> files;
  if (!fs::is_directory(dir)) return files;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && e.file_size() <= max_size) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool OnAssimpRoad(const fs::path& p) {
  const ImportRoad* road = FindImportRoad(p.string());
  if (!road) return false;
  for (const ImportStep& s : road->chain)
    if (std::strcmp(s.reader, kReaderAssimp) == 0) return true;
  return false;
}

class AssimpCorpus : public meshio_test::DispatchTest {};

TEST_F(AssimpCorpus, ThreeDsObjectsMatchLib3ds) {
  const auto files = FilesUnder(kModels / "3DS", 4u << 20);
  if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  int checked = 0;
  for (const fs::path& p : files) {
    std::string ext = p.extension().string();
    for (char& c : ext) c = char(std::tolower(c));
    if (ext != ".3ds") continue;
    SCOPED_TRACE(p.string());
    ASSERT_TRUE(Load3dsObjects(p.string()));
    Lib3dsFile* f = lib3ds_file_load(p.c_str());
    ASSERT_NE(f, nullptr);
    int meshes = 0;
    for (Lib3dsMesh* m = f->meshes; m; m = m->next) ++meshes;
    ASSERT_EQ(MeshObjectListSize, meshes);
    for (int i = 0; i < MeshObjectListSize; ++i) {
      const MeshObject& o = MeshObjectList[i];
      Lib3dsMesh* m = lib3ds_file_mesh_by_name(f, o.Name);
      ASSERT_NE(m, nullptr) << o.Name;
      EXPECT_EQ(o.VertexCount, int(m->points)) << o.Name;
      EXPECT_EQ(o.TriangleCount, int(m->faces)) << o.Name;
      if (m->points > 0) {
        EXPECT_EQ(o.Vertices[0].x, m->pointL[0].pos[0]);
      }
      if (m->faces > 0) {
        EXPECT_EQ(o.Triangles[m->faces - 1][2], int(m->faceL[m->faces - 1].points[2]));
      }
      Lib3dsMaterial* mat = m->faces > 0 && m->faceL[0].material[0]
                                ? lib3ds_file_material_by_name(f, m->faceL[0].material)
                                : nullptr;
      // The colours, which lib3ds once gave this program: the same, and
      // none where lib3ds finds no material.
      if (mat) {
        EXPECT_EQ(o.Color, ColorRGBA(mat->diffuse[0], mat->diffuse[1], mat->diffuse[2], 1.0f))
            << o.Name;
      } else {
        EXPECT_LT(o.Color.r, 0.0f) << o.Name;
      }
    }
    lib3ds_file_free(f);
    ++checked;
  }
  EXPECT_GE(checked, 8);
}

TEST_F(AssimpCorpus, CubesWithAlphaShowFiveMaterialColours) {
  const fs::path p = kModels / "3DS" / "cubes_with_alpha.3DS";
  if (!fs::exists(p)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_EQ(ImportFile(p.string(), 1), 1);
  ASSERT_EQ(MeshObjectCount, 5);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  std::set<std::tuple<float, float, float>> colours;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    colours.insert({MeshRecord.Colors[v].r, MeshRecord.Colors[v].g, MeshRecord.Colors[v].b});
  EXPECT_EQ(colours.size(), 5u);
}

// The bridge's records equal the library's meshes, mesh for mesh, on every
// file that an asset-import row of the import table reaches (the bridge in
// this process, as the reader program runs it).
TEST_F(AssimpCorpus, BridgeRecordsEqualTheLibrarysMeshes) {
  const auto files = FilesUnder(kModels, 1u << 20);
  if (files.empty()) GTEST_SKIP() << "assimp-testmodels is not installed";
  int compared = 0;
  for (const fs::path& p : files) {
    if (!OnAssimpRoad(p) || p.string().find("/invalid/") != std::string::npos) continue;
    // Files on which Assimp 5.2's own post-processing with these flags
    // aborts or crashes, whoever calls it: the bridge refuses them (below).
    if (p.extension() == ".ogex" || p.parent_path().filename() == "RAW") continue;
    SCOPED_TRACE(p.string());
    if (std::getenv("CORPUS_TRACE")) std::fprintf(stderr, "FILE %s\n", p.c_str());
    const aiScene* scene = aiImportFile(p.c_str(), kAssimpImportFlags);
    int64_t nv = -1, nt = -1;
    const bool loaded = LoadWithAssimpInProcess(p.string(), &nv, &nt);
    if (!scene) {
      EXPECT_FALSE(loaded);
      continue;
    }
    int64_t tv = 0, tt = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
      const aiMesh* m = scene->mMeshes[i];
      int64_t t = 0;
      for (unsigned f = 0; f < m->mNumFaces; ++f)
        t += m->mFaces[f].mNumIndices == 3 ? 1 : m->mFaces[f].mNumIndices == 4 ? 2 : 0;
      if (t > 0) tv += m->mNumVertices;
      tt += t;
    }
    const bool usable = scene->mNumMeshes > 0 && tv > 1 && tt > 0;
    EXPECT_EQ(loaded, usable);
    if (loaded) {
      EXPECT_EQ(nv, tv);
      EXPECT_EQ(nt, tt);
      ASSERT_EQ(MeshObjectListSize, int(scene->mNumMeshes));
      for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* m = scene->mMeshes[i];
        const MeshObject& o = MeshObjectList[i];
        if (o.VertexCount == 0) continue;  // points and lines
        EXPECT_EQ(o.VertexCount, int(m->mNumVertices));
        EXPECT_EQ(o.Vertices[o.VertexCount - 1].y, m->mVertices[m->mNumVertices - 1].y);
        const aiFace& last = m->mFaces[m->mNumFaces - 1];
        if (last.mNumIndices == 3) {
          EXPECT_EQ(o.Triangles[o.TriangleCount - 1][2], int(last.mIndices[2]));
        }
      }
      ++compared;
    }
    aiReleaseImport(scene);
  }
  EXPECT_GE(compared, 30);
}

TEST_F(AssimpCorpus, MaterialLibrariesAndMixedPrimitives) {
  const fs::path spider = kModels / "OBJ" / "spider.obj";
  const fs::path mixed = kModels / "OBJ" / "testmixed.obj";
  if (!fs::exists(spider) || !fs::exists(mixed)) GTEST_SKIP() << "assimp-testmodels missing";
  // spider.obj names its material library: the bridge reads it.
  ASSERT_EQ(ImportFile(spider.string(), 1), 1);
  EXPECT_GT(MeshObjectCount, 1);
  EXPECT_NE(MeshRecord.Colors, nullptr);
  // testmixed.obj: its point and line meshes bring no vertices.
  ASSERT_TRUE(ImportWithAssimp(mixed.string()));
  int64_t sum = 0;
  for (int i = 0; i < MeshObjectListSize; ++i) {
    if (MeshObjectList[i].TriangleCount == 0) {
      EXPECT_EQ(MeshObjectList[i].VertexCount, 0);
    }
    sum += MeshObjectList[i].VertexCount;
  }
  EXPECT_EQ(sum, MeshRecord.VertexCount);
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    ASSERT_FALSE(MeshRecord.Positions[v].x == 0 && MeshRecord.Positions[v].y == 0 &&
                 MeshRecord.Positions[v].z == 0 && v > 0 &&
                 MeshRecord.Positions[v - 1].x == 0 && MeshRecord.Positions[v - 1].y == 0);
}

// Everything an import leaves, to compare two imports bit for bit: the
// counts, the model's arrays, its bounds, and the object records.
struct ImportedModel {
  std::vector<int32_t> counts;
  std::string bytes;
  template <class T>
  void Add(const T* values, int64_t n) {
    counts.push_back(values ? int32_t(n) : -1);
    if (values) bytes.append(reinterpret_cast<const char*>(values), sizeof(T) * size_t(n));
  }
  bool operator==(const ImportedModel& o) const { return counts == o.counts && bytes == o.bytes; }
};

ImportedModel TakeImportedModel() {
  ImportedModel m;
  const MeshRecordState& r = MeshRecord;
  m.counts = {r.VertexCount, r.TriangleCount, r.BaseVertexCount, r.BaseTriangleCount,
              MeshObjectCount, MeshObjectListSize};
  m.Add(r.Positions, r.VertexCount);
  m.Add(r.Triangles, r.TriangleCount);
  m.Add(r.FaceNormals, r.TriangleCount);
  m.Add(r.VertexNormals, r.VertexCount);
  m.Add(r.Colors, r.VertexCount);
  m.Add(r.TexCoords, r.VertexCount);
  m.Add(&r.BoundsMin, 1);
  m.Add(&r.BoundsMax, 1);
  m.Add(&r.Center, 1);
  m.Add(&r.Extent, 1);
  for (int32_t i = 0; i < MeshObjectListSize; ++i) {
    const MeshObject& o = MeshObjectList[i];
    m.Add(&o.VertexCount, 1);
    m.Add(&o.TriangleCount, 1);
    m.Add(&o.Color, 1);
    m.Add(o.Name, sizeof o.Name);
  }
  return m;
}

// The model the reader program gives is the one this process's bridge
// gives, bit for bit, with the same boxes: two files of every format folder
// (the files the test above reads), the refused ones too.
TEST_F(AssimpCorpus, TheReaderProgramsModelEqualsTheBridgeInThisProcess) {
  std::map<fs::path, int> per_folder;
  int compared = 0, models = 0;
  for (const fs::path& p : FilesUnder(kModels, 1u << 20)) {
    if (!OnAssimpRoad(p) || p.string().find("/invalid/") != std::string::npos ||
        p.extension() == ".ogex" || p.parent_path().filename() == "RAW")
      continue;
    const fs::path folder = fs::relative(p, kModels).begin()->string();
    if (++per_folder[folder] > 2) continue;
    SCOPED_TRACE(p.string());
    // Objects without a colour draw one from rand(): the same draws for both.
    meshio_test::LoadCubeModel();
    dialogs->Clear();
    std::srand(1);
    const bool here = ImportWithAssimpInProcess(p.string());
    const ImportedModel in_process = TakeImportedModel();
    const std::vector<std::string> boxes = dialogs->MessageLog();
    meshio_test::LoadCubeModel();
    dialogs->Clear();
    std::srand(1);
    EXPECT_EQ(ImportWithAssimp(p.string()), here);
    EXPECT_TRUE(TakeImportedModel() == in_process);
    EXPECT_EQ(dialogs->MessageLog(), boxes);
    ++compared;
    models += here;
  }
  EXPECT_GE(compared, 40);
  EXPECT_GE(models, 30);
}

// Scenes without meshes or triangles: the bridge's messages, the model kept.
TEST_F(AssimpCorpus, FilesWithoutObjectsKeepTheModel) {
  const struct {
    const char* name;
    const char* text;
    const char* box;
  } cases[] = {
      {"empty.obj", "# nothing\n", nullptr},
      {"line.obj", "v 0 0 0\nv 1 0 0\nl 1 2\n", kAssimpIncompatibleText},
      {"empty.ply", "ply\nformat ascii 1.0\nelement vertex 0\nend_header\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(ImportWithAssimp(Write(c.text, c.name)));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
    if (c.box) {
      ASSERT_FALSE(dialogs->boxes.empty());
      EXPECT_EQ(dialogs->boxes.back().title, "Error");
      EXPECT_TRUE(dialogs->boxes.back().text == c.box || dialogs->boxes.back().text == k3dsNoObjectText);
    }
  }
}

// Whether the library's own import of the file ends the process that runs
// it (its RAW reader aborts on an assertion): run in a child process.
bool LibraryImportEndsTheProcess(const std::string& path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    const int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 2);
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    if (scene) aiReleaseImport(scene);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return !WIFEXITED(status) || WEXITSTATUS(status) != 0;
}

std::string SwappedPairs(std::string s) {
  for (size_t i = 0; i + 1 < s.size(); i += 2) std::swap(s[i], s[i + 1]);
  return s;
}

// RAW files whose lines would put triangles with and without a colour into
// one of the reader's meshes: refused before the library reads them, which
// would end the program; the check agrees with the library run in a child
// process, except where it joins two groups of one name that the reader
// keeps apart.
TEST_F(AssimpCorpus, RawFilesTheReaderWouldEndOnAreRefused) {
  const std::string plain = "0 0 0 1 0 0 0 1 0", coloured = "1 1 1 0 0 0 1 0 0 0 1 0";
  const std::string mixed = "A\n" + plain + "t\n" + coloured + "t\n";
  const struct Case {
    const char* what;
    std::string text;
    bool refused, ends;
  } kCases[] = {
      {"one texture name, glued to the numbers", mixed, true, true},
      {"no texture names: two meshes", "A\n" + plain + "\n" + coloured + "\n", false, false},
      {"two texture names", "A\n" + plain + "t\n" + coloured + "u\n", false, false},
      {"the plain mesh's own name", plain + "\n" + coloured + "%default%\n", true, true},
      {"a group entered again", "A x\n" + plain + "t\nB\n" + plain + "\nA\n" + coloured + "t\n",
       true, true},
      {"the group before any name", plain + "t\n<default>\n" + coloured + "t\n", true, true},
      {"a line of over 4096 characters, read in pieces",
       "A\n" + plain + std::string(5000, ' ') + coloured + "t\n" + plain + "t\n", true, true},
      {"10 numbers (passed over) and 13 (no texture name)",
       "A\n" + plain + " 0t\n" + coloured + " 7t\n" + plain + "\n", false, false},
      {"a number the reader cannot read, first", "A\n" + plain + "t\n-\n" + coloured + "t\n",
       false, false},
      {"CRLF line ends and tabs", "A\r\n" + plain + "t\r\n\t" + coloured + "t\r\n", true, true},
      {"after a UTF-8 byte-order mark", "\xEF\xBB\xBF" + plain + "t\n" + coloured + "t\n", true,
       true},
      {"after a big-endian UTF-16 mark", "\xFE\xFF" + SwappedPairs(mixed), true, true},
      {"two groups of one name, kept apart by the reader",
       "A x\n" + plain + "t\nB\nA x\n" + coloured + "t\n", true, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(c.text, "case.raw");
    EXPECT_EQ(RawFileWouldEndTheReader(path), c.refused);
    EXPECT_EQ(LibraryImportEndsTheProcess(path), c.ends);
    if (!c.refused) continue;
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    dialogs->Clear();
    EXPECT_EQ(ImportFile(path, 1), 0);
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{meshio_test::Box("Error", kAssimpIncompatibleText)});
    EXPECT_FALSE(AppendFile(path));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
  }
}

// Scenes the library's post-processing aborts or crashes on (a light
// without a node, an empty slot in the node tree): refused with the
// "Error" box through Import, silently through Append, the model kept; a
// sound file of the same importer still opens.
TEST_F(AssimpCorpus, ScenesThePostProcessingWouldDieOnAreRefused) {
  // Any RAW file of two groups.
  const fs::path two_groups =
      Write("A\n0 0 0 1 0 0 0 1 0\n\nB\n0 0 1 1 0 1 0 1 1\n", "two_groups.raw");
  const fs::path raw = kModels / "RAW";
  const fs::path ogex = kModels / "OpenGEX";
  std::vector<fs::path> raws = {two_groups};
  if (fs::exists(raw / "WithColor.raw")) raws.insert(raws.end(), {raw / "WithColor.raw", raw / "WithTexture.raw"});
  for (const fs::path& p : raws) {
    SCOPED_TRACE(p.string());
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    dialogs->Clear();
    EXPECT_EQ(ImportFile(p.string(), 1), 0);
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
    ASSERT_EQ(dialogs->MessageLog().size(), 1u);
    EXPECT_EQ(dialogs->MessageLog().front(), meshio_test::Box("Error", kAssimpIncompatibleText));
    EXPECT_FALSE(AppendFile(p.string()));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
  }
  if (!fs::exists(ogex / "camera.ogex")) GTEST_SKIP() << "assimp-testmodels missing";
  // No row leads to OpenGEX files; the bridge refuses them all the same.
  for (const fs::path& p : {ogex / "camera.ogex", ogex / "collada.ogex"}) {
    SCOPED_TRACE(p.string());
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    EXPECT_FALSE(ImportWithAssimp(p.string()));
    EXPECT_FALSE(LoadWithAssimp(p.string(), nullptr, nullptr));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
  }
  ASSERT_EQ(ImportFile((raw / "Wuson.raw").string(), 1), 1);
  EXPECT_GT(MeshRecord.TriangleCount, 0);
}

}  // namespace
