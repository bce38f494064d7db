/*
 * Tests the text point-cloud readers and writers through ImportTextPointCloud, whose four integer
 * flags after the path pick XYZ, ASC, PCLOUD or PTS parsing, and through WriteXyz, WriteAsc,
 * WritePcloud and WritePts. Each test writes text into the fixture's temporary directory, imports
 * it into the global MeshRecord and compares positions and colours, or reads back what a writer
 * produced. Failed imports are expected to post exactly one error box and leave the loaded model
 * as a Snapshot saw it. The dialog stub records boxes and hands out queued answers, so tests clear
 * it before the call they check.
 */
#include "meshio/text_point_cloud.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "meshio/state.h"
#include "meshio_test_util.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;
using meshio_test::TempDir;
using meshio_test::WriteFile;
using platform::Answer;

// The colour expected for every point whose line carries no colour, and what WriteXyz writes in
// place of colours the user declines to export.
const ColorRGBA kGrey(0.9f, 0.9f, 0.9f, 1.0f);

// Write stores text under a name in a temporary directory owned by the fixture and returns the
// full path, so cases that reuse a name overwrite the earlier file. Points and Colors copy the
// first VertexCount entries of the global MeshRecord into vectors so whole clouds compare with one
// EXPECT_EQ; Colors reads MeshRecord.Colors, so it is only used after imports that fill colours.
class TextPoints : public MeshioTest {
 protected:
  std::string Write(const std::string& text, const std::string& name) {
    const std::string path = dir_.Path(name);
    WriteFile(path, text);
    return path;
  }
  std::vector<Vec3f> Points() {
    return std::vector<Vec3f>(MeshRecord.Positions, MeshRecord.Positions + MeshRecord.VertexCount);
  }
  std::vector<ColorRGBA> Colors() {
    return std::vector<ColorRGBA>(MeshRecord.Colors, MeshRecord.Colors + MeshRecord.VertexCount);
  }
  TempDir dir_;
};

