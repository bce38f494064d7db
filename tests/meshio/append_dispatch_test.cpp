/*
 * Tests appending a file onto the loaded model: AppendFile picks a reader by the file's ending and
 * joins what it reads onto the arrays of MeshRecord. The fixture installs fake part readers and
 * object readers that only log their name and the file name, so the choice and order of readers
 * can be checked through the log; other cases write small real files and run the program's own
 * readers. Each case loads a fresh model first, and refused appends are checked by comparing a
 * Snapshot taken before with the state after, and by the message boxes that dialogs recorded.
 * AppendCallback is the command path around AppendFile: it checks scanning and the model, asks for
 * a file, appends and refreshes.
 */
#include "meshio/append_dispatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_refresh.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "dispatch_test_util.h"
#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "meshio/text_point_cloud.h"
#include "platform/paths.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::Box;
using meshio_test::Bytes;
using meshio_test::DispatchTest;
using meshio_test::Snapshot;
using platform::Answer;

class AppendDispatch : public DispatchTest {
 protected:
  // A part reader that logs its name and gives a fan: vertex 0 at (0, 100,
  // 0), vertex i at (i, 101, 0), the triangles (0, t + 1, t + 2).
  void FakePart(const char* name, int result, int32_t vertices = 3, int32_t triangles = 1) {
    // The lambda captures name, result and counts by value; name is a pointer, so callers pass
    // strings that outlive the test, such as the reader constants.
    SetPartReader(name, [=](const std::string& path, MeshPart& part) {
      log.push_back(std::string(name) + " " + PathFileName(path));
      // Any result other than 1 returns without filling the part; the fallback case uses 2 so that
      // the dispatcher goes on to the asset reader.
      if (result != 1) return result;
      part.Create(vertices, triangles);
      for (int32_t i = 0; i < vertices; ++i) {
        // Vertex 0 sits at y 100 and the rest at y 101, so after a refresh BoundsMax.y is 101.
        part.Positions[i] = Vec3f(float(i), i ? 101.0f : 100.0f, 0.0f);
        part.TexCoords[i] = TexCoord{float(i), 0.5f};
      }
      // Triangle t uses vertex t + 2, so triangles must be at most vertices − 2; 100 vertices and
      // 50 triangles end with (0, 50, 51).
      for (int32_t t = 0; t < triangles; ++t) part.Triangles[t] = Triangle(0, t + 1, t + 2);
      return 1;
    });
  }
  // An object reader that logs its name and, with `ok`, gives two objects:
  // a red triangle and an uncoloured quad.
  void FakeObjects(const char* name, bool ok) {
    SetObjectReader(name, [=](const std::string& path) {
      log.push_back(std::string(name) + " " + PathFileName(path));
      if (!ok) return false;
      // Replaces the global object list; the fixture frees the last one in TearDown.
      delete[] MeshObjectList;
      MeshObjectList = new MeshObject[2];
      MeshObjectListSize = 2;
      auto fill = [](MeshObject& o, int32_t nv, int32_t nt) {
        o.VertexCount = nv;
        o.TriangleCount = nt;
        // The two objects hold 3 + 4 vertices and 1 + 2 triangles, so a join adds 7 vertices and 3
        // triangles.
        o.Vertices = static_cast<Vec3f*>(std::calloc(size_t(nv), sizeof(Vec3f)));
        o.Triangles = static_cast<Triangle*>(std::calloc(size_t(nt), sizeof(Triangle)));
        for (int32_t i = 0; i < nv; ++i) o.Vertices[i] = Vec3f(float(i), 50.0f, 0.0f);
        for (int32_t t = 0; t < nt; ++t) o.Triangles[t] = Triangle(0, t + 1, t + 2);
      };
      fill(MeshObjectList[0], 3, 1);
      // Only the first object gets a colour; the second is left without one and is expected to get
      // a random colour when joined, and the 0.5 alpha is expected to come out as 1.
      MeshObjectList[0].Color = ColorRGBA(1, 0, 0, 0.5f);
      fill(MeshObjectList[1], 4, 2);
      return true;
    });
  }
  // Frees the object list before the base teardown so no list carries into the next test.
  void TearDown() override {
    delete[] MeshObjectList;
    MeshObjectList = nullptr;
    MeshObjectListSize = 0;
    DispatchTest::TearDown();
  }
  // A point cloud of n points as a points-only import.
  void LoadXyzCloud(int n) {
    std::string text;
    // Each line is one point "i 0 0", so the n points are distinct along x.
    for (int i = 0; i < n; ++i) text += std::to_string(i) + " 0 0\n";
    ASSERT_EQ(ImportFile(Write(text, "cloud.xyz"), 1), 1);
    // The append path checks this flag to decide whether meshes or points may be appended.
    ASSERT_EQ(PointOnlyImport, 1);
  }
};

