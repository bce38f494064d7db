/*
 * Exercises the STL reader and writer through the model they fill. Binary and ASCII files are
 * built in memory by the helpers below, and the fixture writes them into a temporary folder before
 * they are probed, counted, imported or written back. The fixture's scripted dialogs supply the
 * answer to any question asked. Imports are checked against the global MeshRecord, and refused
 * files against a snapshot taken beforehand, so a failed import must leave the loaded model
 * untouched. Vertex unification is compared with VTK's cleaning filter, and the reindexing and
 * soup conversion helpers are checked on their own without a file.
 */
#include "meshio/stl_io.h"

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "meshio/state.h"
#include "meshio_test_util.h"

namespace {

using meshio_test::Bytes;
using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;
using platform::Answer;

using Soup = std::vector<std::array<Vec3f, 3>>;

// Lays out a binary STL: the header padded with zero bytes (and cut if longer) to 80, the 32-bit
// count field as given, which may disagree with the soup, then 50 bytes per facet: 12 of normal,
// 36 of corners and a 2-byte attribute. Two facets give 80 + 4 + 100 = 184 bytes.
std::string BinaryStl(const Soup& soup, int32_t count_field, const std::string& header = "") {
  std::string s = header;
  s.resize(80, '\0');
  s += Bytes<int32_t>(count_field);
  for (const auto& t : soup) {
    for (int k = 0; k < 3; ++k) s += Bytes<float>(0.0f);  // normal: ignored
    for (const Vec3f& v : t) s += Bytes<float>(v.x) + Bytes<float>(v.y) + Bytes<float>(v.z);
    s += Bytes<uint16_t>(0);
  }
  return s;
}
// Count field matching the soup, so the size is exactly 84 + 50 × facets.
std::string BinaryStl(const Soup& soup) { return BinaryStl(soup, int32_t(soup.size())); }

// std::to_string prints six decimals, so coordinates are rounded in the text; the tests use values
// that survive that.
std::string AsciiStl(const Soup& soup) {
  std::string s = "solid test\n";
  for (const auto& t : soup) {
    s += "facet normal 0 0 1\n outer loop\n";
    for (const Vec3f& v : t)
      s += "  vertex " + std::to_string(v.x) + " " + std::to_string(v.y) + " " +
           std::to_string(v.z) + "\n";
    s += " endloop\nendfacet\n";
  }
  return s + "endsolid test\n";
}

// A strip of triangles over a grid: neighbours share corners.
Soup GridSoup(int32_t triangles) {
  Soup soup;
  const int width = 500;
  // Step t covers the unit square at column t % 500 and row t / 500 with two triangles. The second
  // is skipped once the count is reached, so an odd count ends with a lone triangle. GridSoup(3)
  // gives both halves of square (0,0) and the first half of square (1,0).
  for (int32_t t = 0; int32_t(soup.size()) < triangles; ++t) {
    const float x = float(t % width), y = float(t / width);
    soup.push_back({Vec3f(x, y, 0), Vec3f(x + 1, y, 0), Vec3f(x + 1, y + 1, 0)});
    if (int32_t(soup.size()) < triangles)
      soup.push_back({Vec3f(x, y, 0), Vec3f(x + 1, y + 1, 0), Vec3f(x, y + 1, 0)});
  }
  return soup;
}

// Adds a temporary folder; every Write with the default name replaces the same file, so a test
// reads or imports it before writing the next.
class Stl : public MeshioTest {
 protected:
  std::string Write(const std::string& bytes, const std::string& name = "m.stl") {
    const std::string path = dir_.Path(name);
    WriteFile(path, bytes);
    return path;
  }
  TempDir dir_;
};

// The cases pin the probe's rule. A file is binary when its size equals 84 + 50 × count, or when a
// byte above 127 follows the count; otherwise it is ASCII, as is a file shorter than the 80-byte
// header. Probing never shows a box.
TEST_F(Stl, TypeProbe) {
  Soup small = {{Vec3f(0, 0, 0), Vec3f(2, 0, 0), Vec3f(0, 2, 0)}};
  std::string ascii = AsciiStl(small);
  std::string ascii_high = ascii;
  // Padded to 300 bytes with spaces, then one byte above 127 at offset 150, past the 84 bytes of
  // header and count.
  ascii_high.resize(300, ' ');
  ascii_high[150] = char(0xC3);
  const struct {
    const char* what;
    std::string bytes;
    bool binary;
  } kCases[] = {
      // 2.0f is 00 00 00 40: every byte below 128, so only the size tells.
      {"binary of exact size, low bytes", BinaryStl(small), true},
      {"binary of another size with high bytes", BinaryStl(GridSoup(3), 7), true},
      {"ascii", ascii, false},
      {"ascii with a byte above 127 after the count", ascii_high, true},
      {"shorter than a header", "solid x\n", false},
  };
  for (const auto& c : kCases) EXPECT_EQ(IsBinaryStl(Write(c.bytes)), c.binary) << c.what;
  EXPECT_TRUE(dialogs->boxes.empty());
}

// An unopenable file gives exactly one error box and leaves the cube as loaded.
TEST_F(Stl, MissingFileShowsOneBoxAndKeepsTheModel) {
  meshio_test::LoadCubeModel();
  const auto before = Snapshot();
  EXPECT_FALSE(ImportStl(dir_.Path("missing.stl")));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|Error encountered while importing *.stl file."});
  EXPECT_TRUE(Snapshot() == before);
}

// Keywords are matched loosely and numbers are read across line breaks. A short corner or a
// coordinate that is not finite refuses the whole file, as does a file with no facet.
TEST_F(Stl, AsciiLayouts) {
  const struct {
    const char* what;
    std::string text;
    int facets;  // 0: refused
  } kCases[] = {
      {"misspelt keywords",
       "solid\nfacit normol 0 0 1\nouter lop\nvertx 1 2 3\nvertx 4 5 6\nvertx 7 8 9\nendlop\nendfacit\n"
       "endsolid\n",
       1},
      {"numbers over several lines",
       "solid a b c\nfacet normal\n0\n0 1 outer loop vertex 1\n2\n3 vertex 4 5 6 vertex\n7 8 9\n"
       "endloop endfacet endsolid",
       1},
      {"crlf", "solid\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 1 2 3\r\nvertex 4 5 6\r\n"
       "vertex 7 8 9\r\nendloop\r\nendfacet\r\nendsolid\r\n", 1},
      {"file ends right after the corners",
       "solid\nfacet normal 0 0 1 outer loop vertex 1 2 3 vertex 4 5 6 vertex 7 8 9", 1},
      {"no facet", "solid empty\nendsolid empty\n", 0},
      {"a corner without three numbers",
       "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5\nvertex 7 8 9\n"
       "endloop\nendfacet\nendsolid\n",
       0},
      {"a coordinate that is not finite",
       "solid\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 nan\nvertex 7 8 9\n"
       "endloop\nendfacet\nendsolid\n",
       0},
      // An "endsolid" without a name before the next "solid" line.
      {"two solids",
       "solid one\nfacet normal 0 0 1\nouter loop\nvertex 1 2 3\nvertex 4 5 6\nvertex 7 8 9\n"
       "endloop\nendfacet\nendsolid\nsolid two\nfacet normal 0 0 1\nouter loop\n"
       "vertex 1 2 3\nvertex 4 5 6\nvertex 7 8 10\nendloop\nendfacet\nendsolid two\n",
       2},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    meshio_test::LoadCubeModel();
    const auto before = Snapshot();
    // Drops the boxes from the cube load so the log holds only this import's messages.
    dialogs->Clear();
    const bool ok = ImportStl(Write(c.text));
    EXPECT_EQ(ok, c.facets > 0);
    if (!ok) {
      EXPECT_EQ(dialogs->MessageLog(),
                std::vector<std::string>{"Error|File header doesn't match or incompatible file."});
      EXPECT_TRUE(Snapshot() == before);
      continue;
    }
    EXPECT_TRUE(dialogs->boxes.empty());
    // Below the unify threshold corners are not merged: each facet adds three vertices in file
    // order, and STL brings no colours.
    EXPECT_EQ(MeshRecord.TriangleCount, c.facets);
    EXPECT_EQ(MeshRecord.VertexCount, 3 * c.facets);
    EXPECT_EQ(MeshRecord.Positions[0], Vec3f(1, 2, 3));
    EXPECT_EQ(MeshRecord.Positions[2], Vec3f(7, 8, 9));
    EXPECT_EQ(MeshRecord.Triangles[0], Triangle(0, 1, 2));
    EXPECT_EQ(MeshRecord.Colors, nullptr);
  }
}

// For one facet spanning (-1,0,2) to (3,4,2), the centre is the midpoint (1,2,2). Extent is
// expected as 4 on every axis, even z whose span is 0. The base counts equal the imported counts.
TEST_F(Stl, ImportRefreshesTheModel) {
  Soup soup = {{Vec3f(-1, 0, 2), Vec3f(3, 0, 2), Vec3f(-1, 4, 2)}};
  ASSERT_TRUE(ImportStl(Write(BinaryStl(soup))));
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(-1, 0, 2));
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(3, 4, 2));
  EXPECT_EQ(MeshRecord.Center, Vec3f(1, 2, 2));
  EXPECT_EQ(MeshRecord.Extent, Vec3f(4, 4, 4));
  EXPECT_EQ(MeshRecord.FaceNormals[0], Vec3f(0, 0, 1));
  for (int v = 0; v < 3; ++v) EXPECT_EQ(MeshRecord.VertexNormals[v], Vec3f(0, 0, 1));
  EXPECT_EQ(MeshRecord.BaseVertexCount, 3);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 1);
}

