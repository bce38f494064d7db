/*
 * Tests the PLY reader and writer through the header scan ReadPlyHeader, the counting pass
 * CountPlyTriangles, the read pass ReadPlyMesh, the whole import ImportPly and the writer
 * WritePly. PlyFile builds PLY text or bytes in memory in any of the three formats, and the Ply
 * fixture writes them to the test's temporary directory. Import tests check the resulting
 * MeshRecord and the dialog log. Refusal tests load the cube model first, take a Snapshot, and
 * compare it afterwards to show that the previous model survived.
 */
#include "meshio/ply_mesh.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "meshio_test_util.h"

namespace {

using meshio_test::Bytes;
using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;
using platform::Answer;
using Faces = std::vector<std::vector<int32_t>>;
using Rgb = std::array<int, 3>;

// A PLY file with float x, y, z, optional uchar colours and a face list.
std::string PlyFile(const std::string& format, const std::vector<Vec3f>& v, const Faces& faces,
                    const std::vector<Rgb>* colors = nullptr,
                    const std::string& list = "property list uchar int vertex_indices") {
  // x, y and z are declared float, so a binary vertex record takes 12 bytes, or 15 bytes with the
  // three uchar colours.
  std::string s = "ply\nformat " + format + " 1.0\nelement vertex " + std::to_string(v.size()) +
                  "\nproperty float x\nproperty float y\nproperty float z\n";
  // The colour properties follow the coordinates, in the same order as the values appended per
  // vertex below.
  if (colors) s += "property uchar red\nproperty uchar green\nproperty uchar blue\n";
  // The list parameter lets a test put a malformed face property in the header. The default
  // declares a uchar count and int indices, matching the Bytes<uint8_t> and Bytes<int32_t> used
  // for binary faces below.
  s += "element face " + std::to_string(faces.size()) + "\n" + list + "\nend_header\n";
  // Any format other than "ascii" is written as binary. It is big-endian only when named
  // "binary_big_endian", so "binary_little_endian" gives big false.
  const bool ascii = format == "ascii";
  const bool big = format == "binary_big_endian";
  for (size_t i = 0; i < v.size(); ++i) {
    if (ascii) {
      // std::to_string prints six decimals, so 0.5 becomes "0.500000". The nan case below searches
      // for this exact text.
      s += std::to_string(v[i].x) + " " + std::to_string(v[i].y) + " " + std::to_string(v[i].z);
      if (colors)
        for (int c : (*colors)[i]) s += " " + std::to_string(c);
      s += "\n";
    } else {
      // Each coordinate goes through Bytes with the format's byte-order flag; the colours are
      // single bytes, so they need no order.
      s += Bytes(v[i].x, big) + Bytes(v[i].y, big) + Bytes(v[i].z, big);
      if (colors)
        for (int c : (*colors)[i]) s += Bytes<uint8_t>(uint8_t(c));
    }
  }
  for (const auto& f : faces) {
    if (ascii) {
      // An ASCII face line starts with its corner count, so {0, 1, 2} becomes "3 0 1 2".
      s += std::to_string(f.size());
      for (int32_t i : f) s += " " + std::to_string(i);
      s += "\n";
    } else {
      // The corner count is written as one byte, matching the uchar count the default list
      // property declares.
      s += Bytes<uint8_t>(uint8_t(f.size()));
      for (int32_t i : f) s += Bytes<int32_t>(i, big);
    }
  }
  return s;
}

// The four corners of the unit square at z = 0 plus a fifth point at (0.5, 2, 0). This makes
// BoundsMax (1, 2, 0), and the triangle (0, 1, 2) faces +z.
const std::vector<Vec3f> kSquare = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0), Vec3f(0, 1, 0),
                                    Vec3f(0.5f, 2, 0)};

class Ply : public MeshioTest {
 protected:
  // Cases call this with the default name, so each writes its bytes to the same path.
  std::string Write(const std::string& bytes, const std::string& name = "m.ply") {
    return WriteTestFile(bytes, name);
  }
};

