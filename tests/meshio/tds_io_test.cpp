#include "meshio/tds_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using Bytes = std::vector<unsigned char>;

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "/tds_io_test_" + name;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An independent serialiser of the expected layout: a chunk is its id, its
// whole length and its content.
struct Out {
  Bytes b;
  Out& u16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Out& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  Out& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  Out& str(const char* s) {
    b.insert(b.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  Out& bytes(const Bytes& x) {
    b.insert(b.end(), x.begin(), x.end());
    return *this;
  }
};
Bytes Chunk(uint16_t id, const Bytes& content) {
  return Out().u16(id).u32(uint32_t(6 + content.size())).bytes(content).b;
}
Bytes Rgb(uint8_t v) {
  Bytes c = {v, v, v};
  return Chunk(0x0011, c);
}
Bytes Percent() { return Chunk(0x0030, Out().u16(0).b); }

Bytes ExpectedFile(const testing_support::MeshData& m) {
  Out material;
  material.bytes(Chunk(0xA000, Out().str("Default").b))
      .bytes(Chunk(0xA010, Rgb(51)))
      .bytes(Chunk(0xA020, Rgb(229)))
      .bytes(Chunk(0xA030, Rgb(255)));
  for (uint16_t id : {0xA040, 0xA041, 0xA050, 0xA052, 0xA053, 0xA084})
    material.bytes(Chunk(id, Percent()));
  material.bytes(Chunk(0xA100, Out().u16(0).b));

  Out vertices;
  vertices.u16(uint16_t(m.positions.size()));
  for (const Vec3f& p : m.positions) vertices.f32(p.x).f32(p.y).f32(p.z);
  Out faces, smoothing;
  faces.u16(uint16_t(m.triangles.size()));
  for (const Triangle& t : m.triangles) {
    faces.u16(uint16_t(t[0])).u16(uint16_t(t[1])).u16(uint16_t(t[2])).u16(7);
    smoothing.u32(1);
  }
  faces.bytes(Chunk(0x4150, smoothing.b));
  Out axes;
  for (float v : {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}) axes.f32(v);
  const Bytes mesh = Chunk(0x4100, Out()
                                       .bytes(Chunk(0x4110, vertices.b))
                                       .bytes(Chunk(0x4120, faces.b))
                                       .bytes(Chunk(0x4160, axes.b))
                                       .b);
  const Bytes object = Chunk(0x4000, Out().str("KvqScanner").bytes(mesh).b);
  const Bytes editor = Chunk(0x3D3D, Out()
                                         .bytes(Chunk(0x3D3E, Out().u32(2).b))
                                         .bytes(Chunk(0xAFFF, material.b))
                                         .bytes(object)
                                         .b);
  return Chunk(0x4D4D, Out()
                           .bytes(Chunk(0x0002, Out().u32(4).b))
                           .bytes(Chunk(0x0100, Out().f32(1.0f).b))
                           .bytes(editor)
                           .b);
}

uint32_t LengthAt(const Bytes& b, size_t at) {
  return uint32_t(b[at + 2]) | uint32_t(b[at + 3]) << 8 | uint32_t(b[at + 4]) << 16 |
         uint32_t(b[at + 5]) << 24;
}

class Write3dsTest : public testing::Test {
 protected:
  void TearDown() override { ResetSystem(true); }
  bool Write(const std::string& path) {
    Materials3dsRecord record;
    Make3dsDefaultMaterial(record);
    return Write3ds(path, record);
  }
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(Write3dsTest, CubeIsWrittenByteForByte) {
  const testing_support::MeshData cube = testing_support::UnitCube();
  testing_support::LoadModel(cube);
  const std::string path = TempPath("cube.3DS");  // the extension in any case
  ASSERT_TRUE(Write(path));
  const Bytes file = ReadAll(path);
  ASSERT_EQ(file.size(), 538u);
  EXPECT_EQ(file, ExpectedFile(cube));
  // The lengths the format's readers rely on, at their places in the file.
  EXPECT_EQ(LengthAt(file, 26), 512u);        // editor
  EXPECT_EQ(LengthAt(file, 42), 157u);        // material
  EXPECT_EQ(LengthAt(file, 199), 339u);       // named object
  EXPECT_EQ(LengthAt(file, 216), 322u);       // triangle mesh
  EXPECT_EQ(LengthAt(file, 222), 104u);       // vertex list
  EXPECT_EQ(LengthAt(file, 326), 158u);       // face list
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(Write3dsTest, OtherLibrariesReadTheSameCounts) {
  const testing_support::MeshData sphere = testing_support::Icosphere(2);
  testing_support::LoadModel(sphere);
  const std::string path = TempPath("sphere.3ds");
  ASSERT_TRUE(Write(path));

  Lib3dsFile* f = lib3ds_file_load(path.c_str());
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->meshes, nullptr);
  EXPECT_EQ(f->meshes->next, nullptr);
  EXPECT_EQ(f->meshes->points, sphere.positions.size());
  EXPECT_EQ(f->meshes->faces, sphere.triangles.size());
  EXPECT_STREQ(f->meshes->name, "KvqScanner");
  EXPECT_EQ(f->meshes->faceL[5].points[1], unsigned(sphere.triangles[5][1]));
  ASSERT_NE(f->materials, nullptr);
  EXPECT_STREQ(f->materials->name, "Default");
  lib3ds_file_free(f);

  const aiScene* scene = aiImportFile(path.c_str(), aiProcess_JoinIdenticalVertices);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->mNumMeshes, 1u);
  EXPECT_EQ(scene->mMeshes[0]->mNumFaces, sphere.triangles.size());
  EXPECT_EQ(scene->mMeshes[0]->mNumVertices, sphere.positions.size());
  aiReleaseImport(scene);
}

// 3 vertices (or `vertices`) and `faces` copies of one triangle.
testing_support::MeshData Fan(int vertices, int faces) {
  testing_support::MeshData m;
  for (int i = 0; i < vertices; ++i) m.positions.push_back(Vec3f(float(i % 7), float(i / 7), 0));
  m.triangles.assign(size_t(faces), Triangle(0, 1, 2));
  return m;
}

TEST_F(Write3dsTest, SixteenBitLimits) {
  struct Case {
    int vertices, faces;
    bool written;
  } cases[] = {{3, 65535, true}, {3, 65536, false}, {65535, 1, true}, {70000, 1, false}};
  for (const Case& c : cases) {
    testing_support::LoadModel(Fan(c.vertices, c.faces));
    dialogs_->Clear();
    const std::string path = TempPath("limit.3ds");
    std::remove(path.c_str());
    EXPECT_EQ(Write(path), c.written) << c.vertices << " " << c.faces;
    if (c.written) {
      EXPECT_TRUE(dialogs_->boxes.empty());
      EXPECT_EQ(ReadAll(path).size(),
                size_t(26 + 6 + 10 + 157 + 6 + 11 + 6 + 8 + 12 * c.vertices + 14 + 12 * c.faces + 54));
    } else {
      EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Warning|" +
                                                                  std::string(k3dsFaceLimitText)});
      EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Information);
      EXPECT_TRUE(ReadAll(path).empty());
    }
  }
}

TEST_F(Write3dsTest, RefusesSilentlyWithoutTrianglesOrA3dsEnding) {
  testing_support::LoadModel(testing_support::UnitCube());
  EXPECT_FALSE(Write(TempPath("cube.obj")));
  EXPECT_FALSE(Write(TempPath("cube")));
  EXPECT_FALSE(Write(testing::TempDir() + "/no/such/folder/cube.3ds"));
  ResetSystem(true);
  EXPECT_FALSE(Write(TempPath("empty.3ds")));
  EXPECT_TRUE(dialogs_->boxes.empty());
}

}  // namespace