// A count the file cannot hold is refused before anything is allocated; the
// read pass on its own still makes all-zero facets of missing records.
TEST_F(Stl, ShortBinaryFile) {
  // Four facets under a count of six: 84 + 200 = 284 bytes where six would need 384. Offset 100 is
  // past header 80, count 4 and normal 12, in the first corner's y, and a byte above 127 there
  // makes the probe answer binary.
  const Soup soup = GridSoup(4);
  std::string bytes = BinaryStl(soup, 6);
  bytes[100] = char(0xFF);  // a high byte: probed as binary
  const std::string path = Write(bytes);
  EXPECT_TRUE(IsBinaryStl(path));
  // The count pass gives zeros for a count the file cannot hold, and ImportStl refuses the file
  // without touching the model.
  const StlCounts counts = CountBinaryStl(path);
  EXPECT_EQ(counts.FacetCount, 0);
  EXPECT_EQ(counts.VertexCount, 0);
  meshio_test::LoadCubeModel();
  const auto before = Snapshot();
  EXPECT_FALSE(ImportStl(path));
  EXPECT_TRUE(Snapshot() == before);

  // Both buffers start at 9 so untouched entries show. The last argument counts corners: 18 is six
  // facets, 9 floats each.
  std::vector<Vec3f> normals(6, Vec3f(9, 9, 9));
  std::vector<float> out(6 * 9, 9.0f);
  EXPECT_EQ(ReadBinaryStl(normals.data(), out.data(), path, 18), 1);
  // Facet 1, corner 1, x is float 9 × 1 + 3 × 1 = 12.
  EXPECT_EQ(out[9 * 1 + 3], soup[1][1].x);
  // Facets 4 and 5 lie past the file's end and come back as zero normals and zero corners.
  for (int f = 4; f < 6; ++f) {
    EXPECT_EQ(normals[f], Vec3f());
    for (int k = 0; k < 9; ++k) EXPECT_EQ(out[9 * f + k], 0.0f);
  }
  // Never more than the caller made room for.
  std::vector<float> room(9 * 2, 7.0f);
  room.push_back(-1.0f);
  EXPECT_EQ(ReadBinaryStl(normals.data(), room.data(), path, 6), 1);
  EXPECT_EQ(room.back(), -1.0f);
}

