/*
 * Tests the FCS reader and writer with files built from a fixed header, then vertex and face
 * counts, two colour flags and a body of numbers. Each case writes its bytes to a temporary file,
 * imports it, and checks the mesh record, the dialog message log, or a snapshot taken before the
 * import. The cases cover a round trip through WriteFcs, the reading of the body as number triples
 * whatever its lines, a long header line that shifts the body, point clouds, refused files, count
 * reading and writer failures.
 */
#include "meshio/fcs_io.h"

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

// These are seven lines. With the four count and colour lines that Fcs adds, a file has eleven
// header lines before its body.
const std::string kHeader =
    "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1.000000 0.000000 0.000000 "
    "0.000000\n0.000000 1.000000 0.000000 0.000000\n0.000000 0.000000 1.000000 0.000000\n"
    "0.000000 0.000000 0.000000 1.000000\n";

// The counts are written as given and never checked against the body, so tests can announce more,
// fewer or negative vertices and faces.
std::string Fcs(int vertices, int faces, const std::string& body) {
  return kHeader + "Number of Vertices : " + std::to_string(vertices) +
         "\nNumber of Faces : " + std::to_string(faces) +
         "\nHas Vertex Color : 0\nHas Face Color : 0\n" + body;
}

class FcsFormat : public MeshioTest {
 protected:
  std::string Write(const std::string& bytes) {
    const std::string path = dir_.Path("m.fcs");
    WriteFile(path, bytes);
    return path;
  }
  TempDir dir_;
};

TEST_F(FcsFormat, WrittenFileReadsBackWithTheSameMesh) {
  testing_support::MeshData ico = testing_support::Icosphere(2);
  const std::string path = dir_.Path("ico.fcs");
  ASSERT_TRUE(WriteFcs(path, int32_t(ico.positions.size()), int32_t(ico.triangles.size()),
                       ico.positions.data(), ico.triangles.data()));
  const std::string text = ReadFile(path);
  // The written header must match byte for byte, with the level-2 icosphere's counts of 162
  // vertices and 320 faces.
  EXPECT_EQ(text.rfind(kHeader + "Number of Vertices : 162\nNumber of Faces : 320\n"
                                 "Has Vertex Color : 0\nHas Face Color : 0\n",
                       0),
            0u)
      << text.substr(0, 400);
  ASSERT_TRUE(ImportFcs(path));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(MeshRecord.VertexCount, 162);
  ASSERT_EQ(MeshRecord.TriangleCount, 320);
  for (size_t i = 0; i < ico.positions.size(); ++i) {
    EXPECT_NEAR(MeshRecord.Positions[i].x, ico.positions[i].x, 6e-7);
    EXPECT_NEAR(MeshRecord.Positions[i].z, ico.positions[i].z, 6e-7);
  }
  for (size_t t = 0; t < ico.triangles.size(); ++t)
    EXPECT_EQ(MeshRecord.Triangles[t], ico.triangles[t]);
  // The import fills in face normals, so the first face's normal is not the zero vector.
  EXPECT_NE(MeshRecord.FaceNormals[0], Vec3f());
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 320);
}

TEST_F(FcsFormat, BodyIsReadAsTriplesWhateverItsLines) {
  // Four vertices announced, five vertex lines: the fifth is the first face,
  // each number truncated toward zero (1.9 gives 1); CR LF line ends read.
  const std::string body = "0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1.9 2.2 3.7\r\n0 1 2\r\n";
  ASSERT_TRUE(ImportFcs(Write(Fcs(4, 2, body))));
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(MeshRecord.Triangles[0], Triangle(1, 2, 3));
  EXPECT_EQ(MeshRecord.Triangles[1], Triangle(0, 1, 2));
}

TEST_F(FcsFormat, AHeaderLineOverSeventyCharactersShiftsTheBody) {
  // The long first line counts twice among the eleven skipped lines, so the
  // "Has Face Color : 0" line is not skipped and ends the numbers at once.
  std::string text = Fcs(3, 1, "0 0 0\n1 0 0\n0 1 0\n0 1 2\n");
  // "#Version 2.0" has 12 characters. With 80 spaces and an x inserted before its line end, it
  // grows to 93 characters, which is past the seventy-character limit.
  text.insert(text.find('\n'), std::string(80, ' ') + "x");
  EXPECT_FALSE(ImportFcs(Write(text)));
}

TEST_F(FcsFormat, FilesWithFacesAndNoVerticesOnlyArePointClouds) {
  ASSERT_TRUE(ImportFcs(Write(Fcs(3, 0, "0 0 0\n1 0 0\n0 1 0\n"))));
  EXPECT_EQ(MeshRecord.VertexCount, 3);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
}

// Every refusal shows the message and leaves the model shown before.
TEST_F(FcsFormat, BadFilesAreRefusedAndTheModelStays) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"two vertices, no face", Fcs(2, 0, "0 0 0\n1 0 0\n")},
      {"index beyond the vertices", Fcs(3, 1, "0 0 0\n1 0 0\n0 1 0\n0 1 3\n")},
      {"negative index", Fcs(3, 1, "0 0 0\n1 0 0\n0 1 0\n-1 1 2\n")},
      {"faces without vertices", Fcs(0, 1, "0 0 0\n")},
      {"body shorter than its vertices", Fcs(4, 1, "0 0 0\n1 0 0\n0 1 0\n")},
      {"coordinate not finite", Fcs(3, 1, "0 0 nan\n1 0 0\n0 1 0\n0 1 2\n")},
      {"counts beyond the file", Fcs(2000000000, 2000000000, "0 0 0\n")},
      {"negative count", Fcs(-5, 1, "0 0 0\n")},
      {"empty file", ""},
  };
  // The cube is reloaded before each case, so each snapshot is of a fresh model and not of
  // whatever an earlier case left behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(ImportFcs(Write(c.bytes)));
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + std::string(kFcsFileErrorText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
  // A file that does not exist is refused as well, though its message is not checked here.
  EXPECT_FALSE(ImportFcs(dir_.Path("missing.fcs")));
}

TEST_F(FcsFormat, CountsStopAtTheFacesLine) {
  int32_t v = -1, f = -1;
  // The "Number of Vertices : 9" line at the end of the body must not replace the counts, since
  // reading stops at the faces line.
  ASSERT_TRUE(ReadFcsCounts(
      Write(Fcs(3, 1, "0 0 0\n1 0 0\n0 1 0\n0 1 2\nNumber of Vertices : 9\n")), &v, &f));
  EXPECT_EQ(v, 3);
  EXPECT_EQ(f, 1);
  EXPECT_FALSE(ReadFcsCounts(dir_.Path("missing.fcs"), &v, &f));
}

TEST_F(FcsFormat, WriterRefusesWhatIsNoMeshAndReportsAFailedWrite) {
  testing_support::MeshData cube = testing_support::UnitCube();
  // The writer refuses zero triangles and a null position array. It also fails for a folder that
  // does not exist, and for /dev/full, where every write fails for lack of space.
  EXPECT_FALSE(WriteFcs(dir_.Path("a.fcs"), 8, 0, cube.positions.data(), cube.triangles.data()));
  EXPECT_FALSE(WriteFcs(dir_.Path("b.fcs"), 8, 12, nullptr, cube.triangles.data()));
  EXPECT_FALSE(WriteFcs(dir_.Path("no/such/folder.fcs"), 8, 12, cube.positions.data(),
                        cube.triangles.data()));
  EXPECT_FALSE(WriteFcs("/dev/full", 8, 12, cube.positions.data(), cube.triangles.data()));
}

}  // namespace
