/*
 * Tests the 3DS writer and importer. The writer's output is compared byte for byte with an
 * independent chunk serialiser, then read by lib3ds, the asset-import library, VTK's importer and
 * lib3ds's dump tool. The import tests build files from small chunk helpers and run them through
 * the import and append dispatchers or Load3dsObjects. They then check the joined model in
 * MeshRecord and the per-object records in MeshObjectList. Material colours are compared with
 * lib3ds's reading, and a refused file must leave a snapshot of the loaded cube unchanged.
 */
#include "meshio/tds_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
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
#include <vtk3DSImporter.h>

#include "dispatch_test_util.h"
#include "meshio/import_dispatch.h"
#include "meshio/append_dispatch.h"
#include "meshio/state.h"
#include "model/mesh_record.h"
#include "model/object_palette.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The prefix and name are fixed, so writing the same name again replaces the earlier file.
std::string TempPath(const std::string& name) {
  return testing::TempDir() + "/tds_io_test_" + name;
}

// Reads the whole file; a file that does not exist gives an empty vector, which the refusal checks
// rely on.
Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An independent serialiser of the expected layout: a chunk is its id, its
// whole length and its content.
struct Out {
  // Bytes appended so far; every writer returns *this so calls chain.
  Bytes b;
  // Low byte first. u32 writes its low half before its high half, so every number comes out
  // little-endian.
  Out& u16(uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
    return *this;
  }
  Out& u32(uint32_t v) { return u16(uint16_t(v)).u16(uint16_t(v >> 16)); }
  // Copies the float's bits unchanged, so NaN keeps its pattern in the file.
  Out& f32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return u32(v);
  }
  // Writes the terminating zero byte along with the characters.
  Out& str(const char* s) {
    b.insert(b.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
  Out& bytes(const Bytes& x) {
    b.insert(b.end(), x.begin(), x.end());
    return *this;
  }
};
// The stored length includes the 6-byte header of id and length, so an empty chunk has length 6.
Bytes Chunk(uint16_t id, const Bytes& content) {
  return Out().u16(id).u32(uint32_t(6 + content.size())).bytes(content).b;
}
// Three equal colour bytes, as the writer's default material uses.
Bytes Rgb(uint8_t v) {
  Bytes c = {v, v, v};
  return Chunk(0x0011, c);
}
// A percentage wrapper holding a 16-bit zero.
Bytes Percent() { return Chunk(0x0030, Out().u16(0).b); }

// Mirrors the writer's output for a model. First comes a material named "Default" with three
// colour chunks, six percentage chunks and a final 16-bit zero chunk. Then one object follows, its
// mesh holding the vertex list, the face list with a smoothing sub-chunk, and the axes. Counts and
// indices are cut to 16 bits.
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
    // Every face carries the flag word 7 and, in the smoothing chunk, the value 1.
    faces.u16(uint16_t(t[0])).u16(uint16_t(t[1])).u16(uint16_t(t[2])).u16(7);
    smoothing.u32(1);
  }
  faces.bytes(Chunk(0x4150, smoothing.b));
  Out axes;
  // Twelve floats: three unit rows, then three zeros.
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

// Little-endian 32-bit length stored after the 2-byte id of the chunk that starts at `at`.
uint32_t LengthAt(const Bytes& b, size_t at) {
  return uint32_t(b[at + 2]) | uint32_t(b[at + 3]) << 8 | uint32_t(b[at + 4]) << 16 |
         uint32_t(b[at + 5]) << 24;
}

