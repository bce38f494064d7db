// Real OBJ and OFF files that nobody here wrote (Debian's assimp-testmodels):
// every file the readers accept must give the triangles that Assimp reads
// from it, corner for corner. The package's invalid/ folder and damaged
// copies of the real files (and of FCS and OpenCTM files written here) must
// be refused through the import and the append with the model left as it
// was. The suite also runs under the sanitizers.
#include <assimp/cimport.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "dispatch_test_util.h"
#include "meshio/append_dispatch.h"
#include "meshio/ctm_io.h"
#include "meshio/fcs_io.h"
#include "meshio/import_dispatch.h"
#include "meshio/obj_io.h"
#include "meshio/off_io.h"
#include "support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;
using meshio_test::Box;
using meshio_test::DispatchTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using platform::Answer;

const std::string kModels = "/usr/share/assimp/models";

using Corners = std::array<float, 9>;

std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec))
    if (entry.is_regular_file() && entry.path().extension() == extension)
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Assimp's faces of three or more corners, fanned from their first corner as
// the readers here fan them; each triangle as its corners' coordinates.
struct AssimpMesh {
  bool read = false;
  bool only_triangles = true;
  std::vector<Corners> triangles;
};

AssimpMesh ReadWithAssimp(const std::string& path) {
  AssimpMesh m;
  const aiScene* scene = aiImportFile(path.c_str(), 0);
  if (!scene) return m;
  m.read = true;
  for (unsigned k = 0; k < scene->mNumMeshes; ++k) {
    const aiMesh* mesh = scene->mMeshes[k];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
      const aiFace& face = mesh->mFaces[f];
      if (face.mNumIndices > 3) m.only_triangles = false;
      for (unsigned c = 2; c < face.mNumIndices; ++c) {
        Corners t;
        const unsigned corner[3] = {face.mIndices[0], face.mIndices[c - 1], face.mIndices[c]};
        for (int i = 0; i < 3; ++i) {
          const aiVector3D& v = mesh->mVertices[corner[i]];
          t[3 * i] = v.x;
          t[3 * i + 1] = v.y;
          t[3 * i + 2] = v.z;
        }
        m.triangles.push_back(t);
      }
    }
  }
  aiReleaseImport(scene);
  std::sort(m.triangles.begin(), m.triangles.end());
  return m;
}

std::vector<Corners> ModelTriangleCorners() {
  std::vector<Corners> out;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    Corners c;
    for (int i = 0; i < 3; ++i) {
      const Vec3f& v = MeshRecord.Positions[MeshRecord.Triangles[t][i]];
      c[3 * i] = v.x;
      c[3 * i + 1] = v.y;
      c[3 * i + 2] = v.z;
    }
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

void ExpectSameTriangles(const std::vector<Corners>& ours, const std::vector<Corners>& theirs) {
  ASSERT_EQ(ours.size(), theirs.size());
  for (size_t t = 0; t < ours.size(); ++t)
    for (int k = 0; k < 9; ++k)
      // Assimp's own text-to-float conversion may be a bit off in the last place.
      ASSERT_NEAR(ours[t][k], theirs[t][k], 1e-6f * std::max(1.0f, std::fabs(theirs[t][k])))
          << "triangle " << t;
}

// The "v" lines of a text, counted on their own.
int32_t VertexLines(const std::string& text) {
  std::istringstream in(text);
  int32_t n = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string first;
    n += (words >> first) && first == "v";
  }
  return n;
}

class Corpus : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    if (!fs::is_directory(kModels + "/OBJ")) GTEST_SKIP() << "assimp-testmodels is not installed";
  }
  // Imports through the table over a cube; a refusal must show exactly
  // `error` and leave the cube. The same file appended to the cube must be
  // refused too, leaving it.
  void ExpectRefused(const std::string& path, const std::string& error) {
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    EXPECT_EQ(ImportFile(path, 1), 0);
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", error)});
    EXPECT_TRUE(Snapshot() == cube);
    EXPECT_FALSE(AppendFile(path));
    EXPECT_TRUE(Snapshot() == cube);
  }
};