// Each case is one XYZ file: a line counts only if it holds exactly two, three or seven finite
// numbers; two numbers give z of 0, seven give position then red, green, blue and alpha, and any
// other count, a word or a nan or inf drops just that line.
TEST_F(TextPoints, XyzLines) {
  const struct {
    const char* what;
    std::string text;
    std::vector<Vec3f> points;
    std::vector<ColorRGBA> colors;
  } kCases[] = {
      {"two numbers", "1 2\n", {Vec3f(1, 2, 0)}, {kGrey}},
      {"three numbers, final line feed", "1 2 3\n4 5 6\n", {Vec3f(1, 2, 3), Vec3f(4, 5, 6)},
       {kGrey, kGrey}},
      {"seven numbers carry a colour", "1 2 3 0.5 0.25 0 1\n", {Vec3f(1, 2, 3)},
       {ColorRGBA(0.5f, 0.25f, 0, 1)}},
      {"four, five and six numbers are skipped", "1 2 3 4\n1 2 3 4 5\n1 2 3 4 5 6\n7 8 9\n",
       {Vec3f(7, 8, 9)}, {kGrey}},
      {"words that are not numbers", "x y z\n1 2 3abc\n1 2 3\n", {Vec3f(1, 2, 3)}, {kGrey}},
      {"numbers that are not finite", "nan 1 2\n1 inf 2\n1 2 3\n", {Vec3f(1, 2, 3)}, {kGrey}},
      {"crlf, tabs and blank lines", "1\t2\t3\r\n\r\n  4 5 6  \r\n", {Vec3f(1, 2, 3), Vec3f(4, 5, 6)},
       {kGrey, kGrey}},
      {"no line feed at the end", "-1.5 2e3 .25", {Vec3f(-1.5f, 2000, 0.25f)}, {kGrey}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so the empty-boxes check sees only this import's dialogs.
    dialogs->Clear();
    ASSERT_TRUE(ImportTextPointCloud(Write(c.text, "p.xyz"), 1, 0, 0, 0));
    EXPECT_TRUE(dialogs->boxes.empty());
    EXPECT_EQ(Points(), c.points);
    EXPECT_EQ(Colors(), c.colors);
  }
}

TEST_F(TextPoints, AscLines) {
  ASSERT_TRUE(ImportTextPointCloud(
      Write("1, 2, 3\n1,2,3\n4, 5, 6, 7\n4.5, -5, 6\r\n7 8 9\n", "p.asc"), 0, 1, 0, 0));
  // Of the five lines only the first and the fourth count: "1,2,3" without spaces, the line of
  // four numbers and the space-separated line are all dropped, and the carriage return does not
  // stop 4.5, -5, 6 from being read.
  EXPECT_EQ(Points(), (std::vector<Vec3f>{Vec3f(1, 2, 3), Vec3f(4.5f, -5, 6)}));
  EXPECT_EQ(Colors(), (std::vector<ColorRGBA>{kGrey, kGrey}));
}

TEST_F(TextPoints, ImportMakesAPointCloudModel) {
  std::vector<std::pair<int, bool>> toggles;
  unsigned uploads = 0;
  // The hooks only record calls: every toggle in order, and the union of the buffer bits asked to
  // upload.
  Hooks().set_toggle = [&](int i, bool on) { toggles.emplace_back(i, on); };
  Hooks().upload_buffers = [&](unsigned bits) { uploads |= bits; };
  int steps = 0;
  // Counts how often the registered import step runs; one import should run it once.
  RegisterPointCloudImportStep("test: count", [&] { ++steps; });
  meshio_test::LoadCubeModel();
  // Loading the cube produces toggles of its own, so they are cleared to leave only those from the
  // import.
  toggles.clear();
  ASSERT_TRUE(ImportTextPointCloud(Write("1 -2 3\n-4 5 6\n", "p.xyz"), 1, 0, 0, 0));
  // Hooks and the step are put back before the checks so later tests do not call lambdas holding
  // references to this test's locals; the step is registered again under the same name with an
  // empty body.
  Hooks() = ModelHooks();
  RegisterPointCloudImportStep("test: count", [] {});
  EXPECT_EQ(MeshRecord.VertexCount, 2);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 2);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 0);
  EXPECT_EQ(MeshRecord.Triangles, nullptr);
  EXPECT_EQ(MeshRecord.FaceNormals, nullptr);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(-4, -2, 3));
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(1, 5, 6));
  // Center is the middle of the bounds and Extent their size: from min (-4, -2, 3) and max (1, 5,
  // 6), center is (-1.5, 1.5, 4.5) and extent (5, 7, 9).
  EXPECT_EQ(MeshRecord.Center, Vec3f(-1.5f, 1.5f, 4.5f));
  EXPECT_EQ(MeshRecord.Extent, Vec3f(5, 7, 9));
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(steps, 1);
  // After the reset's own toggles: shading off, points on.
  ASSERT_GE(toggles.size(), 2u);
  using Toggles = std::vector<std::pair<int, bool>>;
  EXPECT_EQ(Toggles(toggles.end() - 2, toggles.end()),
            (Toggles{{kToggleShading, false}, {kTogglePoints, true}}));
  // Other buffer bits may be uploaded too; only the position and colour bits are required.
  EXPECT_EQ(uploads & (kBufferPositions | kBufferColors), kBufferPositions | kBufferColors);
}

TEST_F(TextPoints, FilesWithoutPointsKeepThePreviousModel) {
  const struct {
    const char* what;
    std::string name, text;
    int xyz, asc, pcloud, pts;
  } kCases[] = {
      {"xyz without point lines", "a.xyz", "1 2 3 4\nhello\n", 1, 0, 0, 0},
      {"empty asc", "a.asc", "", 0, 1, 0, 0},
      {"pcloud with a short header", "a.pcloud", "pcloud\nformat ascii 1.0\n", 0, 0, 1, 0},
      {"pcloud count beyond the file",
       "a.pcloud", "pcloud\nformat ascii 1.0\ncomment\nelement vertex 2000000000\nx\nx\nx\nx\nx\nx\n",
       0, 0, 1, 0},
      {"pts without a vertex count", "a.pts", "#Version 1.0\n1 2 3\n", 0, 0, 0, 1},
      {"pts count beyond the file", "a.pts", "Number of Vertices : 999999999\n1 2 3\n", 0, 0, 0, 1},
  };
  // Every case posts the same header error and must leave the cube loaded before it untouched,
  // including header counts far above the points actually present.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    meshio_test::LoadCubeModel();
    // Snapshot captures the model state so the == below proves the failed import changed nothing.
    const auto before = Snapshot();
    dialogs->Clear();
    EXPECT_FALSE(ImportTextPointCloud(Write(c.text, c.name), c.xyz, c.asc, c.pcloud, c.pts));
    EXPECT_EQ(dialogs->MessageLog(),
              std::vector<std::string>{"Error|File header doesn't match or invalid file. "});
    EXPECT_TRUE(Snapshot() == before);
  }
  dialogs->Clear();
  // A missing file still fails with one message, and the lower-level readers report it by their
  // own values: -1 for the counts, 0 for the PCLOUD header.
  EXPECT_FALSE(ImportTextPointCloud(dir_.Path("missing.xyz"), 1, 0, 0, 0));
  EXPECT_EQ(dialogs->MessageLog().size(), 1u);
  EXPECT_EQ(CountTextPoints(dir_.Path("missing.xyz"), 1, 0), -1);
  EXPECT_EQ(ReadPtsVertexCount(dir_.Path("missing.pts")), -1);
  EXPECT_EQ(ReadPcloudHeader(dir_.Path("missing.pcloud")), 0);
}