// Resets the model after each test. Write builds a fresh default material record for every call.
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
  // For 8 vertices and 12 faces: 26 for the main header and its two leading chunks, 6 + 10 for the
  // editor header and its first chunk, and 157 for the material. Then come 6 + 11 for the object
  // header and name and 6 for the mesh header. The vertex list takes 8 + 96, the face list with
  // smoothing 8 + 6 + 144, and the axes 54, totalling 538.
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
  // lib3ds keeps meshes in a linked list; a null next means exactly one mesh.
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

  vtk3DSImporter* vtk = vtk3DSImporter::New();
  vtk->SetFileName(path.c_str());
  vtk->Update();
  ASSERT_NE(vtk->MeshList, nullptr);
  EXPECT_EQ(vtk->MeshList->next, nullptr);
  EXPECT_EQ(vtk->MeshList->vertices, int(sphere.positions.size()));
  EXPECT_EQ(vtk->MeshList->faces, int(sphere.triangles.size()));
  vtk->Delete();

  // lib3ds's own dump tool.
  FILE* dump = popen(("3dsdump -t '" + path + "' 2>&1").c_str(), "r");
  ASSERT_NE(dump, nullptr);
  std::string out;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, dump)) > 0;) out.append(buffer, n);
  // pclose gives the tool's exit status, 0 on success.
  EXPECT_EQ(pclose(dump), 0) << out.substr(0, 500);
  EXPECT_NE(out.find("KvqScanner vertices=" + std::to_string(sphere.positions.size()) +
                     " faces=" + std::to_string(sphere.triangles.size())),
            std::string::npos)
      << out.substr(0, 500);
}

// 3 vertices (or `vertices`) and `faces` copies of one triangle.
testing_support::MeshData Fan(int vertices, int faces) {
  testing_support::MeshData m;
  // Vertex i is (i % 7, i / 7, 0); every face is (0,1,2).
  for (int i = 0; i < vertices; ++i) m.positions.push_back(Vec3f(float(i % 7), float(i / 7), 0));
  m.triangles.assign(size_t(faces), Triangle(0, 1, 2));
  return m;
}