// The largest 32-bit count, far beyond the file. Offset 90 lies in the first facet's normal (84 to
// 95) and is set above 127 so the file probes as binary. The cube's 12 triangles remaining shows
// the model was kept.
TEST_F(Stl, HugeCountIsRefusedWithoutAllocating) {
  std::string bytes = BinaryStl(GridSoup(2), 0x7FFFFFFF);
  bytes[90] = char(0x90);
  meshio_test::LoadCubeModel();
  EXPECT_FALSE(ImportStl(Write(bytes)));
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|File header doesn't match or incompatible file."});
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
}

// Unmerged imports keep three vertices per facet. 200,000 facets give 600,000 without a question,
// while one more facet asks the Warning question, and No keeps all 600,003.
TEST_F(Stl, UnifyQuestionAboveTwoHundredThousandTriangles) {
  {
    SCOPED_TRACE("200,000: no question");
    ASSERT_TRUE(ImportStl(Write(BinaryStl(GridSoup(200000)))));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(MeshRecord.VertexCount, 600000);
  }
  {
    SCOPED_TRACE("200,001: asked, No");
    dialogs->answers.push_back(Answer::No);
    ASSERT_TRUE(ImportStl(Write(BinaryStl(GridSoup(200001)))));
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title, "Warning");
    EXPECT_EQ(dialogs->boxes[0].text, "Do you want to unify duplicated vertices?");
    EXPECT_EQ(MeshRecord.VertexCount, 600003);
    EXPECT_EQ(MeshRecord.TriangleCount, 200001);
  }
}

