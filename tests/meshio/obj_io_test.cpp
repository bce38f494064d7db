/*
 * Tests the OBJ reader and writer. It covers ImportObj's single pass into the model, the CountObj
 * then ReadObj pair that fills caller arrays, WriteObj's output, and the tool reader's
 * CountToolObj then ReadToolObj pair. Files go into the fixture's temporary folder through Write.
 * The scripted dialog record must stay empty wherever the reader shows no message, and it supplies
 * answers to the writer's question. Failure cases load a cube first and compare snapshots, so a
 * refused file must leave the previous model unchanged.
 */
#include "meshio/obj_io.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "meshio_test_util.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;
using platform::Answer;

// Four vertices and no faces; the cases append faces to it, so indices 1 to 4 are valid and 5 is
// not.
const std::string kSquare = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

class ObjFormat : public MeshioTest {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "m.obj") {
    return WriteTestFile(bytes, name);
  }
};

TEST_F(ObjFormat, FacesOfEveryCornerFormAreFannedIntoTriangles) {
  // A face of n corners becomes n-2 zero-based triangles fanned from its first corner. In the
  // negative case, -4..-1 first mean vertices 1..4, giving (0,1,2) and (0,2,3); after a fifth v
  // line, -1 -2 -3 mean 5 4 3, giving (4,3,2).
  struct Case {
    const char* name;
    std::string text;
    std::vector<Triangle> triangles;
  } cases[] = {
      {"quad", kSquare + "f 1 2 3 4\n", {{0, 1, 2}, {0, 2, 3}}},
      {"pentagon a/b/c",
       kSquare + "v 0 2 0\nvt 0 0\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1/1\n",
       {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
      {"a//c and a/b", kSquare + "f 1//7 2//7 3//7\nf 4/2 1/2 3/2\n", {{0, 1, 2}, {3, 0, 2}}},
      // Relative indices count back from the last vertex read so far.
      {"negative",
       kSquare + "f -4 -3 -2 -1\nv 5 5 5\nf -1 -2 -3\n",
       {{0, 1, 2}, {0, 2, 3}, {4, 3, 2}}},
      // The first corner's form holds: a plain corner ends an a/b face.
      {"form change ends the face", kSquare + "f 1/1 2/1 3/1 4\n", {{0, 1, 2}}},
      // A whole comment is skipped, however long (no "v" in it is read).
      {"long comment",
       "#" + std::string(150, 'x') + " v 9 9 9 f 1 2 3\n" + kSquare + "f 1 2 3\n",
       {{0, 1, 2}}},
      {"CR LF, BOM, groups and normals",
       "\xEF\xBB\xBFo thing\r\ng g1\r\n" + kSquare + "vn 0 0 1\r\ns off\r\nusemtl m\r\nf 1 2 3\r\n",
       {{0, 1, 2}}},
      {"points and lines only", kSquare + "p 1 2\nl 1 2 3\n", {}},
  };
  // Each case imports over the previous case's model, and the expected triangles show that the new
  // file replaces it entirely.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ImportObj(Write(c.text)), kObjRead);
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(ModelTriangles(), c.triangles);
  }
}

TEST_F(ObjFormat, TextureCoordinatesGoToVerticesInTheOrderOfTheirLines) {
  // The faces name the texture coordinates in another order; the n-th "vt"
  // line belongs to vertex n all the same. Vertex 4 has none: (0, 0).
  const std::string text = kSquare + "vt 0.1 0.2\nvt 0.3\nvt 0.5 0.6 0\nf 1/3 2/2 3/1\n";
  ASSERT_EQ(ImportObj(Write(text)), kObjRead);
  ASSERT_NE(MeshRecord.TexCoords, nullptr);
  EXPECT_EQ(MeshRecord.TexCoords[0], (TexCoord{0.1f, 0.2f}));
  // A vt line with one number leaves v at 0.
  EXPECT_EQ(MeshRecord.TexCoords[1], (TexCoord{0.3f, 0.0f}));
  EXPECT_EQ(MeshRecord.TexCoords[2], (TexCoord{0.5f, 0.6f}));
  EXPECT_EQ(MeshRecord.TexCoords[3], (TexCoord{0.0f, 0.0f}));
  // More "vt" lines than vertices: the surplus is dropped.
  ASSERT_EQ(
      ImportObj(Write("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 1 1\nvt 2 2\nvt 3 3\nvt 4 4\nf 1 2 3\n")),
      kObjRead);
  // The third vt line lands on the third and last vertex; the fourth has no vertex to go to.
  EXPECT_EQ(MeshRecord.TexCoords[2], (TexCoord{3.0f, 3.0f}));
}

// A cube is loaded before each case, so a refusal found anywhere in the file, even after valid
// faces, must leave no trace in the model.
TEST_F(ObjFormat, BadFilesAreRefusedBeforeTheModelIsTouched) {
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"index 0", kSquare + "f 0 1 2\n"},
      {"index beyond the vertices", kSquare + "f 1 2 5\n"},
      {"relative index before the first vertex", kSquare + "f -5 1 2\n"},
      {"vp line", kSquare + "vp 0.5 0.5\nf 1 2 3\n"},
      {"capital L", kSquare + "L 1 2\nf 1 2 3\n"},
      {"not printable", "\x01garbage\n" + kSquare + "f 1 2 3\n"},
      {"UTF-16", std::string("\xFE\xFF\0v\0 \0\x31", 9)},
      {"vertex of two numbers", "v 1 2\nv 0 0 0\nv 1 1 1\n"},
      {"coordinate not finite", "v 1 2 inf\nv 0 0 0\nv 1 1 1\n"},
      {"texture coordinate without numbers", kSquare + "vt\nf 1 2 3\n"},
      {"two vertices and nothing else", "v 0 0 0\nv 1 1 1\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    EXPECT_EQ(ImportObj(Write(c.text)), kObjFailed);
    EXPECT_TRUE(dialogs->boxes.empty()) << "the dispatcher shows the message";
    EXPECT_TRUE(Snapshot() == cube);
  }
  EXPECT_EQ(ImportObj(dir_.Path("missing.obj")), kObjFailed);
}