// Counts and indices are stored in 16 bits, so 65535 faces or vertices are written while 65536
// faces or 70000 vertices are refused. A refusal shows one Warning box with an Information icon
// and writes no file.
TEST_F(Write3dsTest, SixteenBitLimits) {
  struct Case {
    int vertices, faces;
    bool written;
  } cases[] = {{3, 65535, true}, {3, 65536, false}, {65535, 1, true}, {70000, 1, false}};
  for (const Case& c : cases) {
    testing_support::LoadModel(Fan(c.vertices, c.faces));
    dialogs_->Clear();
    const std::string path = TempPath("limit.3ds");
    // Removing the file first means an empty read proves the refusal wrote nothing.
    std::remove(path.c_str());
    EXPECT_EQ(Write(path), c.written) << c.vertices << " " << c.faces;
    if (c.written) {
      EXPECT_TRUE(dialogs_->boxes.empty());
      // The cube's layout again, with 12 bytes per vertex and 12 per face (8 of face, 4 of
      // smoothing) and everything else fixed.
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

// An ending other than 3ds, no ending, a missing folder and, after ResetSystem empties the model,
// a model without triangles all fail without any box.
TEST_F(Write3dsTest, RefusesSilentlyWithoutTrianglesOrA3dsEnding) {
  testing_support::LoadModel(testing_support::UnitCube());
  EXPECT_FALSE(Write(TempPath("cube.obj")));
  EXPECT_FALSE(Write(TempPath("cube")));
  EXPECT_FALSE(Write(testing::TempDir() + "/no/such/folder/cube.3ds"));
  ResetSystem(true);
  EXPECT_FALSE(Write(TempPath("empty.3ds")));
  EXPECT_TRUE(dialogs_->boxes.empty());
}

// --- Import ---

Bytes Vertices(int n) {
  // Vertex i is (i, i², 1), so a joined position reveals its index within its object.
  Out o;
  o.u16(uint16_t(n));
  for (int i = 0; i < n; ++i) o.f32(float(i)).f32(float(i * i)).f32(1.0f);
  return Chunk(0x4110, o.b);
}
// A fan of triangles (0, i, i + 1), then the optional material group.
Bytes Faces(int n, const char* material = nullptr, int first_index = 0) {
  // n faces need n + 2 vertices. first_index replaces the shared corner, so passing the vertex
  // count points past the list.
  Out o;
  o.u16(uint16_t(n));
  for (int i = 0; i < n; ++i) o.u16(uint16_t(first_index)).u16(uint16_t(i + 1)).u16(uint16_t(i + 2)).u16(7);
  // The group gives the named material to faces 0 to n - 1.
  if (material) {
    Out g;
    g.str(material).u16(uint16_t(n));
    for (int i = 0; i < n; ++i) g.u16(uint16_t(i));
    o.bytes(Chunk(0x4130, g.b));
  }
  return Chunk(0x4120, o.b);
}
Bytes Uvs(int n) {
  // UV i is (0.5, i + 1).
  Out o;
  o.u16(uint16_t(n));
  for (int i = 0; i < n; ++i) o.f32(0.5f).f32(float(i + 1));
  return Chunk(0x4140, o.b);
}
// A named object whose only sub-chunk is a mesh with the given content.
Bytes Object(const char* name, const Bytes& mesh_content) {
  return Chunk(0x4000, Out().str(name).bytes(Chunk(0x4100, mesh_content)).b);
}
// A material entry: a name chunk and a diffuse chunk of three colour bytes.
Bytes Material(const char* name, uint8_t r, uint8_t g, uint8_t b) {
  const Bytes rgb = {r, g, b};
  return Chunk(0xAFFF, Out()
                           .bytes(Chunk(0xA000, Out().str(name).b))
                           .bytes(Chunk(0xA020, Chunk(0x0011, rgb)))
                           .b);
}
// The main chunk holding a 0x0002 chunk of 3, then the editor chunk of the given content.
Bytes File(const Bytes& editor_content) {
  return Chunk(0x4D4D, Out()
                           .bytes(Chunk(0x0002, Out().u32(3).b))
                           .bytes(Chunk(0x3D3D, editor_content))
                           .b);
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Out o;
  for (const Bytes& p : parts) o.bytes(p);
  return o.b;
}
// The bytes as a string for the fixture's Write.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

class Import3dsTest : public meshio_test::DispatchTest {
 protected:
  // The palette is initialised because objects without a material take palette colours.
  void SetUp() override {
    DispatchTest::SetUp();
    InitObjectPalette();
  }
};

TEST_F(Import3dsTest, ObjectsJoinWithTheirMaterialColoursAndPaletteColours) {
  // "Zeta" (red) comes before "Alpha" (no material): lib3ds sorts its meshes
  // by name, the colours still follow the file's order. A light sits between
  // the meshes; the third name is longer than the record keeps.
  const Bytes light = Chunk(0x4000, Out().str("Lamp").bytes(Chunk(0x4600, Out().f32(1).f32(2).f32(3).b)).b);
  // Zeta has 4 vertices and 2 faces, Alpha 3 and 1, the third 5 and 3: 12 vertices and 6 triangles
  // in all.
  const Bytes file = File(Cat({Material("Red", 255, 0, 0),
                               Object("Zeta", Cat({Vertices(4), Faces(2, "Red")})),
                               light,
                               Object("Alpha", Cat({Vertices(3), Uvs(2), Faces(1)})),
                               Object("A_name_of_25_characters__", Cat({Vertices(5), Faces(3)}))}));
  meshio_test::LoadCubeModel();
  // The importer reports the object count on standard output.
  testing::internal::CaptureStdout();
  ASSERT_EQ(ImportFile(Write(Text(file), "three.3ds"), 0), 1);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Number of Total Objects = 3\n"),
            std::string::npos);
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(MeshRecord.VertexCount, 12);
  ASSERT_EQ(MeshRecord.TriangleCount, 6);
  ASSERT_EQ(MeshObjectCount, 3);
  // Names are cut to 19 characters.
  EXPECT_STREQ(MeshObjectList[2].Name, "A_name_of_25_charac");
  EXPECT_STREQ(MeshObjectList[0].Name, "Zeta");
  // Triangles shifted by the objects before them.
  EXPECT_EQ(MeshRecord.Triangles[2][1], 4 + 1);
  EXPECT_EQ(MeshRecord.Triangles[5][2], 7 + 4);
  EXPECT_EQ(MeshRecord.Positions[6].y, 4.0f);
  // Fewer UVs than vertices: the rest stay (0, 0).
  ASSERT_NE(MeshRecord.TexCoords, nullptr);
  // Alpha's vertices are 4 to 6: UVs (0.5,1) and (0.5,2), and vertex 6 has none.
  EXPECT_EQ(MeshRecord.TexCoords[4].v, 1.0f);
  EXPECT_EQ(MeshRecord.TexCoords[5].v, 2.0f);
  EXPECT_EQ(MeshRecord.TexCoords[6].u, 0.0f);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  // Zeta's vertices 0 to 3 take red from its material. Alpha's and the third object's vertices
  // take palette entries 1 and 2, the index of their object.
  EXPECT_EQ(MeshRecord.Colors[0].r, 1.0f);
  EXPECT_EQ(MeshRecord.Colors[3].g, 0.0f);
  EXPECT_EQ(MeshRecord.Colors[4].r, ObjectPalette[1].r);
  EXPECT_EQ(MeshRecord.Colors[6].g, ObjectPalette[1].g);
  EXPECT_EQ(MeshRecord.Colors[7].b, ObjectPalette[2].b);
}

// The colour lib3ds gives an object (the diffuse colour of the material its
// first face names), as this program once took it from lib3ds; false when
// lib3ds gives none.
bool Lib3dsColour(const std::string& path, const char* object, float rgb[3]) {
  Lib3dsFile* f = lib3ds_file_load(path.c_str());
  if (!f) return false;
  Lib3dsMesh* m = lib3ds_file_mesh_by_name(f, object);
  // Only a first face naming a material counts; an empty name or an object without faces gives no
  // colour.
  Lib3dsMaterial* mat = m && m->faces > 0 && m->faceL[0].material[0]
                            ? lib3ds_file_material_by_name(f, m->faceL[0].material)
                            : nullptr;
  if (mat) std::copy(mat->diffuse, mat->diffuse + 3, rgb);
  lib3ds_file_free(f);
  return mat != nullptr;
}

// A chunk of three floats under the given id; Bytes3 below is the same with three bytes.
Bytes Floats(uint16_t id, float r, float g, float b) { return Chunk(id, Out().f32(r).f32(g).f32(b).b); }
Bytes Bytes3(uint16_t id, uint8_t r, uint8_t g, uint8_t b) { return Chunk(id, Bytes{r, g, b}); }
// A material entry of the given sub-chunks, and the name and diffuse chunks.
Bytes Entry(std::initializer_list<Bytes> parts) {
  Out o;
  for (const Bytes& p : parts) o.bytes(p);
  return Chunk(0xAFFF, o.b);
}
Bytes Name(const char* name) { return Chunk(0xA000, Out().str(name).b); }
// The given colour chunks in order; an empty list gives an empty diffuse chunk.
Bytes Diffuse(std::initializer_list<Bytes> colours) {
  Out o;
  for (const Bytes& c : colours) o.bytes(c);
  return Chunk(0xA020, o.b);
}
// An object of two triangles whose face list ends in the given chunks.
Bytes ObjectWithGroups(const char* name, std::initializer_list<Bytes> groups) {
  // Faces (0,1,2) and (0,2,3) with flag 7, then the group chunks inside the face list.
  Out faces;
  faces.u16(2).u16(0).u16(1).u16(2).u16(7).u16(0).u16(2).u16(3).u16(7);
  for (const Bytes& g : groups) faces.bytes(g);
  return Object(name, Cat({Vertices(4), Chunk(0x4120, faces.b)}));
}
// The material name, the face count, then the face indices.
Bytes Group(const char* material, std::initializer_list<uint16_t> faces) {
  Out o;
  o.str(material).u16(uint16_t(faces.size()));
  for (uint16_t f : faces) o.u16(f);
  return Chunk(0x4130, o.b);
}

// The colours follow lib3ds's reading of the materials, which this program
// used for them before it read them itself: every kind of colour chunk and
// their orders, names, groups and materials that come after their objects.
TEST_F(Import3dsTest, MaterialColoursAreLib3dsColours) {
  // One colour chunk of each kind the case names call floats, bytes, linear bytes and linear
  // floats. The extra byte chunks b11b and b12b let the order cases tell first from last.
  const Bytes f10 = Floats(0x0010, 0.1f, 0.2f, 0.3f), b11 = Bytes3(0x0011, 10, 20, 30),
              b12 = Bytes3(0x0012, 40, 50, 60), f13 = Floats(0x0013, 0.4f, 0.5f, 0.6f),
              b11b = Bytes3(0x0011, 70, 80, 90), b12b = Bytes3(0x0012, 70, 80, 90);
  // Names both faces with material M.
  const Bytes red = Group("M", {0, 1});
  const auto one = [&](const Bytes& material) {
    return File(Cat({material, ObjectWithGroups("o", {red})}));
  };
  const struct Case {
    const char* what;
    Bytes file;
  } kCases[] = {
      {"floats", one(Entry({Name("M"), Diffuse({f10})}))},
      {"bytes", one(Entry({Name("M"), Diffuse({b11})}))},
      {"linear bytes", one(Entry({Name("M"), Diffuse({b12})}))},
      {"linear floats", one(Entry({Name("M"), Diffuse({f13})}))},
      {"bytes, then linear bytes", one(Entry({Name("M"), Diffuse({b11, b12})}))},
      {"linear bytes, then bytes", one(Entry({Name("M"), Diffuse({b12, b11})}))},
      {"floats, then linear floats", one(Entry({Name("M"), Diffuse({f10, f13})}))},
      {"linear floats, then floats", one(Entry({Name("M"), Diffuse({f13, f10})}))},
      {"floats, then bytes", one(Entry({Name("M"), Diffuse({f10, b11})}))},
      {"bytes, then floats", one(Entry({Name("M"), Diffuse({b11, f10})}))},
      {"linear bytes, then floats", one(Entry({Name("M"), Diffuse({b12, f10})}))},
      {"linear floats, then linear bytes", one(Entry({Name("M"), Diffuse({f13, b12})}))},
      {"linear bytes twice", one(Entry({Name("M"), Diffuse({b12, b12b})}))},
      {"bytes twice", one(Entry({Name("M"), Diffuse({b11, b11b})}))},
      {"a second diffuse chunk", one(Entry({Name("M"), Diffuse({b12}), Diffuse({b11b})}))},
      {"no colour chunk: grey", one(Entry({Name("M"), Diffuse({})}))},
      {"no diffuse chunk: grey", one(Entry({Name("M")}))},
      {"other chunks around", one(Entry({Chunk(0xA010, b11b), Name("M"),
                                        Diffuse({Chunk(0x0030, Out().u16(5).b), b11}),
                                        Chunk(0xA030, b12b)}))},
      {"a longer colour chunk", one(Entry({Name("M"), Diffuse({Chunk(0x0011, Bytes{1, 2, 3, 4})})}))},
      {"the name after the colour", one(Entry({Diffuse({b11}), Name("M")}))},
      {"two names: the last", one(Entry({Name("M"), Diffuse({b11}), Name("Q")}))},
      {"two materials of one name: the first",
       one(Cat({Entry({Name("M"), Diffuse({b11})}), Entry({Name("M"), Diffuse({b12b})})}))},
      {"no such material", one(Entry({Name("Q"), Diffuse({b11})}))},
      {"the material after the object",
       File(Cat({ObjectWithGroups("o", {red}), Entry({Name("M"), Diffuse({b11})})}))},
      {"face 0 in no group",
       File(Cat({Entry({Name("M"), Diffuse({b11})}), ObjectWithGroups("o", {Group("M", {1})})}))},
      {"two groups naming face 0: the last",
       File(Cat({Entry({Name("M"), Diffuse({b11})}), Entry({Name("N"), Diffuse({b12})}),
                 ObjectWithGroups("o", {Group("M", {0}), Group("N", {1, 0})})}))},
      {"an unnamed material and group",
       File(Cat({Entry({Diffuse({b11})}), ObjectWithGroups("o", {Group("", {0})})}))},
      {"several objects",
       File(Cat({Entry({Name("M"), Diffuse({b11})}), Entry({Name("N"), Diffuse({f13})}),
                 ObjectWithGroups("z", {Group("N", {0})}), ObjectWithGroups("a", {}),
                 ObjectWithGroups("m", {red})}))},
  };
  // Every object's colour must equal lib3ds's, or stay unset with red below 0 where lib3ds gives
  // none.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string path = Write(Text(c.file), "colours.3ds");
    ASSERT_TRUE(Load3dsObjects(path));
    ASSERT_GE(MeshObjectListSize, 1);
    for (int32_t i = 0; i < MeshObjectListSize; ++i) {
      const MeshObject& o = MeshObjectList[i];
      SCOPED_TRACE(o.Name);
      float rgb[3];
      if (Lib3dsColour(path, o.Name, rgb)) {
        EXPECT_EQ(o.Color, ColorRGBA(rgb[0], rgb[1], rgb[2], 1.0f));
      } else {
        EXPECT_LT(o.Color.r, 0.0f) << "a colour where lib3ds gives none";
      }
    }
  }
}

// Material parts that do not fit, which lib3ds read past: the geometry loads,
// the broken part gives no colour, and no colour that is not finite is kept.
TEST_F(Import3dsTest, DamagedMaterialPartsGiveNoColour) {
  // A valid red material that the damaged cases can name.
  const Bytes red = Entry({Name("M"), Diffuse({Bytes3(0x0011, 255, 0, 0)})});
  Bytes group_past_chunk = Group("M", {0, 1});
  // Offset 8 is past the 6-byte header and "M" with its zero: the face count's low byte, now 200
  // in a chunk holding two indices.
  group_past_chunk[6 + 2] = 200;  // the count: 200 indices in a chunk of 2
  const struct Case {
    const char* what;
    Bytes file;
    ColorRGBA colour;  // r < 0: none
  } kCases[] = {
      {"a group counting more faces than it holds",
       File(Cat({red, ObjectWithGroups("o", {group_past_chunk})})), ColorRGBA(-1, -1, -1, 1)},
      {"a group name without its end",
       File(Cat({red, ObjectWithGroups("o", {Chunk(0x4130, Bytes{'M'})})})), ColorRGBA(-1, -1, -1, 1)},
      {"a short colour chunk",
       File(Cat({Entry({Name("M"), Diffuse({Chunk(0x0011, Bytes{1, 2})})}),
                 ObjectWithGroups("o", {Group("M", {0})})})),
       ColorRGBA(-1, -1, -1, 1)},
      {"a colour chunk past its diffuse chunk",
       File(Cat({Entry({Name("M"), Chunk(0xA020, Out().u16(0x0011).u32(40).b)}),
                 ObjectWithGroups("o", {Group("M", {0})})})),
       ColorRGBA(-1, -1, -1, 1)},
      {"a material name without its end",
       File(Cat({Entry({Chunk(0xA000, Bytes{'M'}), Diffuse({Bytes3(0x0011, 255, 0, 0)})}),
                 ObjectWithGroups("o", {Group("M", {0})})})),
       ColorRGBA(-1, -1, -1, 1)},
      {"floats that are not a number: passed over",
       File(Cat({Entry({Name("M"), Diffuse({Bytes3(0x0011, 255, 0, 0),
                                            Floats(0x0010, std::nanf(""), 0, 0)})}),
                 ObjectWithGroups("o", {Group("M", {0})})})),
       ColorRGBA(1, 0, 0, 1)},
  };
  // In every case the geometry loads with both triangles; only the colour differs.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(Load3dsObjects(Write(Text(c.file), "damaged.3ds")));
    ASSERT_EQ(MeshObjectListSize, 1);
    EXPECT_EQ(MeshObjectList[0].TriangleCount, 2);
    if (c.colour.r < 0) EXPECT_LT(MeshObjectList[0].Color.r, 0.0f);
    else EXPECT_EQ(MeshObjectList[0].Color, c.colour);
  }
}