TEST_F(Ply, HeaderScan) {
  // Starting at -1 shows whether a successful scan writes every output. The cases expect 0 where
  // nothing is found.
  int32_t nv = -1, nf = -1;
  int flag = -1;
  EXPECT_FALSE(ReadPlyHeader(dir_.Path("missing.ply"), &nv, &nf, &flag));
  // Only a uchar colour property sets flag, and a float one does not. The scan stops at the face
  // line, so a vertex element after it goes uncounted. CR LF line ends are accepted. Text that is
  // not PLY still returns true, with zeros.
  const struct {
    const char* what;
    std::string text;
    int32_t vertices, faces, flag;
  } kCases[] = {
      {"plain", "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nelement face 6\n", 8, 6,
       0},
      {"uchar green", "ply\r\nelement vertex 3\r\nproperty uchar green\r\nelement face 1\r\n", 3, 1, 1},
      {"float colours do not count", "ply\nelement vertex 3\nproperty float red\nelement face 1\n", 3,
       1, 0},
      {"the face line ends the scan",
       "ply\nelement face 4\nelement vertex 9\nproperty uchar red\n", 0, 4, 0},
      {"nothing found", "not a ply file\n", 0, 0, 0},
  };
  for (const auto& c : kCases) {
    ASSERT_TRUE(ReadPlyHeader(Write(c.text), &nv, &nf, &flag)) << c.what;
    EXPECT_EQ(nv, c.vertices) << c.what;
    EXPECT_EQ(nf, c.faces) << c.what;
    EXPECT_EQ(flag, c.flag) << c.what;
  }
}

TEST_F(Ply, CountPass) {
  // Corner counts are 3, 4, 5, 2 and 1. The fans give 1 + 2 + 3 = 6 triangles, and the last two
  // faces give none.
  const Faces faces = {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {2}};
  int32_t nv = 0, nt = 0;
  int flag = 0;
  ASSERT_TRUE(CountPlyTriangles(Write(PlyFile("binary_little_endian", kSquare, faces)), &nv, &nt,
                                &flag));
  EXPECT_EQ(nv, 5);
  EXPECT_EQ(nt, 6);
  EXPECT_EQ(flag, 0);
  // The colour here is a double blue property, yet the count pass sets flag to 1, unlike the
  // header scan's float red case.
  ASSERT_TRUE(CountPlyTriangles(
      Write("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
            "property float z\nproperty double blue\nelement face 0\n"
            "property list uchar int vertex_index\nend_header\n1 2 3 0.5\n"),
      &nv, &nt, &flag));
  EXPECT_EQ(flag, 1);
  // An empty file, a missing file and a vertex without z are each refused.
  EXPECT_FALSE(CountPlyTriangles(Write(""), &nv, &nt, &flag));
  EXPECT_FALSE(CountPlyTriangles(dir_.Path("missing.ply"), &nv, &nt, &flag));
  EXPECT_FALSE(CountPlyTriangles(
      Write("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\n"
            "end_header\n1 2\n"),
      &nv, &nt, &flag));
}

// Polygons become the fan of their first corner (quads split along that
// diagonal); faces of one or two corners are dropped; the same in every
// format.
TEST_F(Ply, ImportInEveryFormat) {
  // One triangle, a quad (2), a pentagon (3), two dropped faces and one more triangle give 7
  // triangles, which is also BaseTriangleCount.
  const Faces faces = {{0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3, 4}, {0, 1}, {4}, {2, 3, 4}};
  // Channels 0 to 255 come back divided by 255 with alpha 1, so vertex 3 reads (128/255, 64/255,
  // 32/255, 1).
  const std::vector<Rgb> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 32}, {0, 0, 0}};
  for (const char* format : {"ascii", "binary_little_endian", "binary_big_endian"}) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(ImportPly(Write(PlyFile(format, kSquare, faces, &colors))));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.VertexCount, 5);
    // Fans from the first corner: the quad {0,1,2,3} gives (0,1,2) and (0,2,3), and the pentagon
    // adds (0,3,4).
    EXPECT_EQ(ModelTriangles(),
              (std::vector<Triangle>{Triangle(0, 1, 2), Triangle(0, 1, 2), Triangle(0, 2, 3),
                                     Triangle(0, 1, 2), Triangle(0, 2, 3), Triangle(0, 3, 4),
                                     Triangle(2, 3, 4)}));
    EXPECT_EQ(MeshRecord.Positions[4], Vec3f(0.5f, 2, 0));
    ASSERT_NE(MeshRecord.Colors, nullptr);
    EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1.0f));
    EXPECT_EQ(ColorsShown, 1);
    EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(1, 2, 0));
    // The edges of triangle (0,1,2) are (1,0,0) and (1,1,0). Their cross product is (0,0,1).
    EXPECT_EQ(MeshRecord.FaceNormals[0], Vec3f(0, 0, 1));
    EXPECT_EQ(MeshRecord.BaseTriangleCount, 7);
  }
}