// Builds a PCLOUD file whose header declares count vertices with x, y, z float properties and an
// empty face element, followed by body lines "i -i 0.5" for i from 1; body may be more or fewer
// lines than count.
std::string Pcloud(int count, int body) {
  std::string s = "pcloud\nformat ascii 1.0\ncomment Generated by KvqScanner v1.9.0\nelement vertex " +
                  std::to_string(count) +
                  "\nproperty float x\nproperty float y\nproperty float z\nelement face 0\n"
                  "property list uchar int vertex\nend_header\n";
  for (int i = 1; i <= body; ++i) s += std::to_string(i) + " " + std::to_string(-i) + " 0.5\n";
  return s;
}

// The header's count bounds the points; a shorter body gives the points it
// holds (none is made up at the origin).
TEST_F(TextPoints, PcloudCountComesFromTheHeader) {
  // Twelve body lines under a count of 10: reading stops at the tenth, so the last point is (10,
  // -10, 0.5).
  ASSERT_TRUE(ImportTextPointCloud(Write(Pcloud(10, 12), "a.pcloud"), 0, 0, 1, 0));
  EXPECT_EQ(MeshRecord.VertexCount, 10);
  EXPECT_EQ(MeshRecord.Positions[9], Vec3f(10, -10, 0.5f));
  // Eight body lines under a count of 10: the cloud has eight points, and BaseVertexCount follows
  // the points read rather than the header.
  ASSERT_TRUE(ImportTextPointCloud(Write(Pcloud(10, 8), "b.pcloud"), 0, 0, 1, 0));
  ASSERT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 8);
  EXPECT_EQ(MeshRecord.Positions[7], Vec3f(8, -8, 0.5f));
  // Numbers run on over line breaks; the first text that is no number ends them.
  ASSERT_TRUE(ImportTextPointCloud(
      Write(Pcloud(3, 0) + "1 2\n3 4 5 6\nend 7 8 9\n", "c.pcloud"), 0, 0, 1, 0));
  // The values 1 2 / 3 4 5 6 give two whole points, (1, 2, 3) and (4, 5, 6), before the word end
  // stops reading, although the header allowed three.
  EXPECT_EQ(Points(), (std::vector<Vec3f>{Vec3f(1, 2, 3), Vec3f(4, 5, 6)}));
}

TEST_F(TextPoints, PcloudRoundTrip) {
  meshio_test::LoadCubeModel();
  const std::vector<Vec3f> cube = Points();
  const std::string path = dir_.Path("cube.ply.pcloud");
  // The cube has eight vertices, so its header must match Pcloud(8, 0) byte for byte up to and
  // including end_header and its line feed, which are 11 characters.
  ASSERT_TRUE(WritePcloud(path));
  const std::string text = ReadFile(path);
  EXPECT_EQ(text.substr(0, text.find("end_header\n") + 11), [] {
    std::string h = Pcloud(8, 0);
    return h;
  }());
  ASSERT_TRUE(ImportTextPointCloud(path, 0, 0, 1, 0));
  EXPECT_EQ(Points(), cube);
  // After ResetSystem(true) the writer refuses to write.
  ResetSystem(true);
  EXPECT_FALSE(WritePcloud(path));
}