// Covers case-insensitive endings (a.PLY, a.Ply), .coff going to the OFF reader, several endings
// sharing the asset reader, and endings with no reader returning false without calling any; the
// files need not exist because the fakes never open them.
TEST_F(AppendDispatch, EndingsChooseTheirRoad) {
  for (const char* name : {kPartReaderPly, kPartReaderFcs, kPartReaderStl, kPartReaderObj,
                           kPartReaderOff, kPartReaderCtm, kPartReaderVtk})
    FakePart(name, 1);
  for (const char* name : {kObjectReader3ds, kObjectReaderVrml1, kObjectReaderVrml2,
                           kObjectReaderInventor, kObjectReaderSceneGraph, kObjectReaderAssimp})
    FakeObjects(name, true);
  const struct {
    const char* path;
    const char* reader;  // null: false without a reader
  } cases[] = {
      {"a.PLY", "AppendPly"},
      {"a.Ply", "AppendPly"},
      {"a.fcs", "AppendFcs"},
      {"a.stl", "AppendStl"},
      {"a.obj", "AppendObj"},
      {"a.coff", "AppendOff"},
      {"a.ctm", "AppendCtm"},
      {"a.vtk", "AppendVtk"},
      {"a.3ds", "Read3dsObjects"},
      {"a.wrl", "ReadVrmlObjects1"},
      {"a.iv", "ReadInventorObjects"},
      {"a.x3d", "AppendSceneGraphMesh"},
      {"a.b3d", "LoadWithAssimp"},
      {"a.dae", "LoadWithAssimp"},
      {"a.lwo", "LoadWithAssimp"},
      {"a.prj", "LoadWithAssimp"},
      {"a.max", "LoadWithAssimp"},
      {"a.dcm", nullptr},
      {"a.png", nullptr},
      {"a.mtl", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Reloaded on every pass because a successful append grows the model.
    meshio_test::LoadCubeModel();
    log.clear();
    EXPECT_EQ(AppendFile(c.path), c.reader != nullptr);
    if (c.reader)
      EXPECT_EQ(log, std::vector<std::string>{std::string(c.reader) + " " + c.path});
    else
      EXPECT_TRUE(log.empty());
  }
  // Neither a successful append nor an ending without a reader shows a box.
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(AppendDispatch, ObjectReadersFallBackInOrderAndAMaterialLibraryGoesToTheAssetRoad) {
  FakeObjects(kObjectReaderVrml1, false);
  FakeObjects(kObjectReaderSceneGraph, false);
  FakeObjects(kObjectReaderVrml2, false);
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  // All three .wrl readers fail, so the log shows the order they were tried in and the model is
  // untouched.
  EXPECT_FALSE(AppendFile("a.wrl"));
  EXPECT_EQ(log, (std::vector<std::string>{"ReadVrmlObjects1 a.wrl", "AppendSceneGraphMesh a.wrl",
                                           "ReadVrmlObjects2 a.wrl"}));
  EXPECT_TRUE(Snapshot() == cube);

  log.clear();
  // The OBJ part reader returns 2 here, and the asset reader then loads the file.
  FakePart(kPartReaderObj, 2);
  FakeObjects(kObjectReaderAssimp, true);
  EXPECT_TRUE(AppendFile("lib.obj"));
  EXPECT_EQ(log, (std::vector<std::string>{"AppendObj lib.obj", "LoadWithAssimp lib.obj"}));
}

TEST_F(AppendDispatch, ThePartGoesAfterTheModelWithShiftedIndices) {
  // Grid(39, 24) gives 40 × 25 = 1000 vertices and 39 × 24 × 2 = 1872 triangles.
  testing_support::LoadModel(testing_support::Grid(39, 24));  // 1000 vertices, 1872 triangles
  ASSERT_EQ(MeshRecord.VertexCount, 1000);
  // A mesh append leaves the base counts as they were, unlike a point append, which moves
  // BaseVertexCount to the old count.
  const int32_t base_v = MeshRecord.BaseVertexCount, base_t = MeshRecord.BaseTriangleCount;
  FakePart(kPartReaderStl, 1, 100, 50);
  ASSERT_TRUE(AppendFile("part.stl"));
  EXPECT_EQ(MeshRecord.VertexCount, 1100);
  EXPECT_EQ(MeshRecord.TriangleCount, 1922);
  // The part's first triangle (0, 1, 2) lands at slot 1872, shifted by the 1000 old vertices; its
  // last, (0, 50, 51), lands at 1872 + 49 = 1921.
  EXPECT_EQ(MeshRecord.Triangles[1872], Triangle(1000, 1001, 1002));
  EXPECT_EQ(MeshRecord.Triangles[1921], Triangle(1000, 1050, 1051));
  EXPECT_EQ(MeshRecord.Positions[1099], Vec3f(99, 101, 0)) << "nothing moved";
  EXPECT_EQ(MeshRecord.BaseVertexCount, base_v);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, base_t);
  EXPECT_EQ(MeshRecord.Colors, nullptr) << "no colours made for a part without its own";

  // The caller's refresh brings normals, bounds and buffers up to date.
  unsigned uploaded = 0;
  // The hook ORs together every buffer bit that is uploaded.
  Hooks().upload_buffers = [&](unsigned b) { uploaded |= b; };
  RefreshAfterAppend();
  EXPECT_EQ(MeshRecord.BoundsMax.y, 101.0f);
  EXPECT_NE(MeshRecord.VertexNormals[1001], Vec3f()) << "normals of the appended vertices";
  EXPECT_EQ(uploaded & kBufferMesh, unsigned(kBufferMesh));
  // The refresh marks vertex adjacency as needing a rebuild.
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
}

TEST_F(AppendDispatch, ColoursAndTextureCoordinatesGrowWithTheVertices) {
  // A model with colours: the appended vertices are 0.6 grey.
  meshio_test::LoadCubeModel();
  // The cube has 8 vertices and 12 triangles; giving it colours, texture coordinates and generated
  // texture coordinates makes the append extend all three.
  MeshRecord.Colors = static_cast<ColorRGBA*>(std::calloc(8, sizeof(ColorRGBA)));
  for (int i = 0; i < 8; ++i) MeshRecord.Colors[i] = ColorRGBA(0, 0, 1, 1);
  MeshRecord.TexCoords = static_cast<TexCoord*>(std::calloc(8, sizeof(TexCoord)));
  MeshRecord.GeneratedTexCoords = static_cast<Vec3f*>(std::calloc(8, sizeof(Vec3f)));
  FakePart(kPartReaderFcs, 1, 3, 1);
  ASSERT_TRUE(AppendFile("p.fcs"));
  EXPECT_EQ(MeshRecord.Colors[7], ColorRGBA(0, 0, 1, 1));
  EXPECT_EQ(MeshRecord.Colors[8], ColorRGBA(0.6f, 0.6f, 0.6f, 1));
  // Index 10 is the part's vertex 2, whose fake texture coordinate is {2, 0.5}; the generated
  // coordinate copies it with z 0.
  EXPECT_EQ(MeshRecord.TexCoords[10], (TexCoord{2, 0.5f}));
  EXPECT_EQ(MeshRecord.GeneratedTexCoords[10], Vec3f(2, 0.5f, 0));

  // A coloured COFF part onto a model without colours: the old vertices
  // become 0.6 grey, the new ones take the file's colours.
  meshio_test::LoadCubeModel();
  // COFF colours are 0–255 per channel, so 255 0 0 255 becomes (1, 0, 0, 1).
  const std::string coff = Write(
      "COFF\n3 1 0\n0 0 9 255 0 0 255\n1 0 9 0 255 0 255\n0 1 9 0 0 255 255\n3 0 1 2\n", "p.coff");
  ASSERT_TRUE(AppendFile(coff));
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(0.6f, 0.6f, 0.6f, 1));
  EXPECT_EQ(MeshRecord.Colors[8], ColorRGBA(1, 0, 0, 1));
  EXPECT_EQ(MeshRecord.Colors[10], ColorRGBA(0, 0, 1, 1));
  // Slot 12 is the first appended triangle, (0, 1, 2) shifted by the cube's 8 vertices.
  EXPECT_EQ(MeshRecord.Triangles[12], Triangle(8, 9, 10));
}