TEST_F(Ply, ColourPropertiesOfOtherTypes) {
  const std::string head =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
      "property float z\n";
  const std::string tail = "element face 1\nproperty list uchar int vertex_index\nend_header\n";
  {
    // Float channels are divided by 255 like uchar ones, so red 1 becomes 1/255 and green 0.5
    // becomes 0.5/255.
    SCOPED_TRACE("float colours from 0 to 1 come out almost black");
    ASSERT_TRUE(ImportPly(Write(head + "property float red\nproperty float green\n"
                                       "property float blue\n" + tail +
                                "0 0 0 1 0.5 0\n1 0 0 0 0 1\n0 1 0 1 1 1\n3 0 1 2\n")));
    ASSERT_NE(MeshRecord.Colors, nullptr);
    EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1 / 255.0f, 0.5f / 255.0f, 0, 1));
  }
  {
    // With only red declared, green and blue are each filled with 1/255, while red still scales,
    // e.g. 10 gives 10/255.
    SCOPED_TRACE("red alone: green and blue 1/255");
    ASSERT_TRUE(ImportPly(Write(head + "property uchar red\n" + tail +
                                "0 0 0 255\n1 0 0 0\n0 1 0 10\n3 0 1 2\n")));
    ASSERT_NE(MeshRecord.Colors, nullptr);
    EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1.0f, 1 / 255.0f, 1 / 255.0f, 1));
    EXPECT_EQ(MeshRecord.Colors[2], ColorRGBA(10 / 255.0f, 1 / 255.0f, 1 / 255.0f, 1));
  }
  {
    SCOPED_TRACE("no colours");
    // With no colour property, the import leaves Colors null.
    ASSERT_TRUE(ImportPly(Write(PlyFile("ascii", kSquare, {{0, 1, 2}}))));
    EXPECT_EQ(MeshRecord.Colors, nullptr);
  }
}

TEST_F(Ply, CrLfHeaders) {
  std::string ascii = PlyFile("ascii", kSquare, {{0, 1, 2}});
  std::string binary = PlyFile("binary_little_endian", kSquare, {{0, 1, 2}});
  // CR LF in the header only (the binary data stays as it is).
  auto crlf = [](const std::string& s) {
    // 11 is the length of "end_header\n", so end falls just past that newline and the newline
    // itself still receives its CR.
    const size_t end = s.find("end_header\n") + 11;
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n' && i < end) out += '\r';
      out += s[i];
    }
    return out;
  };
  // An ASCII file with CR LF line ends everywhere reads as usual.
  std::string ascii_crlf;
  for (char c : ascii) {
    if (c == '\n') ascii_crlf += '\r';
    ascii_crlf += c;
  }
  // A single triangle face, read from a file with CR on every line, still gives TriangleCount 1.
  ASSERT_TRUE(ImportPly(Write(ascii_crlf)));
  EXPECT_EQ(MeshRecord.TriangleCount, 1);
  // A binary file is read again in binary mode, where its first word is
  // "ply\r": refused.
  meshio_test::LoadCubeModel();
  // The cube's snapshot is taken before the refused import, so the comparison below shows it was
  // kept.
  const auto before = Snapshot();
  EXPECT_FALSE(ImportPly(Write(crlf(binary))));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|File data doesn't match or incompatible."});
  EXPECT_TRUE(Snapshot() == before);
}