// A PTS file written for an object rotated 90 degrees about z and moved by
// (10, 0, 0) reads back to the object's points.
TEST_F(TextPoints, PtsTransformRoundTrip) {
  // Row-major: rotation by 90 degrees about z in the upper left, translation (10, 0, 0) in the
  // last column.
  const float transform[16] = {0, -1, 0, 10, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const std::vector<Vec3f> object = {Vec3f(10, 0, 0), Vec3f(10, 2, 0), Vec3f(9, 0, 3)};
  const std::string path = dir_.Path("o.pts");
  ASSERT_TRUE(WritePts(path, object.data(), 3, transform));
  const std::string text = ReadFile(path);
  const std::string head =
            "#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n"
            "0.000000 -1.000000 0.000000 10.000000\n1.000000 0.000000 0.000000 0.000000\n"
            "0.000000 0.000000 1.000000 0.000000\n0.000000 0.000000 0.000000 1.000000\n"
            "Projection ";
  EXPECT_EQ(text.substr(0, head.size()), head);
  EXPECT_NE(text.find("Projection Matrix\n1.000000 0.000000 0.000000 0.000000\n"), std::string::npos);
  // The stored points are the object's points taken back through the transform: (10, 0, 0) minus
  // the translation is the origin, which the file holds as its first point.
  EXPECT_NE(text.find("Number of Vertices : 3\n0.000000 0.000000 0.000000\n"), std::string::npos);
  ASSERT_TRUE(ImportTextPointCloud(path, 0, 0, 0, 1));
  EXPECT_EQ(Points(), object);

  // More than four lines of four numbers before the points: the first four
  // are the transform. Without a "#Version" line the file reads the same.
  ASSERT_TRUE(ImportTextPointCloud(
      Write("Transform\n1 0 0 5\n0 1 0 0\n0 0 1 0\n0 0 0 1\n7 7 7 7\nNumber of Vertices : 2\n"
            "1 1 1\n2 2 2\n",
            "b.pts"),
      0, 0, 0, 1));
  // The transform is a translation by 5 along x, so (1, 1, 1) reads as (6, 1, 1); the fifth line
  // of four numbers, 7 7 7 7, is ignored.
  EXPECT_EQ(Points(), (std::vector<Vec3f>{Vec3f(6, 1, 1), Vec3f(7, 2, 2)}));
  float m[16];
  std::vector<Vec3f> pts(2);
  ASSERT_TRUE(ReadPtsFile(m, dir_.Path("b.pts"), pts.data(), 2));
  // m keeps the file's row-major layout, so the x translation lands at index 3 and the last
  // diagonal entry at 15.
  EXPECT_EQ(m[3], 5.0f);
  EXPECT_EQ(m[15], 1.0f);
  EXPECT_FALSE(ReadPtsFile(m, dir_.Path("missing.pts"), pts.data(), 2));
}

TEST_F(TextPoints, XyzRoundTrips) {
  const std::vector<Vec3f> p = {Vec3f(0.1f, -2, 3e5f), Vec3f(1, 1, 1)};
  const std::vector<ColorRGBA> c = {ColorRGBA(0.123456f, 0.5f, 1, 1), ColorRGBA(0, 0, 0, 0.5f)};
  const std::string path = dir_.Path("o.xyz");
  // The queued No answers the question WriteXyz asks when its third argument is 0.
  dialogs->answers.push_back(Answer::No);
  ASSERT_TRUE(WriteXyz(path, p.data(), 0, c.data(), 2));
  EXPECT_EQ(dialogs->MessageLog().size(), 0u);
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].text, "Do you want to export colors also?");
  // Declining colours still writes seven numbers per line, with kGrey in place of the colours, six
  // decimals each, and an extra line feed at the end.
  EXPECT_EQ(ReadFile(path),
            "0.100000 -2.000000 300000.000000 0.900000 0.900000 0.900000 1.000000\n"
            "1.000000 1.000000 1.000000 0.900000 0.900000 0.900000 1.000000\n\n");
  ASSERT_TRUE(ImportTextPointCloud(path, 1, 0, 0, 0));
  EXPECT_EQ(Points(), p);
  EXPECT_EQ(Colors(), (std::vector<ColorRGBA>{kGrey, kGrey}));

  dialogs->Clear();
  // With the third argument 1 nothing is asked and the given colours are written; six decimals
  // bring 0.123456 back within 5e-7.
  ASSERT_TRUE(WriteXyz(path, p.data(), 1, c.data(), 2));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_TRUE(ImportTextPointCloud(path, 1, 0, 0, 0));
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(MeshRecord.Colors[i].r, c[i].r, 5e-7f);
    EXPECT_NEAR(MeshRecord.Colors[i].a, c[i].a, 5e-7f);
  }

  ASSERT_TRUE(WriteAsc(path, p.data(), 2));
  // WriteAsc writes three numbers per line separated by comma and space, the form the ASC reader
  // accepts.
  EXPECT_EQ(ReadFile(path), "0.100000, -2.000000, 300000.000000\n1.000000, 1.000000, 1.000000\n\n");
  ASSERT_TRUE(ImportTextPointCloud(path, 0, 1, 0, 0));
  EXPECT_EQ(Points(), p);
}