TEST_F(AppendDispatch, MeshesAreNotMergedIntoAPointsOnlyImport) {
  LoadXyzCloud(5);
  const auto cloud = Snapshot();
  // Set beforehand to show that a refused append still resets it to 0.
  RemovedVertexCount = 7;
  const std::string ply = Write(
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
      "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
      "m.ply");
  EXPECT_FALSE(AppendFile(ply));
  EXPECT_TRUE(Snapshot() == cloud);
  EXPECT_EQ(RemovedVertexCount, 0);
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(AppendDispatch, PointFilesGoOntoPointCloudsOnly) {
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  const std::string xyz = Write("7 7 7 1 0 0 1\n8 8 8 0 1 0 1\n", "more.xyz");
  // A point file is refused on a model that has triangles.
  EXPECT_FALSE(AppendFile(xyz)) << "a model with triangles";
  EXPECT_TRUE(Snapshot() == cube);

  LoadXyzCloud(500);
  ASSERT_TRUE(AppendFile(xyz));
  EXPECT_EQ(MeshRecord.VertexCount, 502);
  // After a point append, BaseVertexCount becomes the vertex count before the append, 500.
  EXPECT_EQ(MeshRecord.BaseVertexCount, 500);
  EXPECT_EQ(MeshRecord.Positions[501], Vec3f(8, 8, 8));
  EXPECT_EQ(MeshRecord.Colors[500], ColorRGBA(1, 0, 0, 1)) << "xyz colours come from the file";
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(0.9f, 0.9f, 0.9f, 1)) << "the old ones stay";

  // ASC and pcloud points all get one random colour.
  ASSERT_TRUE(AppendFile(Write("1, 2, 3\n4, 5, 6\n", "more.asc")));
  EXPECT_EQ(MeshRecord.VertexCount, 504);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 502);
  // Both ASC points share one colour, and it is opaque.
  EXPECT_EQ(MeshRecord.Colors[502], MeshRecord.Colors[503]);
  EXPECT_EQ(MeshRecord.Colors[503].a, 1.0f);

  // PTS points come with their stored transform applied (a shift by 10 in x).
  const std::string pts = Write(
      "#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n"
      "1 0 0 10\n0 1 0 0\n0 0 1 0\n0 0 0 1\nNumber of Vertices : 1\n1 2 3\n",
      "p.pts");
  ASSERT_TRUE(AppendFile(pts));
  EXPECT_EQ(MeshRecord.Positions[504], Vec3f(11, 2, 3));

  // A file without points appends nothing.
  progress.ends = 0;
  EXPECT_FALSE(AppendFile(Write("no points here\n", "empty.xyz")));
  EXPECT_EQ(progress.ends, 1);
}