// Every refusal shows the message and leaves the previous model as it was.
TEST_F(Ply, RefusedFilesKeepThePreviousModel) {
  // The face {0, 1, 1} stays within both vertices, but the file is refused all the same.
  const std::vector<Vec3f> two = {Vec3f(0, 0, 0), Vec3f(1, 0, 0)};
  std::string nan_vertex = PlyFile("ascii", kSquare, {{0, 1, 2}});
  // The first "1.000000 1.000000" is vertex 2's x and y. Replacing its first 8 characters makes x
  // read "nan".
  nan_vertex.replace(nan_vertex.find("1.000000 1.000000"), 8, "nan");
  std::string truncated = PlyFile("binary_little_endian", kSquare, {{0, 1, 2}, {1, 2, 3}});
  // Removing 3 bytes leaves the second face's last int32 index with only one byte.
  truncated.resize(truncated.size() - 3);
  std::string word = PlyFile("ascii", kSquare, {{0, 1, 2}});
  // "\n3 0 1 2" is 8 characters, so one index becomes the word x.
  word.replace(word.find("\n3 0 1 2"), 8, "\n3 0 x 2");
  std::string face_count = PlyFile("binary_little_endian", kSquare, {{0, 1, 2}});
  // "element face 1" is 14 characters; the header now announces 9999999 faces while the data holds
  // one.
  face_count.replace(face_count.find("element face 1"), 14, "element face 9999999");
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"two vertices", PlyFile("ascii", two, {{0, 1, 1}})},
      {"index beyond the vertices", PlyFile("binary_little_endian", kSquare, {{0, 1, 5}})},
      {"negative index", PlyFile("ascii", kSquare, {{0, -1, 2}})},
      {"coordinate that is not finite", nan_vertex},
      {"truncated", truncated},
      {"word that is no number", word},
      {"face count beyond the file", face_count},
      {"no x", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float y\nproperty float z\n"
               "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
               "0 0\n1 0\n0 1\n3 0 1 2\n"},
      {"x as a list", "ply\nformat ascii 1.0\nelement vertex 3\nproperty list uchar float x\n"
                      "property float y\nproperty float z\nelement face 1\n"
                      "property list uchar int vertex_indices\nend_header\n"
                      "1 0 0 0\n1 1 0 0\n1 0 1 0\n3 0 1 2\n"},
      {"face list as a scalar",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty int vertex_indices\nend_header\n"
       "0 0 0\n1 0 0\n0 1 0\n7\n"},
      {"empty file", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Each case reloads the cube and clears the dialogs, so MessageLog holds only this case's box
    // and Snapshot compares against an unchanged model.
    meshio_test::LoadCubeModel();
    const auto before = Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(ImportPly(Write(c.bytes)));
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|File data doesn't match or incompatible."});
    EXPECT_TRUE(Snapshot() == before);
  }
  dialogs->Clear();
  // A file that cannot be opened gets the same single message.
  EXPECT_FALSE(ImportPly(dir_.Path("missing.ply")));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|File data doesn't match or incompatible."});
}

// Vertices without triangles (no face element, no face, or only faces of one
// or two corners) are a point cloud, with the file's colours.
TEST_F(Ply, VerticesWithoutTrianglesArePointClouds) {
  const std::vector<Rgb> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 32}, {0, 0, 0}};
  const struct {
    const char* what;
    std::string bytes;
  } kCases[] = {
      {"no face element", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\n"
                          "property float y\nproperty float z\nend_header\n0 0 0\n1 0 0\n0 1 2\n"},
      // The header scan meets a face count where the library sees no face
      // element: nothing may be sized by it.
      {"face count only in the data",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nend_header\n0 0 0\n1 0 0\n0 1 2\nelement face 2000000000\n"},
      {"no face", PlyFile("binary_little_endian", kSquare, {}, &colors)},
      {"only faces of one or two corners", PlyFile("ascii", kSquare, {{0, 1}, {3}}, &colors)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    meshio_test::LoadCubeModel();
    dialogs->Clear();
    ASSERT_TRUE(ImportPly(Write(c.bytes)));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
    EXPECT_EQ(MeshRecord.BaseVertexCount, MeshRecord.VertexCount);
    // The two three-vertex cases check that the point (0, 1, 2) sets the bounds to (1, 1, 2). The
    // five-vertex cases check that the file's colours were kept.
    if (MeshRecord.VertexCount == 3) {
      EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(1, 1, 2));
      continue;
    }
    EXPECT_EQ(MeshRecord.VertexCount, 5);
    ASSERT_NE(MeshRecord.Colors, nullptr);
    EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(128 / 255.0f, 64 / 255.0f, 32 / 255.0f, 1.0f));
  }
}

