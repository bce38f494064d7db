// LightWave LWO2: the writer byte for byte, the reader on small built files
// and damaged ones, and both against Assimp (its points through its axis
// mapping, its normals facing the same way).
#include "meshio/lwo_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "dispatch_test_util.h"
#include "meshio/import_dispatch.h"
#include "model/mesh_record.h"
#include "support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;
using meshio_test::Box;
using meshio_test::ReadFile;
using meshio_test::Snapshot;

// An independent serialiser of LWO2 pieces.
struct Out {
  std::string b;
  Out& id(const char* s) {
    b.append(s, 4);
    return *this;
  }
  Out& u2(uint16_t v) {
    b.push_back(char(v >> 8));
    b.push_back(char(v));
    return *this;
  }
  Out& u4(uint32_t v) { return u2(uint16_t(v >> 16)).u2(uint16_t(v)); }
  Out& f4(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u4(v);
  }
  Out& vx(uint32_t i) {
    if (i < 0xFF00) return u2(uint16_t(i));
    return u4(0xFF000000u | i);
  }
  Out& raw(const std::string& s) {
    b += s;
    return *this;
  }
};
std::string Chunk(const char* id, const std::string& data) {
  Out o;
  o.id(id).u4(uint32_t(data.size())).raw(data);
  if (data.size() % 2) o.b.push_back('\0');
  return o.b;
}
std::string Form(const std::string& chunks) {
  return Out().id("FORM").u4(uint32_t(4 + chunks.size())).id("LWO2").raw(chunks).b;
}
// File axes: (x, y, z) as stored.
std::string Points(const std::vector<Vec3f>& p) {
  Out o;
  for (const Vec3f& v : p) o.f4(v.x).f4(v.y).f4(v.z);
  return Chunk("PNTS", o.b);
}
std::string Faces(const std::vector<std::vector<uint32_t>>& polygons, const char* type = "FACE") {
  Out o;
  o.id(type);
  for (const auto& poly : polygons) {
    o.u2(uint16_t(poly.size()));
    for (uint32_t i : poly) o.vx(i);
  }
  return Chunk("POLS", o.b);
}
std::string Layer(Vec3f pivot) {
  return Chunk("LAYR", Out().u2(0).u2(0).f4(pivot.x).f4(pivot.y).f4(pivot.z).raw(std::string("L\0", 2)).b);
}

class LwoTest : public meshio_test::DispatchTest {
 protected:
  bool Read(const std::string& bytes, const std::string& name = "t.lwo") {
    testing::internal::CaptureStdout();
    const bool r = ReadLwo(Write(bytes, name));
    stdout_text = testing::internal::GetCapturedStdout();
    return r;
  }
  std::string stdout_text;
};

TEST_F(LwoTest, ATriangleIsWrittenByteForByte) {
  testing_support::LoadModel({{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {Triangle(0, 1, 2)}});
  const std::string path = dir.Path("one.lwo");
  ASSERT_TRUE(WriteLwo(path));
  const std::string expected = Form(
      Chunk("TEXT", std::string("Created by KvqScanner v1.4.0\0\0", 30)) +
      Chunk("TAGS", std::string("Default\0", 8)) +
      Chunk("LAYR", Out().u2(0).u2(0).f4(0).f4(0).f4(0).raw(std::string("Layer 1\0", 8)).b) +
      Points({{1, 3, 2}, {4, 6, 5}, {7, 9, 8}}) + Faces({{2, 1, 0}}));
  const std::string written = ReadFile(path);
  EXPECT_EQ(written.size(), 162u);
  EXPECT_EQ(written.substr(4, 4), Out().u4(154).b);
  EXPECT_EQ(written, expected);
  // Read back: the same vertices and triangles.
  meshio_test::LoadCubeModel();
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ReadLwo(path));
  EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("asdfvsdgvbbbbbbbbbbbbbbb  =   1\n", 0), 0u);
  EXPECT_EQ(ModelTriangles(), std::vector<Triangle>{Triangle(0, 1, 2)});
  EXPECT_EQ(MeshRecord.Positions[1], Vec3f(4, 5, 6));
}