TEST_F(AppendDispatch, ObjectsAreJoinedColouredAndCounted) {
  meshio_test::LoadCubeModel();
  // The object count grows by the number of joined objects: 3 + 2 = 5.
  MeshObjectCount = 3;
  FakeObjects(kObjectReader3ds, true);
  ASSERT_TRUE(AppendFile("two.3ds"));
  EXPECT_EQ(MeshObjectCount, 5);
  EXPECT_EQ(MeshObjectListSize, 2);
  EXPECT_EQ(MeshObjectList[0].Vertices, nullptr) << "released after the join";
  EXPECT_EQ(MeshRecord.VertexCount, 8 + 7);
  EXPECT_EQ(MeshRecord.TriangleCount, 12 + 3);
  EXPECT_EQ(MeshRecord.Triangles[12], Triangle(8, 9, 10));
  // The second object's (0, 1, 2) is shifted by 8 cube vertices plus the first object's 3, giving
  // (11, 12, 13).
  EXPECT_EQ(MeshRecord.Triangles[13], Triangle(11, 12, 13)) << "the second object's offset";
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(0.6f, 0.6f, 0.6f, 1)) << "the model's own";
  EXPECT_EQ(MeshRecord.Colors[8], ColorRGBA(1, 0, 0, 1)) << "the object's colour, alpha 1";
  // Vertex 11 is the first vertex of the uncoloured object and vertex 14 its last.
  const ColorRGBA random = MeshRecord.Colors[11];
  EXPECT_GE(random.r, 0.0f);
  EXPECT_EQ(random.a, 1.0f);
  EXPECT_EQ(MeshRecord.Colors[14], random) << "one colour for the whole object";
}