TEST_F(Corpus, ObjFilesReadAsAssimpReadsThem) {
  int compared = 0, handed_on = 0;
  for (const std::string& path : FilesIn(kModels + "/OBJ", ".obj")) {
    SCOPED_TRACE(path);
    const std::string text = ReadFile(path);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    const int r = ImportObj(path);
    if (text.find("mtllib") != std::string::npos) {
      // For the asset-import library.
      EXPECT_EQ(r, kObjMaterialLibrary);
      EXPECT_TRUE(Snapshot() == cube);
      ++handed_on;
      continue;
    }
    if (text.rfind("\xFE\xFF", 0) == 0) {
      EXPECT_EQ(r, kObjFailed) << "UTF-16 is not read";
      EXPECT_TRUE(Snapshot() == cube);
      continue;
    }
    const AssimpMesh assimp = ReadWithAssimp(path);
    ASSERT_TRUE(assimp.read);
    ASSERT_EQ(r, kObjRead);
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.VertexCount, VertexLines(text));
    ExpectSameTriangles(ModelTriangleCorners(), assimp.triangles);
    // The count-then-read interface gives the same arrays as the import's
    // single pass.
    ObjCounts counts;
    ASSERT_EQ(CountObj(path, &counts), kObjRead);
    ASSERT_EQ(counts.VertexCount, MeshRecord.VertexCount);
    ASSERT_EQ(counts.TriangleCount, MeshRecord.TriangleCount);
    std::vector<Vec3f> positions(size_t(counts.VertexCount));
    std::vector<Triangle> triangles(size_t(counts.TriangleCount));
    std::vector<TexCoord> uvs(size_t(std::max(counts.VertexCount, counts.TexCoordCount)));
    ASSERT_TRUE(ReadObj(positions.data(), triangles.data(), path, uvs.data(), counts));
    EXPECT_EQ(positions, std::vector<Vec3f>(MeshRecord.Positions,
                                            MeshRecord.Positions + MeshRecord.VertexCount));
    EXPECT_EQ(triangles, std::vector<Triangle>(MeshRecord.Triangles,
                                               MeshRecord.Triangles + MeshRecord.TriangleCount));
    EXPECT_EQ(MeshRecord.TexCoords != nullptr, counts.TexCoordCount > 0);
    ++compared;
  }
  EXPECT_GE(compared, 10);
  EXPECT_GE(handed_on, 5);
}