// CountObj prints the unknown word to standard output, and the counts show no vertices after the
// failure.
TEST_F(ObjFormat, AnUnknownVertexWordIsNamedOnTheStandardOutput) {
  ObjCounts counts;
  testing::internal::CaptureStdout();
  EXPECT_EQ(CountObj(Write(kSquare + "vp 0.5\n"), &counts), kObjFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "LoadOBJ: Unknown token \"vp\".\n");
  EXPECT_EQ(counts.VertexCount, 0);
}

// A mtllib line anywhere, even after the faces, makes ImportObj return kObjMaterialLibrary without
// reading into the model; CountObj returns the same code.
TEST_F(ObjFormat, AMaterialLibraryHandsTheFileOnWithoutTouchingTheModel) {
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  EXPECT_EQ(ImportObj(Write(kSquare + "f 1 2 3\nmtllib box.mtl\n")), kObjMaterialLibrary);
  EXPECT_TRUE(Snapshot() == cube);
  ObjCounts counts;
  EXPECT_EQ(CountObj(Write("mtllib a.mtl\n" + kSquare), &counts), kObjMaterialLibrary);
}

// The quad counts as 2 triangles, the fan's n-2. uvs is sized by the 4 vertices, not by the 2 vt
// lines, because texture coordinates are stored per vertex.
TEST_F(ObjFormat, ReadPassNeverWritesBeyondTheCountsItIsGiven) {
  const std::string path = Write(kSquare + "vt 0 0\nvt 1 1\nf 1 2 3 4\n");
  ObjCounts counts;
  ASSERT_EQ(CountObj(path, &counts), kObjRead);
  EXPECT_EQ(counts.VertexCount, 4);
  EXPECT_EQ(counts.TriangleCount, 2);
  EXPECT_EQ(counts.TexCoordCount, 2);
  std::vector<Vec3f> positions(4);
  std::vector<Triangle> triangles(2);
  std::vector<TexCoord> uvs(4);
  EXPECT_TRUE(ReadObj(positions.data(), triangles.data(), path, uvs.data(), counts));
  EXPECT_EQ(positions[2], Vec3f(1, 1, 0));
  EXPECT_EQ(uvs[1], (TexCoord{1, 1}));
  // A file that grew after its count pass is refused, not overrun.
  ObjCounts fewer = counts;
  // Counts one below what the file holds, first for triangles and then for vertices, must make
  // ReadObj return false instead of writing past arrays of that size.
  fewer.TriangleCount = 1;
  EXPECT_FALSE(ReadObj(positions.data(), triangles.data(), path, uvs.data(), fewer));
  fewer = counts;
  fewer.VertexCount = 3;
  EXPECT_FALSE(ReadObj(positions.data(), triangles.data(), path, uvs.data(), fewer));
}