TEST_F(AppendDispatch, VtkPolygonsAreTriangulated) {
  // Grid(1, 1) has 4 vertices and 2 triangles.
  testing_support::LoadModel(testing_support::Grid(1, 1));  // 4 vertices
  const std::string vtk = Write(
      "# vtk DataFile Version 3.0\nparts\nASCII\nDATASET POLYDATA\nPOINTS 10 float\n"
      "0 0 0 1 0 0 0 1 0 1 1 0 2 0 0 2 1 0 3 0 0 3 1 0 4 0 0 4 1 0\n"
      "POLYGONS 4 17\n3 0 1 2\n4 1 3 5 4\n3 4 5 6\n3 6 7 8\n",
      "p.vtk");
  ASSERT_TRUE(AppendFile(vtk));
  ASSERT_EQ(MeshRecord.TriangleCount, 2 + 5) << "the quad as two triangles";
  EXPECT_EQ(MeshRecord.Triangles[2], Triangle(4, 5, 6));
  // Shifted by 4, the quad's triangles use only 5, 7, 8 and 9, so vertex 6 never appears in them.
  for (int t : {3, 4})
    for (int k = 0; k < 3; ++k) EXPECT_NE(MeshRecord.Triangles[t][k], 6) << "within the quad";
  EXPECT_EQ(MeshRecord.Triangles[5], Triangle(8, 9, 10));
  EXPECT_EQ(MeshRecord.Triangles[6], Triangle(10, 11, 12));
  // All ten points are appended: 4 + 10 = 14.
  EXPECT_EQ(MeshRecord.VertexCount, 14);
}

// The program's own part readers on real files, appended to a cube.
TEST_F(AppendDispatch, OwnFormatsAppendAndBadFilesLeaveTheModel) {
  const std::string fcs_header =
      "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n"
      "0 0 0 1\nNumber of Vertices : 3\nNumber of Faces : 1\nHas Vertex Color : 0\n"
      "Has Face Color : 0\n";
  // Binary STL: an 80-byte header, a facet count of 1, then per facet a normal, three corners at z
  // 5 and a 2-byte attribute, 50 bytes in all; cutting it to 100 bytes leaves the facet
  // incomplete.
  std::string stl(80, '\0');
  stl += Bytes<int32_t>(1);
  for (float f : {0.f, 0.f, 1.f, 0.f, 0.f, 5.f, 1.f, 0.f, 5.f, 0.f, 1.f, 5.f})
    stl += Bytes<float>(f);
  stl += Bytes<uint16_t>(0);
  const struct {
    const char* name;
    std::string bytes;
    int32_t vertices;  // 0: refused
    std::string box;
  } cases[] = {
      {"a.obj", "v 0 0 5\nv 1 0 5\nv 0 1 5\nf 1 2 3\n", 3, ""},
      {"a.off", "OFF\n3 1 0\n0 0 5\n1 0 5\n0 1 5\n3 0 1 2\n", 3, ""},
      {"a.fcs", fcs_header + "0 0 5\n1 0 5\n0 1 5\n0 1 2\n", 3, ""},
      {"a.stl", stl, 3, ""},
      {"bad.obj", "v 0 0 5\nf 1 2 3\n", 0, kAppendDataErrorText},
      {"bad.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", 0, kAppendDataErrorText},
      {"bad.fcs", fcs_header + "0 0 5\n1 0 5\n0 1 5\n0 1 9\n", 0, kFileDataErrorText},
      {"bad.stl", stl.substr(0, 100), 0, kFileDataErrorText},
      {"bad.ply", "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nend_header\n", 0,
       kAppendDataErrorText},
      {"bad.vtk",
       "# vtk DataFile Version 3.0\nx\nASCII\nDATASET POLYDATA\nPOINTS 99999999 float\n0 0 0\n", 0,
       kFileDataErrorText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    const bool ok = AppendFile(Write(c.bytes, c.name));
    EXPECT_EQ(ok, c.vertices > 0);
    if (ok) {
      EXPECT_EQ(MeshRecord.VertexCount, 8 + c.vertices);
      // The appended corners sit at z 5, so the first new vertex shows it.
      EXPECT_EQ(MeshRecord.Positions[8].z, 5.0f);
      EXPECT_EQ(MeshRecord.Triangles[12], Triangle(8, 9, 10));
      EXPECT_TRUE(dialogs->boxes.empty());
    } else {
      EXPECT_TRUE(Snapshot() == cube);
      EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", c.box)});
    }
  }
}

TEST_F(AppendDispatch, LargeStlFilesOfferToUnifyTheirVertices) {
  // A strip of triangles sharing corners: 200,001 facets ask, 200,000 do not.
  for (const int32_t facets : {200000, 200001}) {
    SCOPED_TRACE(facets);
    std::string stl(80, '\0');
    stl += Bytes<int32_t>(facets);
    stl.reserve(84 + 50 * size_t(facets));
    for (int32_t f = 0; f < facets; ++f) {
      // Corners at (x, y), (x + 1, 0) and (x + f % 2, 1), with x = f / 2, make neighbouring facets
      // share corners, so unifying removes vertices.
      const float x = float(f / 2), y = float(f % 2);
      const float corners[12] = {0, 0, 1, x, y, 0, x + 1, 0, 0, x + (f % 2), 1, 0};
      stl.append(reinterpret_cast<const char*>(corners), sizeof corners);
      stl += Bytes<uint16_t>(0);
    }
    meshio_test::LoadCubeModel();
    dialogs->Clear();
    // The queued Yes answers the unify question when it is asked.
    dialogs->answers = {Answer::Yes};
    ASSERT_TRUE(AppendFile(Write(stl, "strip.stl")));
    const bool asked = facets > 200000;
    EXPECT_EQ(dialogs->boxes.size(), asked ? 1u : 0u);
    if (asked) {
      EXPECT_EQ(dialogs->boxes[0].text, "Do you want to unify duplicated vertices?");
      EXPECT_LT(MeshRecord.VertexCount, 8 + 3 * facets);
      // RemovedVertexCount holds exactly the number of vertices the unify dropped.
      EXPECT_EQ(RemovedVertexCount, 8 + 3 * facets - MeshRecord.VertexCount);
    } else {
      EXPECT_EQ(MeshRecord.VertexCount, 8 + 3 * facets);
    }
    EXPECT_EQ(MeshRecord.TriangleCount, 12 + facets);
  }
}

TEST_F(AppendDispatch, CtmPointCloudsAreRefused) {
  // The library's point cloud: one triangle (0, 0, 0).
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  const std::string raw = std::string("OCTM") + Bytes<int32_t>(5) + "RAW" + std::string(1, '\0') +
                          Bytes<int32_t>(3) + Bytes<int32_t>(1) + Bytes<int32_t>(0) +
                          Bytes<int32_t>(0) + Bytes<int32_t>(0) + Bytes<int32_t>(0) + "INDX" +
                          Bytes<int32_t>(0) + Bytes<int32_t>(0) + Bytes<int32_t>(0) + "VERT" +
                          std::string(36, '\0');
  // Refused with the file data error, leaving the cube as it was.
  EXPECT_FALSE(AppendFile(Write(raw, "cloud.ctm")));
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kFileDataErrorText)});
  EXPECT_TRUE(Snapshot() == cube);
}

