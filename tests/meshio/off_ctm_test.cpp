// OFF and COFF, and OpenCTM through the library.
#include <gtest/gtest.h>
#include <openctm.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "meshio/ctm_io.h"
#include "meshio/off_io.h"
#include "meshio_test_util.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;
using platform::Answer;

// The eight corners of the unit cube, one per line, indices 0 to 7.
const std::string kCubeVertices = "0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n";
// Twelve triangles, each line eight characters long ("3 a b c" and a line feed), so whole
// triangles can be cut off the end by length.
const std::string kCubeTriangles =
    "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n3 1 2 6\n3 1 6 5\n3 2 3 7\n3 2 7 6\n"
    "3 3 0 4\n3 3 4 7\n";

// Write stores the bytes under the name in the test directory and returns the path that ImportOff
// is given.
class Formats : public MeshioTest {
 protected:
  std::string Write(const std::string& bytes, const std::string& name) {
    return WriteTestFile(bytes, name);
  }
};

TEST_F(Formats, OffCountsOnEitherLineAndTrianglesInReverseOrder) {
  // Counts on the keyword line or the next one, a lower-case keyword, and comments or blank lines
  // before the counts or the keyword all give the same cube.
  for (const std::string& header :
       {std::string("OFF\n8 12 0\n"), std::string("OFF 8 12 0\n"),
        std::string("off\n# a comment\n\n8 12 0\n"),
        // Comment lines before the keyword, as CGAL writes them.
        std::string("# written by a tool\n\n# another comment\nOFF\n8 12 0\n")}) {
    SCOPED_TRACE(header);
    ASSERT_TRUE(ImportOff(Write(header + kCubeVertices + kCubeTriangles, "cube.off")));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.VertexCount, 8);
    ASSERT_EQ(MeshRecord.TriangleCount, 12);
    EXPECT_EQ(MeshRecord.Triangles[0], Triangle(3, 4, 7)) << "the file's last triangle";
    EXPECT_EQ(MeshRecord.Triangles[11], Triangle(0, 2, 1));
    // A plain OFF file leaves the model without vertex colours.
    EXPECT_EQ(MeshRecord.Colors, nullptr);
  }
  // Integer vertices right after counts on the keyword line are vertices.
  ASSERT_TRUE(ImportOff(Write("OFF 3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "ints.off")));
  // Only two counts are given, so the reader must not take the 0 0 0 that follows as a third
  // count.
  EXPECT_EQ(MeshRecord.VertexCount, 3);
  EXPECT_EQ(MeshRecord.Positions[1], Vec3f(1, 0, 0));
}

TEST_F(Formats, OffPolygonsOfTwoLeaveDegenerateSlotsAndAnEarlyEndKeepsWhatTheFileHolds) {
  // 13 announced, one 2-polygon and 10 triangles given: 11 slots in reverse
  // file order, the 2-polygon's (0, 0, 0); nothing for the two missing.
  std::string ten = kCubeTriangles.substr(0, kCubeTriangles.size() - 16);
  // Cutting 16 characters drops the last two eight-character lines, (3 0 4) and (3 4 7), so the
  // last triangle read is (2 7 6).
  ASSERT_TRUE(ImportOff(Write("OFF\n8 13 0\n" + kCubeVertices + "2 0 1\n" + ten, "short.off")));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(MeshRecord.TriangleCount, 11);
  // The base count follows what was read, not what the header announced.
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 11);
  EXPECT_EQ(MeshRecord.Triangles[10], Triangle(0, 0, 0)) << "the 2-polygon";
  EXPECT_EQ(MeshRecord.Triangles[9], Triangle(0, 2, 1));
  EXPECT_EQ(MeshRecord.Triangles[0], Triangle(2, 7, 6)) << "the file's last triangle";
  // A file whose polygons all are missing has none to give.
  meshio_test::LoadCubeModel();
  // After the failed import, the whole model is compared with this snapshot.
  const auto before = Snapshot();
  dialogs->Clear();
  // Vertices only and no polygon line: refused with the OFF error box.
  EXPECT_FALSE(ImportOff(Write("OFF\n8 12 0\n" + kCubeVertices, "none.off")));
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Error|" + std::string(kOffFileErrorText)});
  EXPECT_TRUE(Snapshot() == before);
}

TEST_F(Formats, CoffColoursAreReadAndShown) {
  bool colours_uploaded = false;
  // Records whether any upload during the import included the colour buffer bit.
  Hooks().upload_buffers = [&](unsigned b) { colours_uploaded |= (b & kBufferColors) != 0; };
  // Colour channels are divided by 255, so 255 gives 1 and 127.5 gives 0.5; the face colour after
  // the indices is accepted.
  ASSERT_TRUE(
      ImportOff(Write("COFF\n3 1 0\n1 2 3 255 0 0 255\n0 0 0 0 127.5 255 255\n"
                      "1 1 1 51 51 51 255\n3 0 1 2 0.5 0.5 0.5 1\n",
                      "c.coff")));
  // The hook captures a local by reference, so it is removed before the test returns.
  Hooks().upload_buffers = nullptr;
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1, 0, 0, 1));
  EXPECT_EQ(MeshRecord.Colors[1], ColorRGBA(0, 0.5f, 1, 1));
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(1, 2, 3));
  // COFF colours are shown at once.
  EXPECT_EQ(ColorsShown, 1);
  EXPECT_TRUE(colours_uploaded);
}