// Below 1,500,000 faces the count pass sizes the triangle array; from there on
// the header's face count does, and polygons make it grow instead of
// overrunning.
TEST_F(Ply, CountPassThreshold) {
  // Five vertices in little-endian binary. A triangle record takes 1 + 3 * 4 = 13 bytes, a quad 17
  // and a pentagon 21, so the reserve below uses 21 as an upper bound per face.
  auto many_faces = [&](int32_t faces, int32_t quads, int32_t pentagons) {
    std::string s =
        "ply\nformat binary_little_endian 1.0\nelement vertex 5\nproperty float x\n"
        "property float y\nproperty float z\nelement face " +
        std::to_string(faces) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const Vec3f& v : kSquare) s += Bytes(v.x) + Bytes(v.y) + Bytes(v.z);
    const std::string tri = Bytes<uint8_t>(3) + Bytes<int32_t>(0) + Bytes<int32_t>(1) +
                            Bytes<int32_t>(2);
    const std::string quad = Bytes<uint8_t>(4) + Bytes<int32_t>(0) + Bytes<int32_t>(1) +
                             Bytes<int32_t>(2) + Bytes<int32_t>(3);
    std::string pent = Bytes<uint8_t>(5);
    for (int32_t i = 0; i < 5; ++i) pent += Bytes<int32_t>(i);
    s.reserve(s.size() + size_t(faces) * 21);
    for (int32_t f = 0; f < faces; ++f)
      s += f < quads ? quad : f < quads + pentagons ? pent : tri;
    return s;
  };
  // Worked counts: 1499998 triangles + 2 for one quad = 1500000; 1499997 + 3 * 2 = 1500003;
  // 1499998 + 2 * 3 = 1500004.
  const struct {
    int32_t faces, quads, pentagons, triangles;
  } kCases[] = {
      {1499999, 1, 0, 1500000},  // count pass
      {1500000, 0, 0, 1500000},  // header count
      {1500000, 3, 0, 1500003},  // header count, grown for the quads
      {1500000, 0, 2, 1500004},  // header count, grown for the pentagons' fans
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.faces);
    ASSERT_TRUE(ImportPly(Write(many_faces(c.faces, c.quads, c.pentagons))));
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
    // The last face is always a plain triangle (0, 1, 2). Triangles[1] is the second half of the
    // first quad's fan.
    EXPECT_EQ(MeshRecord.Triangles[c.triangles - 1], Triangle(0, 1, 2));
    if (c.quads) {
      EXPECT_EQ(MeshRecord.Triangles[1], Triangle(0, 2, 3));
    }
  }
}

// The read pass on its own: caller arrays, grown for quads beyond the caller's
// triangle count, never written past.
TEST_F(Ply, ReadPassIntoCallerArrays) {
  // A quad, a triangle and a quad give 2 + 1 + 2 = 5 triangles, more than the capacity of 3 passed
  // in.
  const std::string path =
      Write(PlyFile("binary_big_endian", kSquare, {{0, 1, 2, 3}, {1, 2, 3}, {2, 3, 4, 0}}));
  std::vector<Vec3f> positions(5);
  std::vector<ColorRGBA> colors(5);
  int32_t capacity = 3, count = 0;
  Triangle* triangles = ModelAllocateZeroed<Triangle>(capacity);
  ASSERT_TRUE(ReadPlyMesh(path, positions.data(), colors.data(), 0, triangles, 5, &capacity,
                          &count));
  EXPECT_EQ(count, 5);
  EXPECT_GE(capacity, 5);
  // The last quad {2, 3, 4, 0} fans into (2, 3, 4) and (2, 4, 0).
  EXPECT_EQ(triangles[4], Triangle(2, 4, 0));
  EXPECT_EQ(positions[4], Vec3f(0.5f, 2, 0));
  ModelFree(triangles);

  triangles = ModelAllocateZeroed<Triangle>(8);
  capacity = 8;
  // The same file is refused once the 5 becomes 4 and no colour array is passed.
  EXPECT_FALSE(ReadPlyMesh(path, positions.data(), nullptr, 0, triangles, 4, &capacity, &count));
  ModelFree(triangles);
}