TEST_F(AppendDispatch, FileAppendChecksScanningAndTheModelAndReportsFailures) {
  ScanningActive = 1;
  AppendCallback();
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{Box("Warning", kStopScanningFirstText)});
  // Both refusals use the information icon, whatever their title.
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Information);
  ScanningActive = 0;

  dialogs->Clear();
  // No model has been loaded yet in this test, so the callback refuses with the no-model error.
  AppendCallback();
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kNoModelToAppendText)});
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Information);

  // A file of no road: the command's own box.
  meshio_test::LoadCubeModel();
  dialogs->Clear();
  // The queued answer is what the file chooser returns.
  dialogs->file_answers = {{Write("x", "a.png")}};
  AppendCallback();
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].title, kAppendChooserTitle);
  EXPECT_NE(dialogs->boxes[0].text.find("\nWavefront (*.obj)\t*.obj\n"), std::string::npos);
  // The chooser's filter list names OBJ but not DICOM files, which have no append reader.
  EXPECT_EQ(dialogs->boxes[0].text.find("dcm"), std::string::npos);
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kUnsupportedFileText)});
  EXPECT_EQ(ModelLoaded, 1);

  // A good file: appended and refreshed; the recent list is not touched.
  dialogs->Clear();
  MeshRecord.CurrentPath = "/before.obj";
  dialogs->file_answers = {{Write("v 0 0 9\nv 1 0 9\nv 0 1 9\nf 1 2 3\n", "p.obj")}};
  // Cleared so the test can show that the callback sets it back to 1.
  ModelLoaded = 0;
  AppendCallback();
  // The cube's 12 triangles plus the one from the file; bounds and face normals show the refresh
  // has run.
  EXPECT_EQ(MeshRecord.TriangleCount, 13);
  EXPECT_EQ(MeshRecord.BoundsMax.z, 9.0f);
  EXPECT_NE(MeshRecord.FaceNormals[12], Vec3f());
  EXPECT_EQ(MeshRecord.CurrentPath, "/before.obj");
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);
}

}  // namespace