TEST_F(Corpus, OffFilesReadAsAssimpReadsThemOrAreRefusedForTheirPolygons) {
  int compared = 0, refused = 0;
  for (const std::string& path : {kModels + "/OFF/Wuson.off", kModels + "/OFF/Cube.off"}) {
    SCOPED_TRACE(path);
    const AssimpMesh assimp = ReadWithAssimp(path);
    ASSERT_TRUE(assimp.read);
    testing::internal::CaptureStderr();
    if (!assimp.only_triangles) {
      // Quads: the reader takes triangles only.
      ExpectRefused(path, kOffFileErrorText);
      testing::internal::GetCapturedStderr();
      ++refused;
      continue;
    }
    ASSERT_EQ(ImportFile(path, 0), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(dialogs->boxes.empty());
    ExpectSameTriangles(ModelTriangleCorners(), assimp.triangles);
    ++compared;
  }
  EXPECT_EQ(compared, 1);
  EXPECT_EQ(refused, 1);
}

// The package's invalid files and damaged copies of real ones.
TEST_F(Corpus, BrokenFilesAreRefusedWithTheModelLeftAsItWas) {
  struct Case {
    std::string name;
    std::string bytes;
    std::string error;
  };
  std::vector<Case> cases;
  const std::string obj_error = kFileDataErrorText, off_error = kOffFileErrorText;
  for (const std::string& path : FilesIn(kModels + "/invalid", ".obj")) {
    // Its fault is a material it names but no library defines; materials
    // are not read here, so it is a good mesh.
    if (fs::path(path).filename() == "malformed2.obj") continue;
    cases.push_back({"invalid_" + fs::path(path).filename().string(), ReadFile(path), obj_error});
  }
  for (const std::string& path : FilesIn(kModels + "/invalid", ".off"))
    cases.push_back({"invalid_" + fs::path(path).filename().string(), ReadFile(path), off_error});

  for (const char* name : {"WusonOBJ.obj", "box.obj", "testmixed.obj"}) {
    const std::string bytes = ReadFile(kModels + "/OBJ/" + name);
    const std::string stem = fs::path(name).stem().string();
    // The last face's first corner beyond the vertices; a vertex not finite;
    // an unknown vertex word; a control character; an index 0.
    std::string index = bytes;
    const size_t face = index.rfind("\nf ") + 3;
    index.insert(face, "9");
    index.insert(face, "9999999");
    cases.push_back({stem + "_index.obj", index, obj_error});
    std::string nan = bytes;
    nan.insert(nan.find("\nv ") + 3, "nan ");
    cases.push_back({stem + "_nan.obj", nan, obj_error});
    cases.push_back({stem + "_vp.obj", bytes + "\nvp 0.5 0.5\n", obj_error});
    cases.push_back({stem + "_control.obj", "\x02" + bytes, obj_error});
    cases.push_back({stem + "_zero.obj", bytes + "\nf 0 1 2\n", obj_error});
    cases.push_back({stem + "_binary.obj", std::string(bytes.size() / 2, '\xC3'), obj_error});
  }
  const std::string wuson = ReadFile(kModels + "/OFF/Wuson.off");
  {
    const size_t counts = wuson.find('\n') + 1;
    std::string more = wuson;
    more.insert(counts, "9");  // 93205 vertices: more than the file holds
    cases.push_back({"wuson_more_vertices.off", more, off_error});
    const size_t body = wuson.find('\n', counts) + 1;
    cases.push_back({"wuson_cut_in_vertices.off", wuson.substr(0, body + 3000), off_error});
    std::string index = wuson;
    index.insert(index.rfind("\n3 ") + 3, "9999");
    cases.push_back({"wuson_index.off", index, off_error});
    std::string nan = wuson;
    nan.replace(body, 8, "nan 0 0 ");
    cases.push_back({"wuson_nan.off", nan, off_error});
    std::string pentagon = wuson;
    pentagon.replace(pentagon.rfind("\n3 ") + 1, 1, "5");
    cases.push_back({"wuson_pentagon.off", pentagon, off_error});
  }

  // FCS and OpenCTM files written here, then damaged.
  testing_support::LoadModel(testing_support::Icosphere(2));
  const std::string fcs = dir.Path("ico.fcs"), ctm = dir.Path("ico.ctm");
  ASSERT_TRUE(WriteFcs(fcs, MeshRecord.VertexCount, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles));
  dialogs->answers = {Answer::No};
  ASSERT_TRUE(WriteCtm(ctm));
  const std::string fcs_bytes = ReadFile(fcs), ctm_bytes = ReadFile(ctm);
  {
    std::string more = fcs_bytes;
    more.insert(more.find("Vertices : ") + 11, "99999");
    cases.push_back({"ico_more_vertices.fcs", more, kFcsFileErrorText});
    std::string index = fcs_bytes;
    index.insert(index.rfind('\n', index.size() - 2) + 1, "7000");
    cases.push_back({"ico_index.fcs", index, kFcsFileErrorText});
    cases.push_back({"ico_cut.fcs", fcs_bytes.substr(0, fcs_bytes.size() / 3), kFcsFileErrorText});
    // The counts, and the marks of the compressed blocks. (Damage inside a
    // block may decode to another valid mesh: the format has no checksum.)
    for (size_t at : {size_t(12), size_t(16), ctm_bytes.find("VERT"), ctm_bytes.find("INDX")}) {
      std::string flipped = ctm_bytes;
      for (size_t k = at; k < at + 4 && k < flipped.size(); ++k) flipped[k] = char(~flipped[k]);
      cases.push_back({"ico_flipped_" + std::to_string(at) + ".ctm", flipped, kCtmFileErrorText});
    }
    cases.push_back({"ico_cut.ctm", ctm_bytes.substr(0, ctm_bytes.size() / 2), kCtmFileErrorText});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Write(c.bytes, c.name), c.error);
  }
  EXPECT_GE(cases.size(), 35u);
}

}  // namespace