// The unification gives what the geometry library's cleaning filter at
// tolerance 0 gives on the unmerged mesh: points numbered as first met,
// triangles that collapse dropped, 0 and -0 equal.
TEST_F(Stl, UnificationMatchesTheCleaningFilter) {
  Soup soup = GridSoup(200001);
  soup[5] = {Vec3f(0, 0, 0), Vec3f(0, 0, 0), Vec3f(7, 7, 7)};          // collapses to a line
  soup[6] = {Vec3f(-0.0f, 0, 0), Vec3f(0.5f, 0.5f, 0), Vec3f(0, 1, 0)};  // -0 meets 0
  soup[7] = {Vec3f(9, 9, 9), Vec3f(9, 9, 9), Vec3f(9, 9, 9)};          // collapses to a point
  dialogs->answers.push_back(Answer::Yes);
  ASSERT_TRUE(ImportStl(Write(BinaryStl(soup))));

  // The unmerged mesh for VTK: float points, one per corner in file order, so the filter sees
  // exactly what the importer read.
  vtkNew<vtkPoints> points;
  points->SetDataTypeToFloat();
  vtkNew<vtkCellArray> polys;
  for (const auto& t : soup) {
    vtkIdType ids[3];
    for (int k = 0; k < 3; ++k) ids[k] = points->InsertNextPoint(t[k].x, t[k].y, t[k].z);
    polys->InsertNextCell(3, ids);
  }
  vtkNew<vtkPolyData> pd;
  pd->SetPoints(points);
  pd->SetPolys(polys);
  vtkNew<vtkCleanPolyData> clean;
  clean->SetInputData(pd);
  clean->SetTolerance(0.0);
  clean->Update();
  vtkPolyData* out = clean->GetOutput();

  // Counts first, then every position and every triangle in order must agree. RemovedVertexCount
  // must equal the corners minus the vertices left.
  ASSERT_EQ(MeshRecord.VertexCount, out->GetNumberOfPoints());
  ASSERT_EQ(MeshRecord.TriangleCount, out->GetNumberOfPolys());
  EXPECT_EQ(RemovedVertexCount, 3 * 200001 - MeshRecord.VertexCount);
  for (vtkIdType i = 0; i < out->GetNumberOfPoints(); ++i) {
    double p[3];
    out->GetPoint(i, p);
    ASSERT_EQ(MeshRecord.Positions[i], Vec3f(float(p[0]), float(p[1]), float(p[2]))) << i;
  }
  vtkNew<vtkIdList> ids;
  out->GetPolys()->InitTraversal();
  for (int32_t t = 0; out->GetPolys()->GetNextCell(ids); ++t)
    ASSERT_EQ(MeshRecord.Triangles[t],
              Triangle(int32_t(ids->GetId(0)), int32_t(ids->GetId(1)), int32_t(ids->GetId(2))))
        << t;
}

// When nothing but collapsed triangles would be left, the merge is not used.
TEST_F(Stl, UnificationThatLeavesNoTriangleIsDeclined) {
  // Every facet is one point three times, so merging would leave no triangle. RemovedVertexCount
  // is set to 5 first so that its reset to 0 shows.
  Soup soup(200001, {Vec3f(1, 2, 3), Vec3f(1, 2, 3), Vec3f(1, 2, 3)});
  dialogs->answers.push_back(Answer::Yes);
  RemovedVertexCount = 5;
  ASSERT_TRUE(ImportStl(Write(BinaryStl(soup))));
  EXPECT_EQ(MeshRecord.VertexCount, 600003);
  EXPECT_EQ(MeshRecord.TriangleCount, 200001);
  EXPECT_EQ(RemovedVertexCount, 0);
}