TEST_F(TextPoints, WriterRefusals) {
  const Vec3f p[1] = {Vec3f(1, 2, 3)};
  // Refused inputs: no positions, no points, a device whose writes fail and a folder that does not
  // exist; each call returns false.
  EXPECT_FALSE(WriteXyz(dir_.Path("a.xyz"), nullptr, 1, nullptr, 1));
  EXPECT_FALSE(WriteXyz(dir_.Path("a.xyz"), p, 1, nullptr, 0));
  EXPECT_FALSE(WriteAsc(dir_.Path("a.asc"), p, 0));
  EXPECT_FALSE(WritePts(dir_.Path("a.pts"), p, 0, nullptr));
  EXPECT_FALSE(WriteXyz("/dev/full", p, 1, nullptr, 1));
  EXPECT_FALSE(WriteAsc("/dev/full", p, 1));
  EXPECT_FALSE(WriteAsc(dir_.Path("no/folder/a.asc"), p, 1));
}

TEST_F(TextPoints, AppendRandomPointColors) {
  ASSERT_TRUE(ImportTextPointCloud(Write("1 2 3\n", "a.xyz"), 1, 0, 0, 0));
  // After a one-point import, asks for three colours appended after the existing one.
  AppendRandomPointColors(3);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  EXPECT_EQ(MeshRecord.Colors[0], kGrey);
  const ColorRGBA added = MeshRecord.Colors[1];
  // All three appended entries share one colour, opaque, with red in [0, 1).
  EXPECT_EQ(MeshRecord.Colors[2], added);
  EXPECT_EQ(MeshRecord.Colors[3], added);
  EXPECT_EQ(added.a, 1.0f);
  EXPECT_GE(added.r, 0.0f);
  EXPECT_LT(added.r, 1.0f);
  EXPECT_EQ(MeshRecord.VertexCount, 1);  // the caller's to update

  meshio_test::LoadCubeModel();
  AppendRandomPointColors(3);
  // After loading the cube, the same call leaves Colors null.
  EXPECT_EQ(MeshRecord.Colors, nullptr);
}

// Numbers are written with a decimal point whatever the user's locale is.
TEST_F(TextPoints, WritersIgnoreTheLocale) {
  TempDir locales;
  // A German locale built into a temporary directory and found through LOCPATH, so no system-wide
  // locale is needed; without localedef the test is skipped.
  const std::string command = "localedef -i de_DE -f UTF-8 " + locales.Path("de_DE.UTF-8") +
                              " > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) GTEST_SKIP() << "no German locale to test with";
  setenv("LOCPATH", locales.dir().c_str(), 1);
  const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  char probe[16];
  // probe records how snprintf formats 1.5 under the active locale, checked only after the locale
  // is restored.
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  const std::vector<Vec3f> p = {Vec3f(1.5f, -0.25f, 3)};
  const std::string path = dir_.Path("o.xyz");
  const bool written = WriteXyz(path, p.data(), 1, nullptr, 1);
  const bool read = ImportTextPointCloud(path, 1, 0, 0, 0);
  // The locale and LOCPATH are restored before any ASSERT, since a failing ASSERT returns at once
  // and would leave later tests running in the German locale.
  std::setlocale(LC_ALL, "C");
  unsetenv("LOCPATH");
  ASSERT_TRUE(german);
  EXPECT_STREQ(probe, "1,5");  // the C library would have written a comma
  ASSERT_TRUE(written);
  // 29 characters cover the three coordinates and the first digit of the colour that follows them.
  EXPECT_EQ(ReadFile(path).substr(0, 29), "1.500000 -0.250000 3.000000 0");
  ASSERT_TRUE(read);
  EXPECT_EQ(Points(), p);
}

}  // namespace