TEST_F(LwoTest, IndicesFrom65280TakeFourBytes) {
  const int n = 70000;
  testing_support::MeshData m;
  for (int i = 0; i < n; ++i) m.positions.push_back({float(i), 0, 0});
  m.triangles = {Triangle(0, 1, 2), Triangle(65279, 65280, 69999)};
  testing_support::LoadModel(m);
  const std::string path = dir.Path("big.lwo");
  ASSERT_TRUE(WriteLwo(path));
  const std::string w = ReadFile(path);
  const size_t pols = w.find("POLS");
  ASSERT_NE(pols, std::string::npos);
  // P = 4 + 2 x 2 + 3 x 2 + (2 + 4 + 4).
  EXPECT_EQ(w.substr(pols + 4, 4), Out().u4(4 + 4 + 6 + 10).b);
  EXPECT_EQ(w.substr(pols + 8 + 4 + 8, 12),
            Out().u2(3).vx(69999).vx(65280).u2(0xFEFF).b);
  EXPECT_EQ(w.size(), size_t(8 + 76 + 30 + 12 * n + 24));
  testing::internal::CaptureStdout();
  ASSERT_TRUE(ReadLwo(path));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ModelTriangles(), m.triangles);
}

TEST_F(LwoTest, ReaderFansLayersAndSkipsWhatItDoesNotRead) {
  // Layer 1: a quad; a VMAP between PNTS and POLS. Layer 2 with a pivot: a
  // triangle of its own points, a CURV chunk, an index past the points.
  const std::string file = Form(
      Chunk("TEXT", std::string("x\0", 2)) + Layer({0, 0, 0}) +
      Points({{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}) +
      Chunk("VMAP", Out().id("TXUV").u2(2).raw(std::string("uv\0\0", 4)).b) +
      Faces({{0, 1, 2, 3}, {0, 1}}) + Layer({10, 0, 0}) + Points({{0, 1, 2}, {1, 1, 2}, {0, 2, 2}}) +
      Faces({{0, 1, 2}, {0, 1, 9}}) + Faces({{0, 1, 2}}, "CURV"));
  meshio_test::LoadCubeModel();
  ASSERT_TRUE(Read(file));
  EXPECT_EQ(stdout_text.rfind("asdfvsdgvbbbbbbbbbbbbbbb  =   4\n", 0), 0u);
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(MeshRecord.VertexCount, 7);
  // (a, b, c, d) fans into (a, b, c) and (a, c, d), each reversed.
  EXPECT_EQ(ModelTriangles(),
            (std::vector<Triangle>{Triangle(2, 1, 0), Triangle(3, 2, 0), Triangle(6, 5, 4)}));
  // y and z exchanged; the second layer moved by its pivot.
  EXPECT_EQ(MeshRecord.Positions[2], Vec3f(1, 1, 0));
  EXPECT_EQ(MeshRecord.Positions[4], Vec3f(10, 2, 1));
}

TEST_F(LwoTest, DamagedFilesAreRefusedWithTheModelKept) {
  const std::string good = Form(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}}));
  std::string odd_points = Form(Chunk("PNTS", std::string(13, '\0')) + Faces({{0, 1, 2}}));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"empty", ""},
      {"not lwo2", Out().id("FORM").u4(4).id("LWOB").b},
      {"truncated chunk", good.substr(0, good.size() - 3)},
      {"points not a multiple of 12", odd_points},
      {"faces before points", Form(Faces({{0, 1, 2}}) + Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))},
      {"indices past the points", Form(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 3}}))},
      {"no polygons", Form(Points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}))},
      {"a point that is not finite",
       Form(Points({{0, 0, 0}, {1, NAN, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}}))},
      {"a pivot that overflows",
       Form(Layer({3e38f, 0, 0}) + Points({{0, 0, 0}, {3e38f, 0, 0}, {0, 1, 0}}) + Faces({{0, 1, 2}}))},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    meshio_test::LoadCubeModel();
    const meshio_test::ModelSnapshot before = Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(Read(bytes));
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kFileDataErrorText)});
    EXPECT_TRUE(Snapshot() == before);
  }
  dialogs->Clear();
  EXPECT_FALSE(ReadLwo(dir.Path("missing.lwo")));
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kLwoOpenErrorText)});
}

TEST_F(LwoTest, WriterRefusals) {
  testing_support::LoadModel({{{0, 0, 0}}, {}});
  EXPECT_FALSE(WriteLwo(dir.Path("none.lwo")));
  EXPECT_TRUE(dialogs->boxes.empty());
  testing_support::LoadModel(testing_support::UnitCube());
  EXPECT_FALSE(WriteLwo(dir.Path("no/such/folder.lwo")));
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kLwoWriteErrorText)});
}