// Yes to the format question writes binary. That gives 84 + 50 × 2 = 184 bytes: the header text
// padded with zeros to 80, the count, then each facet opening with the model's face normal.
// Importing it back must reproduce the snapshot.
TEST_F(Stl, BinaryRoundTrip) {
  const Soup soup = {{Vec3f(0.1f, -2.5f, 3e-7f), Vec3f(1e6f, 0, -1), Vec3f(0, 1, 0)},
                     {Vec3f(1, 1, 1), Vec3f(2, 1, 1), Vec3f(1, 2, 1)}};
  ASSERT_TRUE(ImportStl(Write(BinaryStl(soup))));
  const auto loaded = Snapshot();
  dialogs->answers.push_back(Answer::Yes);
  const std::string out = dir_.Path("out.stl");
  ASSERT_TRUE(WriteStl(out, MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.Triangles,
                       MeshRecord.FaceNormals));
  EXPECT_EQ(dialogs->boxes.back().text, "Binary = Yes       -      ASCII = No");
  const std::string bytes = ReadFile(out);
  ASSERT_EQ(bytes.size(), 84u + 50u * 2u);
  EXPECT_EQ(bytes.substr(0, 80), std::string("DefaultSTL") + std::string(70, '\0'));
  EXPECT_EQ(bytes.substr(80, 4), Bytes<int32_t>(2));
  EXPECT_EQ(bytes.substr(84, 12), Bytes<float>(MeshRecord.FaceNormals[0].x) +
                                      Bytes<float>(MeshRecord.FaceNormals[0].y) +
                                      Bytes<float>(MeshRecord.FaceNormals[0].z));
  ASSERT_TRUE(ImportStl(out));
  EXPECT_TRUE(Snapshot() == loaded);
}

// The "%13e" layout, with the digits each float needs to read back as
// itself ("%13e" kept seven).
TEST_F(Stl, AsciiRoundTrip) {
  // 1234.5677f, 0.100000024f and 3.0000004e-7f need eight significant digits, so their fields
  // widen; the other values keep the plain layout.
  const Soup soup = {{Vec3f(0.1f, -2.5f, 3e-7f), Vec3f(1234.5677f, 0.100000024f, -1),
                      Vec3f(3.0000004e-7f, 1, 0)}};
  ASSERT_TRUE(ImportStl(Write(BinaryStl(soup))));
  // No to the format question writes ASCII.
  dialogs->answers.push_back(Answer::No);
  const std::string out = dir_.Path("out.stl");
  ASSERT_TRUE(WriteStl(out, MeshRecord.TriangleCount, MeshRecord.Positions, MeshRecord.Triangles,
                       MeshRecord.FaceNormals));
  const std::string text = ReadFile(out);
  const std::string head = "solid\n  facet normal ";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // The normal's three numbers read back as the model's face normal.
  const Vec3f n = MeshRecord.FaceNormals[0];
  // The rest of the first line holds the normal's three numbers, and each must parse back to the
  // exact float.
  std::istringstream normal(text.substr(head.size(), text.find('\n', head.size()) - head.size()));
  std::string word;
  for (const float expected : {n.x, n.y, n.z}) {
    ASSERT_TRUE(normal >> word);
    EXPECT_EQ(std::strtof(word.c_str(), nullptr), expected) << word;
  }
  const std::string vertices =
      "    outer loop\n"
      "      vertex   1.000000e-01 -2.500000e+00  3.000000e-07\n"
      "      vertex  1.2345677e+03 1.00000024e-01 -1.000000e+00\n"
      "      vertex  3.0000004e-07  1.000000e+00  0.000000e+00\n"
      "    endloop\n  endfacet\nendsolid\n";
  EXPECT_EQ(text.substr(text.size() - vertices.size()), vertices);
  ASSERT_TRUE(ImportStl(out));
  ASSERT_EQ(MeshRecord.TriangleCount, 1);
  // Each axis is compared exactly: the text must carry every float bit for bit.
  for (int k = 0; k < 3; ++k) {
    const Vec3f& a = MeshRecord.Positions[k];
    const Vec3f& b = soup[0][k];
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
  }
}