TEST_F(Ply, ExportAndImportColours) {
  const std::vector<Rgb> colors = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {128, 64, 32}, {1, 2, 3}};
  ASSERT_TRUE(ImportPly(Write(PlyFile("ascii", kSquare, {{0, 1, 2}, {2, 3, 4}}, &colors))));
  const auto loaded = Snapshot();
  const std::string out = dir_.Path("out.ply");
  // Yes answers the question whether to export colours, so the uchar channels appear in the header
  // and on each vertex line.
  dialogs->answers.push_back(Answer::Yes);
  ASSERT_TRUE(WritePly(out, 0, MeshRecord.VertexCount, MeshRecord.TriangleCount,
                       MeshRecord.Positions, MeshRecord.Colors, MeshRecord.Triangles));
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].title, "Warning");
  EXPECT_EQ(dialogs->boxes[0].text, "Do you want to export colors also?");
  EXPECT_EQ(ReadFile(out),
            "ply\nformat ascii 1.0\ncomment Exported by KvqScanner v1.9.0\nelement vertex 5\n"
            "property float x\nproperty float y\nproperty float z\nproperty uchar red\n"
            "property uchar green\nproperty uchar blue\nelement face 2\n"
            "property list uchar int vertex_indices\nend_header\n"
            "0.000000 0.000000 0.000000 255 0 0\n1.000000 0.000000 0.000000 0 255 0\n"
            "1.000000 1.000000 0.000000 0 0 255\n0.000000 1.000000 0.000000 128 64 32\n"
            "0.500000 2.000000 0.000000 1 2 3\n3 0 1 2\n3 2 3 4\n");
  // Reading the export back gives a snapshot equal to the first import, a full round trip of
  // positions, colours and triangles.
  ASSERT_TRUE(ImportPly(out));
  EXPECT_TRUE(Snapshot() == loaded);

  // Without colours (No), and forced without a question.
  dialogs->answers.push_back(Answer::No);
  ASSERT_TRUE(WritePly(out, 0, MeshRecord.VertexCount, MeshRecord.TriangleCount,
                       MeshRecord.Positions, MeshRecord.Colors, MeshRecord.Triangles));
  EXPECT_EQ(ReadFile(out).find("red"), std::string::npos);
  dialogs->Clear();
  // Passing 1 as the second argument writes the colours without asking, so no box appears.
  ASSERT_TRUE(WritePly(out, 1, MeshRecord.VertexCount, MeshRecord.TriangleCount,
                       MeshRecord.Positions, MeshRecord.Colors, MeshRecord.Triangles));
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_NE(ReadFile(out).find("128 64 32"), std::string::npos);
}

TEST_F(Ply, ExportTruncatesAndClampsChannels) {
  Vec3f p[3] = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
  // Channels are multiplied by 255, truncated and clamped. 0.5 gives 127.5, written 127. 0.999
  // gives 254.745, written 254. 1.5 is clamped to 255 and -0.2 to 0.
  ColorRGBA c[3] = {ColorRGBA(0.5f, 1.0f, 0.999f), ColorRGBA(1.5f, -0.2f, 0.0f),
                    ColorRGBA(0.1f, 0.2f, 0.3f)};
  Triangle t[1] = {Triangle(0, 1, 2)};
  const std::string out = dir_.Path("c.ply");
  ASSERT_TRUE(WritePly(out, 1, 3, 1, p, c, t));
  const std::string text = ReadFile(out);
  EXPECT_NE(text.find("0.000000 0.000000 0.000000 127 255 254\n"), std::string::npos);
  EXPECT_NE(text.find("1.000000 0.000000 0.000000 255 0 0\n"), std::string::npos);
}

TEST_F(Ply, WriterRefusals) {
  Vec3f p[3] = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
  Triangle t[1] = {Triangle(0, 1, 2)};
  // Refused in turn: zero triangles, null positions, a folder that does not exist, and /dev/full,
  // where writes fail for lack of space.
  EXPECT_FALSE(WritePly(dir_.Path("a.ply"), 0, 3, 0, p, nullptr, t));  // point clouds are not PLY
  EXPECT_FALSE(WritePly(dir_.Path("a.ply"), 0, 3, 1, nullptr, nullptr, t));
  EXPECT_FALSE(WritePly(dir_.Path("no/folder/a.ply"), 0, 3, 1, p, nullptr, t));
  EXPECT_FALSE(WritePly("/dev/full", 0, 3, 1, p, nullptr, t));
}

}  // namespace