TEST_F(Formats, BadOffFilesAreRefusedAndTheModelStays) {
  // Among the cases, 353535235 vertices cannot fit in the few bytes that follow, 3535352353 is
  // above the largest int32 (2147483647), and a quad is refused rather than split.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a quad", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n"},
      {"index -1", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 -1 1 2\n"},
      {"index V", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n"},
      {"short vertex list", "OFF\n4 1 0\n0 0 0\n1 0 0\n0 1 0\n"},
      {"vertex of two numbers", "OFF\n3 1 0\n0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"coordinate not finite", "OFF\n3 1 0\n0 0 nan\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"COFF without colours", "COFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"},
      {"triangle without its indices", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n"},
      {"no counts", "OFF\n0 0 0\n"},
      {"counts beyond the file", "OFF\n353535235 6 0\n0 0 0\n"},
      {"counts beyond int", "OFF\n3535352353 6 0\n0 0 0\n"},
      {"no polygon", "OFF\n3 0 0\n0 0 0\n1 0 0\n0 1 0\n"},
      {"empty", ""},
  };
  // Each case starts from the cube and must leave it untouched, with exactly one error box.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    // The reader prints its reasons on stderr; capturing keeps them out of the test output.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ImportOff(Write(c.bytes, "bad.off")));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + std::string(kOffFileErrorText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
}

TEST_F(Formats, OffReadersReportTheirCodeAndReason) {
  // Index 7 with three vertices is out of range.
  const std::string path = Write("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n", "seven.off");
  std::vector<Vec3f> p(3);
  std::vector<Triangle> t(1);
  testing::internal::CaptureStderr();
  // The braced pair gives the vertex and triangle counts that the caller's arrays hold.
  EXPECT_EQ(ReadOff(path, {3, 1}, p.data(), t.data()), kOffIndexError);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\n\nFile descriptor 2: Geomview file format error: vertex index out of range\n\n");
  testing::internal::CaptureStderr();
  // OffHasColors returns 0 for a file without the COFF keyword and prints a message.
  EXPECT_EQ(OffHasColors(path), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "OFF file doesn't have color information.\n");
  // Counts that differ from the caller's arrays are refused, not overrun.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadOff(path, {2, 1}, p.data(), t.data()), kOffHeaderError);
  testing::internal::GetCapturedStderr();
  // A path that cannot be opened gives its own code.
  EXPECT_EQ(ReadOff(dir_.Path("missing.off"), {3, 1}, p.data(), t.data()), kOffCannotOpen);
}

TEST_F(Formats, OffWriterAsksForColoursOnlyWhenThereAreSome) {
  testing_support::LoadModel(testing_support::UnitCube());
  const std::string path = dir_.Path("out.off");
  // Without colours no question is asked.
  ASSERT_TRUE(WriteOff(path));
  EXPECT_TRUE(dialogs->boxes.empty());
  // Coordinates are written with six decimals.
  EXPECT_EQ(ReadFile(path).rfind("OFF\n8 12 0\n0.000000 0.000000 0.000000\n", 0), 0u);
  ASSERT_TRUE(ImportOff(path));
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  // Written in model order, read in reverse.
  const auto cube = testing_support::UnitCube();
  EXPECT_EQ(MeshRecord.Triangles[0], cube.triangles[11]);

  MeshRecord.Colors = static_cast<ColorRGBA*>(std::calloc(8, sizeof(ColorRGBA)));
  for (int i = 0; i < 8; ++i) MeshRecord.Colors[i] = ColorRGBA(0.5f, 1.0f, 0.2f, 0.3f);
  // The first question, answered No, writes plain OFF; the second, answered Yes, writes COFF.
  dialogs->answers = {Answer::No, Answer::Yes};
  ASSERT_TRUE(WriteOff(path));
  EXPECT_EQ(ReadFile(path).rfind("OFF\n", 0), 0u);
  ASSERT_TRUE(WriteOff(path));
  EXPECT_EQ(dialogs->boxes.back().text, "Do you want to export colors?");
  // Colours go out as bytes: 0.5 × 255 = 127.5 is written as 127, 1.0 gives 255 and 0.2 gives 51.
  EXPECT_EQ(ReadFile(path).rfind("COFF\n8 12 0\n0.000000 0.000000 0.000000 127 255 51 255\n", 0),
            0u)
      << ReadFile(path).substr(0, 80);
  ASSERT_TRUE(ImportOff(path));
  // Read back, 127 becomes 127/255 and the alpha becomes 1.
  EXPECT_NEAR(MeshRecord.Colors[3].r, 127.0f / 255.0f, 1e-6);
  EXPECT_EQ(MeshRecord.Colors[3].a, 1.0f);

  // A device that refuses writes makes WriteOff fail, and so does having no model.
  EXPECT_FALSE(WriteOff("/dev/full"));
  ResetSystem(true);
  EXPECT_FALSE(WriteOff(path)) << "no model";
}

// A CTM file written by the library itself, with normals, a UV map, an
// attribute map and a comment.
std::string WriteCtmWithAttributes(const std::string& path, bool point_cloud,
                                   CTMenum method = CTM_METHOD_MG1) {
  // An export context compressed with the given method, with four vertices and either two
  // triangles with normals, a UV map, an attribute map and a comment, or a single (0, 0, 0)
  // triangle with nothing more. An empty string comes back when the library reports an error, and
  // callers assert against it.
  CTMcontext c = ctmNewContext(CTM_EXPORT);
  ctmCompressionMethod(c, method);
  const CTMfloat v[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  const CTMuint cube_indices[] = {0, 1, 2, 0, 1, 3};
  const CTMuint cloud_indices[] = {0, 0, 0};
  const CTMfloat n[] = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  const CTMfloat uv[] = {0, 0, 1, 0, 0, 1, 1, 1};
  const CTMfloat rgba[] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1};
  ctmDefineMesh(c, v, 4, point_cloud ? cloud_indices : cube_indices, point_cloud ? 1 : 2,
                point_cloud ? nullptr : n);
  if (!point_cloud) {
    ctmAddUVMap(c, uv, "uv", "texture.png");
    ctmAddAttribMap(c, rgba, "colour");
    ctmFileComment(c, "written by the library");
  }
  ctmSave(c, path.c_str());
  const bool ok = ctmGetError(c) == CTM_NONE;
  ctmFreeContext(c);
  return ok ? path : std::string();
}

// A triangle turned so that its smallest index comes first (the library
// may turn and reorder triangles, and MG2 reorders vertices too).
Triangle Canonical(Triangle t) {
  while (t[0] > t[1] || t[0] > t[2]) t = Triangle(t[1], t[2], t[0]);
  // Each turn keeps the winding and at most two are needed: (2, 0, 1) becomes (0, 1, 2), while (0,
  // 2, 1) stays as it is.
  return t;
}

TEST_F(Formats, CtmLosslessRoundTripIsBitIdenticalAndMg2IsWithinItsPrecision) {
  const auto ico = testing_support::Icosphere(3);
  // Expected triangles are canonical and sorted, so the comparison ignores any reordering by the
  // library.
  std::vector<Triangle> expected;
  for (const Triangle& t : ico.triangles) expected.push_back(Canonical(t));
  auto less = [](const Triangle& a, const Triangle& b) {
    return std::lexicographical_compare(a.v, a.v + 3, b.v, b.v + 3);
  };
  std::sort(expected.begin(), expected.end(), less);
  // Yes picks lossless MG1; No picks MG2 with a precision of 0.0001.
  for (const Answer lossless : {Answer::Yes, Answer::No}) {
    SCOPED_TRACE(lossless == Answer::Yes ? "MG1" : "MG2");
    testing_support::LoadModel(ico);
    dialogs->answers = {lossless};
    const std::string path = dir_.Path("m.ctm");
    ASSERT_TRUE(WriteCtm(path));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].text,
              "Do you want to export lossless format? In case of NO, the absolute precision will "
              "be 0.0001");
    dialogs->Clear();
    ResetSystem(true);
    ASSERT_TRUE(ImportCtm(path));
    ASSERT_EQ(MeshRecord.VertexCount, int32_t(ico.positions.size()));
    // Each vertex read is an exported one: the same (MG1) or within the
    // precision (MG2).
    std::vector<int32_t> original(size_t(MeshRecord.VertexCount), -1);
    for (int32_t i = 0; i < MeshRecord.VertexCount; ++i) {
      const Vec3f& p = MeshRecord.Positions[i];
      for (size_t k = 0; k < ico.positions.size(); ++k) {
        const Vec3f& q = ico.positions[k];
        const float tolerance = lossless == Answer::Yes ? 0.0f : 1e-4f;
        if (std::fabs(p.x - q.x) <= tolerance && std::fabs(p.y - q.y) <= tolerance &&
            std::fabs(p.z - q.z) <= tolerance)
          original[size_t(i)] = int32_t(k);
      }
      ASSERT_GE(original[size_t(i)], 0) << "vertex " << i;
    }
    std::vector<Triangle> read;
    // Triangles are renumbered to exported indices, then made canonical and sorted like the
    // expected list.
    for (const Triangle& t : ModelTriangles())
      read.push_back(Canonical(
          Triangle(original[size_t(t[0])], original[size_t(t[1])], original[size_t(t[2])])));
    std::sort(read.begin(), read.end(), less);
    EXPECT_EQ(read, expected);
  }
  // Writes fail on a full device and when no model is loaded.
  EXPECT_FALSE(WriteCtm("/dev/full"));
  ResetSystem(true);
  EXPECT_FALSE(WriteCtm(dir_.Path("none.ctm")));
}