// With neither normals nor texture coordinates the writer asks nothing. Coordinates are printed
// with six decimals and face indices are one-based, after a header giving the file name, the
// vertex count and the face count.
TEST_F(ObjFormat, WriterWritesTheHeaderAndThePlainBody) {
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1.5f, 0}};
  const std::vector<Triangle> t = {{0, 1, 2}};
  const std::string path = dir_.Path("out.obj");
  ASSERT_TRUE(WriteObj(nullptr, nullptr, path, 3, 1, p.data(), t.data()));
  EXPECT_TRUE(dialogs->boxes.empty()) << "no question without texture coordinates";
  EXPECT_EQ(ReadFile(path),
            "##########   Header   ##########\n#\n# OBJ Created by KvqScanner v1.9.0\n#\n"
            "# Object: out.obj\n#\n# Vertices 3\n# Faces 1\n#\n########## End Header ##########\n\n"
            "v 0.000000 0.000000 0.000000\nv 1.000000 0.000000 0.000000\n"
            "v 0.000000 1.500000 0.000000\n\nf 1 2 3\n");
}

// Given both normals and uvs, the writer asks one yes/no question. With No, only positions and
// faces are written. With Yes, normals come first, then uvs, then faces in a/b/c form, where each
// index is the vertex's own.
TEST_F(ObjFormat, NormalsAndUvsAreWrittenOnlyWhenTheUserWantsThem) {
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Vec3f> n = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  const std::vector<TexCoord> uv = {{0, 0}, {1, 0}, {0.25f, 1}};
  const std::vector<Triangle> t = {{0, 1, 2}};
  const std::string path = dir_.Path("uv.obj");
  dialogs->answers = {Answer::No};
  ASSERT_TRUE(WriteObj(n.data(), uv.data(), path, 3, 1, p.data(), t.data()));
  EXPECT_EQ(ReadFile(path).find("vt"), std::string::npos);
  dialogs->answers = {Answer::Yes};
  ASSERT_TRUE(WriteObj(n.data(), uv.data(), path, 3, 1, p.data(), t.data()));
  // Each call shows one box, so the second call's question is boxes[1].
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[1].title, "Warning");
  EXPECT_EQ(dialogs->boxes[1].text, "Do you want to export vertex normals and UV coordinates?");
  const std::string text = ReadFile(path);
  EXPECT_NE(text.find("\n\nvn 0.000000 0.000000 1.000000\n"), std::string::npos);
  EXPECT_NE(text.find("vt 0.250000 1.000000\n\nf 1/1/1 2/2/2 3/3/3\n"), std::string::npos) << text;
  // And it reads back with its texture coordinates.
  ASSERT_EQ(ImportObj(path), kObjRead);
  EXPECT_EQ(MeshRecord.TexCoords[2], (TexCoord{0.25f, 1}));
  EXPECT_EQ(MeshRecord.Triangles[0], Triangle(0, 1, 2));
}