// Writing the model and importing it back gives the same positions and triangles, one object and
// no colour array.
TEST_F(Import3dsTest, ExportedModelReadsBackAsOneUncolouredObject) {
  testing_support::LoadModel(testing_support::Icosphere(1));
  const testing_support::MeshData before = testing_support::CurrentModel();
  Materials3dsRecord record;
  Make3dsDefaultMaterial(record);
  const std::string path = dir.Path("sphere.3ds");
  ASSERT_TRUE(Write3ds(path, record));
  ASSERT_EQ(ImportFile(path, 0), 1);
  const testing_support::MeshData after = testing_support::CurrentModel();
  EXPECT_EQ(after.positions, before.positions);
  EXPECT_EQ(after.triangles, before.triangles);
  EXPECT_EQ(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshObjectCount, 1);
}

// A file with only a material, or an object of vertices without faces, gives the no-object error
// first and keeps the cube.
TEST_F(Import3dsTest, FilesWithoutObjectsAreRefusedWithTheModelKept) {
  const Bytes cases[] = {
      File(Material("Red", 255, 0, 0)),
      File(Object("Dots", Vertices(3))),  // vertices, no faces
  };
  for (const Bytes& file : cases) {
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    dialogs->Clear();
    EXPECT_EQ(ImportFile(Write(Text(file), "none.3ds"), 1), 0);
    EXPECT_EQ(dialogs->MessageLog().front(), meshio_test::Box("Error", k3dsNoObjectText));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
  }
}