TEST_F(Formats, CtmAttributesAreNotReadAndPointCloudsAreRefused) {
  // For each compression method, the UV and attribute maps are not taken into the model, and the
  // face normals are computed rather than read.
  for (const CTMenum method : {CTM_METHOD_RAW, CTM_METHOD_MG1, CTM_METHOD_MG2}) {
    SCOPED_TRACE(method);
    const std::string path = WriteCtmWithAttributes(dir_.Path("maps.ctm"), false, method);
    ASSERT_FALSE(path.empty());
    ASSERT_TRUE(ImportCtm(path));
    EXPECT_EQ(MeshRecord.VertexCount, 4);
    EXPECT_EQ(MeshRecord.TriangleCount, 2);
    EXPECT_EQ(MeshRecord.TexCoords, nullptr);
    EXPECT_NE(MeshRecord.FaceNormals[0], Vec3f()) << "computed anew";
  }
  // Default MG1; some of the bad files below are cut or patched copies of it.
  const std::string with_maps = WriteCtmWithAttributes(dir_.Path("maps.ctm"), false);

  const std::string cloud = WriteCtmWithAttributes(dir_.Path("cloud.ctm"), true);
  ASSERT_FALSE(cloud.empty());
  std::string truncated = ReadFile(with_maps);
  // Half the file cannot hold the data its header announces.
  truncated.resize(truncated.size() / 2);
  std::string huge = ReadFile(with_maps);
  huge[12] = '\xff';  // vertex count 0x7fffffff-ish
  huge[15] = '\x7f';
  // A point cloud, a cut file, a patched count, a bare magic word, plain text and a missing path
  // are all refused with the CTM error box, and the cube stays intact.
  for (const std::string& path :
       {cloud, Write(truncated, "cut.ctm"), Write(huge, "huge.ctm"), Write("OCTM", "head.ctm"),
        Write("not a ctm file at all, just text", "text.ctm"), dir_.Path("missing.ctm")}) {
    SCOPED_TRACE(path);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(ImportCtm(path));
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|" + std::string(kCtmFileErrorText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
}

}  // namespace