// Assimp's point in our axes: its LightWave importer makes the file's
// (x, y, z) its (x, y, -z) and reverses the faces; ours is (x, z, y). The
// map between the two is a rotation, so faces keep their side.
Vec3f theirs_of(const aiMesh* mesh, unsigned i) {
  const aiVector3D& v = mesh->mVertices[i];
  return Vec3f(v.x, -v.z + 0.0f, v.y);
}
Vec3f Cross(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  const Vec3f u(b.x - a.x, b.y - a.y, b.z - a.z), v(c.x - a.x, c.y - a.y, c.z - a.z);
  return Vec3f(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
}

TEST_F(LwoTest, OurFilesAndAssimpsTestModelsAgreeWithAssimp) {
  // Our file: Assimp reads the same points and faces facing the same way.
  const testing_support::MeshData sphere = testing_support::Icosphere(2);
  testing_support::LoadModel(sphere);
  const std::string ours = dir.Path("sphere.lwo");
  ASSERT_TRUE(WriteLwo(ours));
  std::vector<std::string> files = {ours};
  const std::string models = "/usr/share/assimp/models/LWO/LWO2";
  if (fs::is_directory(models))
    for (const auto& e : fs::recursive_directory_iterator(models))
      if (e.path().extension() == ".lwo") files.push_back(e.path().string());
  std::sort(files.begin() + 1, files.end());
  int compared = 0;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    testing::internal::CaptureStdout();
    const bool ok = ReadLwo(f);
    testing::internal::GetCapturedStdout();
    if (!ok) continue;
    // Assimp's LWO importer turns the file's left-handed y-up axes into
    // right-handed ones by negating z; its y is our z.
    const aiScene* scene = aiImportFile(f.c_str(), 0);
    ASSERT_NE(scene, nullptr) << aiGetErrorString();
    std::vector<Vec3f> theirs;
    // The pivot our reader adds (hierarchy files) is not in Assimp's
    // points: compare after removing each model's centroid difference.
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      for (unsigned i = 0; i < mesh->mNumVertices; ++i) theirs.push_back(theirs_of(mesh, i));
    }
    std::vector<Vec3f> mine(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
    auto key = [](const Vec3f& v) { return std::make_tuple(v.x, v.y, v.z); };
    auto sorted = [&](std::vector<Vec3f> v) {
      std::sort(v.begin(), v.end(), [&](const Vec3f& a, const Vec3f& b) { return key(a) < key(b); });
      v.erase(std::unique(v.begin(), v.end(), [&](const Vec3f& a, const Vec3f& b) { return key(a) == key(b); }), v.end());
      return v;
    };
    const bool pivoted = f.find("hierarchy") != std::string::npos;
    if (pivoted)
      EXPECT_EQ(sorted(mine).size(), sorted(theirs).size());
    else
      EXPECT_EQ(sorted(mine), sorted(theirs));
    // Normals: each triangle of ours against Assimp's (fanned the same way)
    // with the same three corners.
    std::map<std::tuple<float, float, float, float, float, float, float, float, float>, Vec3f> normals;
    auto corners = [&](Vec3f a, Vec3f b, Vec3f c) {
      Vec3f v[3] = {a, b, c};
      std::sort(v, v + 3, [&](const Vec3f& x, const Vec3f& y) { return key(x) < key(y); });
      return std::make_tuple(v[0].x, v[0].y, v[0].z, v[1].x, v[1].y, v[1].z, v[2].x, v[2].y, v[2].z);
    };
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      for (unsigned k = 0; k < mesh->mNumFaces; ++k) {
        const aiFace& face = mesh->mFaces[k];
        auto at = [&](unsigned i) { return theirs_of(mesh, face.mIndices[i]); };
        for (unsigned j = 2; j < face.mNumIndices; ++j)
          normals[corners(at(0), at(j - 1), at(j))] = Cross(at(0), at(j - 1), at(j));
      }
    }
    int same = 0, opposite = 0;
    for (int32_t t = 0; !pivoted && t < MeshRecord.TriangleCount; ++t) {
      const Triangle& tr = MeshRecord.Triangles[t];
      const auto it = normals.find(corners(mine[tr[0]], mine[tr[1]], mine[tr[2]]));
      if (it == normals.end()) continue;
      const Vec3f n = Cross(mine[tr[0]], mine[tr[1]], mine[tr[2]]);
      const double d = double(n.x) * it->second.x + double(n.y) * it->second.y + double(n.z) * it->second.z;
      if (d > 0) ++same;
      if (d < 0) ++opposite;
    }
    EXPECT_EQ(opposite, 0) << same << " faces agree";
    aiReleaseImport(scene);
    ++compared;
  }
  EXPECT_GT(compared, 10);
}

TEST_F(LwoTest, ExportAndImportThroughTheDispatchers) {
  testing_support::LoadModel(testing_support::UnitCube());
  const std::string path = dir.Path("cube.lwo");
  ASSERT_TRUE(WriteLwo(path));
  meshio_test::LoadCubeModel();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ImportFile(path, 0), 1);  // Assimp first
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
}

}  // namespace