// Zero triangles, null normals or null positions are refused before any question, and no file is
// created. Each of the two later calls asks the format question first, so each needs a Yes queued;
// the missing folder and the full device then fail when writing.
TEST_F(Stl, WriterRefusals) {
  const std::string out = dir_.Path("none.stl");
  Vec3f p[3] = {Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(0, 1, 0)};
  Triangle t[1] = {Triangle(0, 1, 2)};
  Vec3f n[1] = {Vec3f(0, 0, 1)};
  EXPECT_FALSE(WriteStl(out, 0, p, t, n));  // a point cloud
  EXPECT_FALSE(WriteStl(out, 1, p, t, nullptr));
  EXPECT_FALSE(WriteStl(out, 1, nullptr, t, n));
  EXPECT_TRUE(dialogs->boxes.empty());
  EXPECT_TRUE(ReadFile(out).empty());
  dialogs->answers.push_back(Answer::Yes);
  EXPECT_FALSE(WriteStl(dir_.Path("no/such/folder.stl"), 1, p, t, n));
  // A full disk: the write fails and is reported.
  dialogs->answers.push_back(Answer::Yes);
  EXPECT_FALSE(WriteStl("/dev/full", 1, p, t, n));
}

// The reindexing of the sphere primitive: the highest vertex within tolerance
// on every axis wins, corners without one keep their index; checked against
// the literal scan of every vertex for every corner.
TEST_F(Stl, ReindexSoupVerticesMatchesTheFullScan) {
  // Coordinates within [0, 0.0002] crowd many vertices together. A jitter of up to 0.000012
  // against the 0.00001 tolerance lets some corners match and leaves others with no match.
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> coord(0.0f, 0.0002f);
  std::uniform_real_distribution<float> jitter(-0.000012f, 0.000012f);
  const int32_t nv = 300, nt = 400;
  std::vector<Vec3f> unique(nv);
  for (auto& v : unique) v = Vec3f(coord(rng), coord(rng), coord(rng));
  std::vector<float> soup;
  for (int32_t t = 0; t < nt; ++t)
    for (int k = 0; k < 3; ++k) {
      const Vec3f& v = unique[rng() % nv];
      soup.push_back(v.x + jitter(rng));
      soup.push_back(v.y + jitter(rng));
      soup.push_back(v.z + jitter(rng));
    }
  MeshRecord.VertexCount = nv;
  MeshRecord.TriangleCount = nt;
  MeshRecord.Positions = static_cast<Vec3f*>(std::malloc(sizeof(Vec3f) * nv));
  MeshRecord.Triangles = static_cast<Triangle*>(std::malloc(sizeof(Triangle) * nt));
  std::copy(unique.begin(), unique.end(), MeshRecord.Positions);
  std::vector<Triangle> expected(nt);
  // Both start at (-1,-2,-3), so a corner with no match shows the value left in place. The scan
  // lets a later vertex overwrite an earlier one, so the highest matching index wins.
  for (int32_t t = 0; t < nt; ++t) {
    MeshRecord.Triangles[t] = expected[t] = Triangle(-1, -2, -3);
    for (int k = 0; k < 3; ++k)
      for (int32_t i = 0; i < nv; ++i) {
        const float* c = &soup[9 * t + 3 * k];
        const Vec3f& v = unique[i];
        if (std::fabs(c[0] - v.x) < 0.00001f && std::fabs(c[1] - v.y) < 0.00001f &&
            std::fabs(c[2] - v.z) < 0.00001f)
          expected[t][k] = i;
      }
  }
  // Only the count and the soup are passed; the positions are read from MeshRecord and the
  // triangles written back into it.
  ReindexSoupVertices(nv, soup.data());
  int matched = 0;
  for (int32_t t = 0; t < nt; ++t) {
    EXPECT_EQ(MeshRecord.Triangles[t], expected[t]) << t;
    for (int k = 0; k < 3; ++k) matched += expected[t][k] >= 0;
  }
  // The fixture has both matched and unmatched corners.
  EXPECT_GT(matched, 100);
  EXPECT_LT(matched, 3 * nt);
}

TEST_F(Stl, SoupToIndexedMeshGivesEveryCornerItsVertex) {
  const std::vector<float> soup = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  Vec3f p[6];
  Triangle t[2];
  // Corner i becomes vertex i: position 4 is floats 12 to 14, and triangle 1 is (3,4,5).
  SoupToIndexedMesh(p, t, soup.data(), 2);
  EXPECT_EQ(p[4], Vec3f(13, 14, 15));
  EXPECT_EQ(t[1], Triangle(3, 4, 5));
}

}  // namespace