// Damaged files: refused by import and append alike, nothing changed. (The
// asset-import library, which the dispatchers try next, is left out.)
TEST_F(Import3dsTest, DamagedFilesAreRefused) {
  SetImportReader(kReaderAssimp, nullptr);
  SetObjectReader(kObjectReaderAssimp, nullptr);
  const Bytes good = File(Object("Box", Cat({Vertices(4), Faces(2)})));
  Bytes truncated(good.begin(), good.end() - 5);
  Bytes short_length = good, three = good, past_end = good;
  // 32 bytes: main header 6, its first chunk 10, editor header 6, object header 6, "Box" with its
  // zero 4. The asserts check that the mesh id lies there.
  const size_t mesh_at = 6 + 10 + 6 + 6 + 4;  // the triangle mesh's header
  ASSERT_EQ(good[mesh_at], 0x00);
  ASSERT_EQ(good[mesh_at + 1], 0x41);
  // Lengths 0 and 3 are both below the 6-byte header. Setting the second length byte to 0x7F adds
  // 0x7F00 to the length, past the file's end.
  short_length[mesh_at + 2] = 0, short_length[mesh_at + 3] = 0;
  three[mesh_at + 2] = 3, three[mesh_at + 3] = 0;
  past_end[mesh_at + 3] = 0x7F;
  // In trace order: empty, cut 5 bytes short, the three length edits, a face index equal to the
  // vertex count, faces before vertices, a face count of 9 with two bytes of data, and a NaN
  // coordinate.
  const Bytes cases[] = {
      {},
      truncated,
      short_length,
      three,
      past_end,
      File(Object("Box", Cat({Vertices(4), Faces(2, nullptr, 4)}))),  // index V
      File(Object("Box", Cat({Faces(2), Vertices(4)}))),              // faces first
      File(Object("Box", Cat({Vertices(4), Chunk(0x4120, Out().u16(9).u16(0).b)}))),
      // a vertex that is not a number
      File(Object("Box", Cat({Chunk(0x4110, Out().u16(3).f32(0).f32(0).f32(0).f32(1).f32(0).f32(0)
                                                .f32(0).f32(std::nanf("")).f32(0).b),
                              Faces(1)}))),
  };
  int i = 0;
  for (const Bytes& file : cases) {
    SCOPED_TRACE(i++);
    meshio_test::LoadCubeModel();
    const auto cube = meshio_test::Snapshot();
    const std::string path = Write(Text(file), "bad.3ds");
    EXPECT_EQ(ImportFile(path, 1), 0);
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
    // Append must refuse the same file and leave the model as well.
    EXPECT_FALSE(AppendFile(path));
    EXPECT_TRUE(meshio_test::Snapshot() == cube);
  }
}

TEST_F(Import3dsTest, AppendAddsTheObjectsWithTheirColours) {
  meshio_test::LoadCubeModel();
  const Bytes file = File(Cat({Material("Blue", 0, 0, 255),
                               Object("One", Cat({Vertices(3), Faces(1, "Blue")})),
                               Object("Two", Cat({Vertices(4), Faces(2)}))}));
  ASSERT_TRUE(AppendFile(Write(Text(file), "two.3ds")));
  // Cube of 8 vertices and 12 triangles plus One (3, 1) and Two (4, 2). Two's face (0,2,3) lands
  // at triangle 14 as (11,13,14), and One's vertices 8 to 10 take blue.
  EXPECT_EQ(MeshRecord.VertexCount, 8 + 7);
  EXPECT_EQ(MeshRecord.TriangleCount, 12 + 3);
  EXPECT_EQ(MeshRecord.Triangles[14][2], 8 + 3 + 3);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[8].b, 1.0f);
  EXPECT_EQ(MeshRecord.Colors[10].r, 0.0f);
}

}  // namespace