// Printing six decimals rounds each coordinate by at most 5e-7, within the 6e-7 tolerance; the
// triangles must come back exactly.
TEST_F(ObjFormat, RoundTripKeepsTheMeshToSixDecimals) {
  const testing_support::MeshData ico = testing_support::Icosphere(3);
  const std::string path = dir_.Path("ico.obj");
  ASSERT_TRUE(WriteObj(nullptr, nullptr, path, int32_t(ico.positions.size()),
                       int32_t(ico.triangles.size()), ico.positions.data(), ico.triangles.data()));
  ASSERT_EQ(ImportObj(path), kObjRead);
  ASSERT_EQ(MeshRecord.VertexCount, int32_t(ico.positions.size()));
  EXPECT_EQ(ModelTriangles(), ico.triangles);
  for (size_t i = 0; i < ico.positions.size(); ++i)
    EXPECT_NEAR(MeshRecord.Positions[i].y, ico.positions[i].y, 6e-7);
}

// Zero triangles and null positions are refused. /dev/full can be opened, but every write to it
// fails, and that failure must come back as false.
TEST_F(ObjFormat, WriterRefusesWhatIsNoMeshAndReportsAFailedWrite) {
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Triangle> t = {{0, 1, 2}};
  EXPECT_FALSE(WriteObj(nullptr, nullptr, dir_.Path("a.obj"), 3, 0, p.data(), t.data()));
  EXPECT_FALSE(WriteObj(nullptr, nullptr, dir_.Path("a.obj"), 3, 1, nullptr, t.data()));
  EXPECT_FALSE(WriteObj(nullptr, nullptr, "/dev/full", 3, 1, p.data(), t.data()));
}

TEST_F(ObjFormat, CuttingToolFilesAreCheckedFaceByFace) {
  const std::string tool =
      "# tool\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvn 9 9 9\nvt 0 0\n"
      "f 1//1 2//2 3//3\nf 3 // 1  2//2 1 //3\n";
  const std::string path = Write(tool, "tool.obj");
  auto counts = CountToolObj(path);
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->VertexCount, 3);
  EXPECT_EQ(counts->FaceCount, 2);
  // LineCount covers every line: 1 comment, 3 v, 4 vn, 1 vt and 2 f make 11.
  EXPECT_EQ(counts->LineCount, 11);
  std::vector<Vec3f> positions(3), normals(3);
  std::vector<Triangle> triangles(2);
  ASSERT_TRUE(ReadToolObj(positions.data(), normals.data(), path, counts->LineCount,
                          triangles.data(), *counts));
  EXPECT_EQ(positions[1], Vec3f(1, 0, 0));
  EXPECT_EQ(normals[2], Vec3f(0, 0, 1)) << "the surplus fourth normal is dropped";
  // Spaces around // are accepted, so "3 // 1" still names vertex 3, which gives (2, 1, 0).
  EXPECT_EQ(triangles[1], Triangle(2, 1, 0));

  // A face that names vertex 5 before the fifth "v" line empties the counts.
  counts = CountToolObj(
      Write("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1//1 2//1 5//1\nv 1 1 1\nv 2 2 2\n", "bad.obj"));
  // The counts are still returned, only zeroed, so the optional is set.
  ASSERT_TRUE(counts);
  EXPECT_EQ(counts->VertexCount, 0);
  EXPECT_EQ(counts->FaceCount, 0);
  EXPECT_EQ(counts->LineCount, 0);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(CountToolObj(dir_.Path("missing.obj")));
  EXPECT_FALSE(ReadToolObj(positions.data(), normals.data(), dir_.Path("missing.obj"), 0,
                           triangles.data(), ToolObjCounts()));
  // Each reader prints its own missing-file message to standard error, and the two differ only by
  // the final period.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "File not found.\nFile not found\n");
}

}  // namespace
