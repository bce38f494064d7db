// COLLADA: the triangle reader and its joins, the point-only fallback, the
// writer's two layouts, damaged documents refused with the model kept, and
// real files against Assimp's reading of the same files.
#include "meshio/collada_io.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "meshio_test_util.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::MeshioTest;
using meshio_test::ReadFile;
using meshio_test::Snapshot;

// Folder of the Collada test models. ColladaRealFiles::SetUp skips its tests when duck.dae in this
// folder reads as empty.
const char* const kAssimpModels = "/usr/share/assimp/models/Collada";

// One geometry element for Document. vertex_count sets both count attributes, so the float_array
// count (3 × vertex_count) and the accessor count never disagree unless a test edits the text
// afterwards.
struct Geometry {
  std::string id;
  std::string positions;  // the float_array text
  int vertex_count;       // positions' count attribute = 3 x this
  std::string triangles;  // the triangles elements, whole
};

// Builds a minimal COLLADA 1.4.1 document. Each geometry gets a position source "<id>-arr" read
// with stride 3 and a vertices element "<id>-v", followed by its triangles text pasted unchanged.
std::string Document(const std::vector<Geometry>& geometries) {
  std::string s =
      "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" "
      "version=\"1.4.1\">\n<library_geometries>\n";
  for (const Geometry& g : geometries) {
    // For kSquare this writes count="12" on the float_array (3 × 4) and count="4" on the accessor.
    // The stride-4 case edits exactly these strings.
    s += "<geometry id=\"" + g.id + "\"><mesh>\n<source id=\"" + g.id + "-pos\"><float_array id=\"" +
         g.id + "-arr\" count=\"" + std::to_string(3 * g.vertex_count) + "\">" + g.positions +
         "</float_array><technique_common><accessor source=\"#" + g.id + "-arr\" count=\"" +
         std::to_string(g.vertex_count) +
         "\" stride=\"3\"/></technique_common></source>\n<vertices id=\"" + g.id +
         "-v\"><input semantic=\"POSITION\" source=\"#" + g.id + "-pos\"/></vertices>\n" +
         g.triangles + "</mesh></geometry>\n";
  }
  return s + "</library_geometries>\n</COLLADA>\n";
}

// One triangles element. By default each corner is a single VERTEX index at offset 0, so p holds 3
// × count numbers.
std::string Triangles(int count, const std::string& p, const std::string& inputs =
                                                           "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>") {
  return "<triangles count=\"" + std::to_string(count) + "\">" + inputs + "<p>" + p + "</p></triangles>\n";
}

// A unit square in the z = 0 plane, as two triangles fanned from corner 0.
const Geometry kSquare = {"sq", "0 0 0  1 0 0  1 1 0  0 1 0", 4,
                          Triangles(2, "0 1 2 0 2 3")};
// Six points in the plane z = 1 (18 numbers) and three triangles. After the square, its indices
// are shifted by 4.
const Geometry kHexagon = {"hex", "0 0 1 1 0 1 2 0 1 2 1 1 1 1 1 0 1 1", 6,
                           Triangles(3, "0 1 4 1 2 3 1 3 4")};

class Collada : public MeshioTest {
 protected:
  std::string Write(const std::string& text, const std::string& name = "doc.dae") {
    return WriteTestFile(text, name);
  }
  std::vector<std::string> Messages() { return dialogs->MessageLog(); }
};

// Two geometries join into one model. The hexagon's triangle 0 1 4 becomes 4 5 8 and its 1 3 4
// becomes 5 7 8, because the square's 4 vertices come first.
TEST_F(Collada, GeometriesJoinWithShiftedIndicesAndOneColourEach) {
  ASSERT_TRUE(ImportCollada(Write(Document({kSquare, kHexagon}))));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_EQ(MeshRecord.VertexCount, 10);
  ASSERT_EQ(MeshRecord.TriangleCount, 5);
  // Vertex 4 is the hexagon's first point, which shows the positions are appended in document
  // order.
  EXPECT_EQ(MeshRecord.Positions[4], Vec3f(0, 0, 1));
  EXPECT_EQ(MeshRecord.Triangles[1], Triangle(0, 2, 3));
  EXPECT_EQ(MeshRecord.Triangles[2], Triangle(4, 5, 8));
  EXPECT_EQ(MeshRecord.Triangles[4], Triangle(5, 7, 8));
  ASSERT_EQ(MeshObjectCount, 2);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  // Vertex 0 belongs to object 0 and vertex 9, the last one, to object 1. Each vertex carries its
  // object's colour.
  EXPECT_EQ(MeshRecord.Colors[0], MeshObjectList[0].Color);
  EXPECT_EQ(MeshRecord.Colors[9], MeshObjectList[1].Color);
  EXPECT_FALSE(MeshObjectList[0].Color == MeshObjectList[1].Color) << "palette 0 and 1";
  EXPECT_GE(MeshObjectList[0].Color.r, 0.0f);
  EXPECT_EQ(MeshRecord.TexCoords, nullptr);
  // The square lies flat in z = 0, so a face normal recomputed after import points along z.
  EXPECT_NE(MeshRecord.FaceNormals[0].z, 0.0f) << "refreshed";
}

TEST_F(Collada, ExportRightAfterTheImportKeepsOneGeometryAndMaterialPerObject) {
  ASSERT_TRUE(ImportCollada(Write(Document({kSquare, kHexagon}))));
  const std::string out = dir_.Path("out.dae");
  ASSERT_TRUE(WriteCollada(out));
  const std::string text = ReadFile(out);
  // Right after the import, the object records still add up to the model. The writer gives each
  // object its own geometry, material and node. shape1 holds 18 position numbers (6 × 3), and its
  // indices are written back unshifted.
  for (const char* piece :
       {"<geometry id=\"shape0-lib\" name=\"shape0\">", "<geometry id=\"shape1-lib\" name=\"shape1\">",
        "<material id=\"Material_001\" name=\"Material_001\">",
        "<material id=\"Material_002\" name=\"Material_002\">",
        "<triangles count=\"3\" material=\"Material_002\">",
        "<float_array id=\"shape1-lib-positions-array\" count=\"18\">",
        "<p>0 1 4 1 2 3 1 3 4 </p>",
        "<node layer=\"L1\" id=\"shape1-lib\" name=\"shape1\">",
        "\t\t\t\t\t\t\t<instance_material symbol=\"Material_002\" target=\"#Material_002\"/>\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  const ColorRGBA c = MeshObjectList[1].Color;
  char diffuse[128];
  // The diffuse colour is expected with printf's %f form of each channel and an alpha of 1.
  std::snprintf(diffuse, sizeof diffuse, "<color>%f %f %f 1</color>", c.r, c.g, c.b);
  EXPECT_NE(text.find(diffuse), std::string::npos) << diffuse;

  // Read back: the same model.
  const meshio_test::ModelSnapshot before = Snapshot();
  ASSERT_TRUE(ImportCollada(out));
  EXPECT_EQ(Snapshot().positions, before.positions);
  EXPECT_EQ(Snapshot().triangles, before.triangles);

  // After an edit that changes the counts: one geometry.
  MeshRecord.TriangleCount = 4;
  ASSERT_TRUE(WriteCollada(out));
  const std::string single = ReadFile(out);
  EXPECT_EQ(single.find("shape1-lib"), std::string::npos);
  EXPECT_NE(single.find("\t<library_materials/>\n"), std::string::npos);
  EXPECT_NE(single.find("<triangles count=\"4\">"), std::string::npos);
  // Records that no longer add up to the model also give one geometry.
  MeshRecord.TriangleCount = 5;
  // With the triangle count restored, the vertex counts 4 + 2 fall short of the model's 10, which
  // also forces the single layout.
  MeshObjectList[1].VertexCount = 2;
  ASSERT_TRUE(WriteCollada(out));
  EXPECT_EQ(ReadFile(out).find("shape1-lib"), std::string::npos);
}

// Corner layouts, number forms and array kinds that give the square's
// triangles and positions.
TEST_F(Collada, CornerLayoutsAndNumberFormsReadTheSame) {
  // With VERTEX at offset 1, each corner takes two numbers and the vertex index is the second one.
  const std::string normal_then_vertex =
      "<input semantic=\"NORMAL\" source=\"#n\" offset=\"0\"/>"
      "<input semantic=\"VERTEX\" source=\"#v\" offset=\"1\"/>";
  const std::string three_inputs =
      "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
      "<input semantic=\"NORMAL\" source=\"#n\" offset=\"1\"/>"
      "<input semantic=\"TEXCOORD\" source=\"#t\" offset=\"2\"/>";
  struct Case {
    const char* name;
    std::string document;
  };
  Geometry split = kSquare;
  // The same twelve numbers, broken across LF, CRLF and tab separators. One point's coordinates
  // even span a line break.
  split.positions = "0 0 0\n 1 0 0\r\n1 1\n0\t0 1 0\n";
  Geometry vertex_second = kSquare;
  // The 9s fill the non-VERTEX slots. They must not change the triangles, which come only from the
  // VERTEX numbers.
  vertex_second.triangles = Triangles(2, "9 0 9 1 9 2 9 0 9 2 9 3", normal_then_vertex);
  Geometry three_per_corner = kSquare;
  three_per_corner.triangles = Triangles(2, "0 9 9 1 9 9 2 9 9 0 9 9 2 9 9 3 9 9", three_inputs);
  Geometry two_lists = kSquare;
  // Two one-triangle lists in a single mesh are appended in order and give the same two triangles
  // as one list.
  two_lists.triangles = Triangles(1, "0 1 2") + Triangles(1, "0 2 3");
  std::string ints = Document({kSquare});
  // The same positions stored as an int_array. Only the opening and closing tags are swapped.
  ints.replace(ints.find("<float_array"), 12, "<int_array");
  ints.replace(ints.find("</float_array>"), 14, "</int_array>");
  std::string stride4 = Document({kSquare});
  // Each point gets a fourth number that stride 4 skips. The float_array count goes from 12 to 16
  // (4 points × 4) and the accessor stride from 3 to 4.
  stride4.replace(stride4.find("0 0 0  1 0 0  1 1 0  0 1 0"), 25, "0 0 0 7 1 0 0 7 1 1 0 7 0 1 0 7");
  stride4.replace(stride4.find("count=\"12\""), 10, "count=\"16\"");
  stride4.replace(stride4.find("stride=\"3\""), 10, "stride=\"4\"");
  for (const Case& c : std::vector<Case>{{"split lines", Document({split})},
                                         {"VERTEX at offset 1", Document({vertex_second})},
                                         {"three numbers per corner", Document({three_per_corner})},
                                         {"two lists merged in order", Document({two_lists})},
                                         {"int_array", ints},
                                         {"accessor stride 4", stride4}}) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ImportCollada(Write(c.document)));
    // Every layout must give the same result: 4 vertices, the square's last two points, and
    // triangles 0 1 2 and 0 2 3.
    ASSERT_EQ(MeshRecord.VertexCount, 4);
    ASSERT_EQ(MeshRecord.TriangleCount, 2);
    EXPECT_EQ(MeshRecord.Positions[2], Vec3f(1, 1, 0));
    EXPECT_EQ(MeshRecord.Positions[3], Vec3f(0, 1, 0));
    EXPECT_EQ(ModelTriangles(), (std::vector<Triangle>{{0, 1, 2}, {0, 2, 3}}));
  }
}

// The second list declares one triangle but carries 4 indices. Only that list is dropped, and the
// import still succeeds with the first triangle.
TEST_F(Collada, AListOfTheWrongLengthIsSkipped) {
  Geometry g = kSquare;
  g.triangles = Triangles(1, "0 1 2") + Triangles(1, "0 2 3 1");
  ASSERT_TRUE(ImportCollada(Write(Document({g}))));
  EXPECT_EQ(ModelTriangles(), (std::vector<Triangle>{{0, 1, 2}}));
}

// Each damaged text is read over a loaded cube. The read must fail and the cube's snapshot must
// stay equal.
TEST_F(Collada, DamagedDocumentsAreRefusedAndTheModelKept) {
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  const std::string good = Document({kSquare, kHexagon});
  Geometry past = kSquare;
  // Index 4 is one past the square's 4 vertices.
  past.triangles = Triangles(2, "0 1 2 0 2 4");
  Geometry negative = kSquare;
  negative.triangles = Triangles(2, "0 1 2 0 2 -1");
  Geometry above = kSquare;
  // This declares 3000000 floats and 1000000 points while the text holds 12 numbers.
  above.vertex_count = 1000000;  // the count above the numbers there are
  Geometry words = kSquare;
  words.triangles = Triangles(2, "0 1 2 0 2 x");
  Geometry no_triangles = kSquare;
  // The second geometry has only a polylist, so the whole document is refused even though the
  // square before it is valid.
  no_triangles.triangles = "<polylist count=\"1\"><vcount>4</vcount><p>0 1 2 3</p></polylist>";
  Geometry no_count = kSquare;
  no_count.triangles = "<triangles><p>0 1 2</p></triangles>";
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"truncated", good.substr(0, good.size() / 2)},
           {"index past the vertices", Document({past})},
           {"negative index", Document({negative})},
           {"counts above the data", Document({above})},
           {"an index that is no number", Document({words})},
           {"no triangles element", Document({kSquare, no_triangles})},
           {"no count", Document({no_count})},
           {"nothing at all", ""}}) {
    SCOPED_TRACE(name);
    dialogs->Clear();
    EXPECT_FALSE(ReadColladaMesh(Write(text)));
    EXPECT_TRUE(Snapshot() == cube);
    // A document that does not parse has no geometry, which is reported.
    const bool unparsed = name == "truncated" || name == "nothing at all";
    EXPECT_EQ(dialogs->boxes.size(), unparsed ? 1u : 0u);
  }
}

// An empty library_geometries gives different messages from the two readers. ImportCollada gives
// one no-object error. ReadColladaObjects gives the bad-format message, whose box has the
// Information icon, and then the no-object message.
TEST_F(Collada, NoGeometryIsReportedByBothReaders) {
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  const std::string path = Write(
      "<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\"><library_geometries/></COLLADA>");
  EXPECT_FALSE(ImportCollada(path));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error|" + std::string(kColladaNoObjectText)});
  dialogs->Clear();
  EXPECT_FALSE(ReadColladaObjects(path));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Error|" + std::string(kColladaBadFormatText),
                                                  "Error|" + std::string(kColladaNoObjectText)}));
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Information);
  EXPECT_TRUE(Snapshot() == cube);

  // Geometries without positions: the point reader's own message.
  dialogs->Clear();
  // A geometry with no mesh has no positions, so the point reader gives its no-points message as
  // an Error box.
  EXPECT_FALSE(ReadColladaObjects(Write("<COLLADA><library_geometries><geometry id=\"g\"/>"
                                        "</library_geometries></COLLADA>")));
  EXPECT_EQ(Messages(), std::vector<std::string>{"Error|" + std::string(kColladaNoPointsText)});
  EXPECT_EQ(dialogs->boxes[0].icon, platform::BoxIcon::Error);
  EXPECT_TRUE(Snapshot() == cube);
}

TEST_F(Collada, PolylistOnlyLoadsThroughTheFallbackAsACentredPointCloud) {
  Geometry g = kSquare;
  g.triangles = "<polylist count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
                "<vcount>4</vcount><p>0 1 2 3</p></polylist>";
  // The triangle reader refuses this document because of the polylist. Only a point reader can
  // load it.
  const std::string path = Write(Document({g, kHexagon}));
  // The road a .dae takes, with the asset-import library taken out of it.
  RegisterBuiltInImportReaders();
  SetImportReader(kReaderAssimp, nullptr);
  ASSERT_EQ(ImportFile(path, 1), 1);
  EXPECT_TRUE(dialogs->boxes.empty());
  // The result is a point cloud: no triangles and no objects. The positions are moved so their
  // mean x and z are 0.
  EXPECT_EQ(PointOnlyImport, 1);
  ASSERT_EQ(MeshRecord.VertexCount, 10);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(MeshRecord.Triangles, nullptr);
  EXPECT_EQ(MeshObjectCount, 0);
  Vec3f mean;
  for (int i = 0; i < 10; ++i) mean += MeshRecord.Positions[i] * 0.1f;
  EXPECT_NEAR(mean.x, 0.0f, 1e-6f);
  EXPECT_NEAR(mean.z, 0.0f, 1e-6f);
  // The x values are 0, 1, 1, 0 for the square and 0, 1, 2, 2, 1, 0 for the hexagon. They sum to
  // 8, so the mean is 0.8 and vertex 0 moves to -0.8.
  EXPECT_NEAR(MeshRecord.Positions[0].x, -0.8f, 1e-6f) << "0 minus the mean x of 0.8";
  RegisterBuiltInImportReaders();
}

// The import road of a .dae file, with the asset-import library first: a
// document without geometry is refused by all three readers, with the
// messages of ours, and the model stays.
TEST_F(Collada, NoGeometryThroughTheImportRoad) {
  // With Assimp back in place, a file with no geometry still fails. The last two messages come
  // from our COLLADA reader, whatever Assimp may have logged before them.
  RegisterBuiltInImportReaders();
  meshio_test::LoadCubeModel();
  const meshio_test::ModelSnapshot cube = Snapshot();
  EXPECT_EQ(ImportFile(Write("<?xml version=\"1.0\"?><COLLADA version=\"1.4.1\">"
                             "<library_geometries/></COLLADA>"),
                       1),
            0);
  const std::vector<std::string> messages = Messages();
  ASSERT_GE(messages.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(messages.end() - 2, messages.end()),
            (std::vector<std::string>{"Error|" + std::string(kColladaBadFormatText),
                                      "Error|" + std::string(kColladaNoObjectText)}));
  EXPECT_TRUE(Snapshot() == cube);
}

// MeshLab reads both layouts with the same counts (its server under an
// Xvfb of its own, as it needs an OpenGL context).
TEST_F(Collada, MeshlabReadsBothLayouts) {
  // The test skips unless both meshlabserver and xvfb-run are on PATH.
  if (std::system("command -v meshlabserver >/dev/null && command -v xvfb-run >/dev/null") != 0)
    GTEST_SKIP() << "meshlabserver or xvfb-run is not installed";
  ASSERT_TRUE(ImportCollada(Write(Document({kSquare, kHexagon}))));
  ASSERT_TRUE(WriteCollada(dir_.Path("objects.dae")));
  // The second file comes from a plain model, so it uses the single-geometry layout. An order-2
  // icosphere gives the 162 vertices and 320 faces expected below.
  testing_support::LoadModel(testing_support::Icosphere(2));
  ASSERT_TRUE(WriteCollada(dir_.Path("sphere.dae")));
  for (const auto& [file, counts] : std::vector<std::pair<std::string, std::string>>{
           {"objects.dae", "has 10 vn 5 fn"}, {"sphere.dae", "has 162 vn 320 fn"}}) {
    SCOPED_TRACE(file);
    const std::string log = dir_.Path(file + ".log");
    // The command runs in the temp folder and converts each file to PLY. xvfb-run -a picks a free
    // display, and all output goes to a log, which is searched for MeshLab's "has N vn M fn" line.
    std::system(("cd '" + dir_.dir() + "' && xvfb-run -a -s '-screen 0 640x480x24' meshlabserver -i " +
                 file + " -o " + file + ".ply > '" + log + "' 2>&1")
                    .c_str());
    EXPECT_NE(ReadFile(log).find(counts), std::string::npos) << ReadFile(log);
  }
}

// What pycollada reads of a file: its triangle sets in document order, each
// with its geometry's position count and its triangles' corners.
struct PyColladaSet {
  std::string id;
  int positions = 0;
  std::vector<std::array<Vec3f, 3>> triangles;
};

bool PyColladaAvailable() {
  return std::system("/usr/bin/python3 -c 'import collada' 2>/dev/null") == 0;
}

// Runs the helper script, which writes a text file. Each set is a line "set id positions count"
// followed by count triangles of 3 corners × 3 floats. An empty vector means the script failed.
std::vector<PyColladaSet> ReadWithPyCollada(const std::string& path, const std::string& out) {
  std::vector<PyColladaSet> sets;
  if (std::system(("/usr/bin/python3 '" SORVANE_MESHIO_DATA_DIR "/collada_triangles.py' '" + path +
                   "' '" + out + "'")
                      .c_str()) != 0)
    return sets;
  std::istringstream in(ReadFile(out));
  std::string word;
  while (in >> word) {
    if (word == "set") {
      sets.emplace_back();
      int count = 0;
      in >> sets.back().id >> sets.back().positions >> count;
      sets.back().triangles.resize(size_t(count));
      for (auto& t : sets.back().triangles)
        for (Vec3f& p : t) in >> p.x >> p.y >> p.z;
    }
  }
  return sets;
}

// The largest coordinate difference between the model's triangles, in order,
// and the sets' triangles, in order; -1 when the counts differ.
float WorstCornerDifference(const std::vector<PyColladaSet>& sets) {
  size_t t = 0;
  float worst = 0.0f;
  for (const PyColladaSet& s : sets)
    for (const auto& corners : s.triangles) {
      // This bound keeps MeshRecord.Triangles from being indexed past its end.
      if (t >= size_t(MeshRecord.TriangleCount)) return -1.0f;
      for (int k = 0; k < 3; ++k) {
        const Vec3f& p = MeshRecord.Positions[MeshRecord.Triangles[t][k]];
        worst = std::max({worst, std::fabs(corners[k].x - p.x), std::fabs(corners[k].y - p.y),
                          std::fabs(corners[k].z - p.z)});
      }
      ++t;
    }
  return t == size_t(MeshRecord.TriangleCount) ? worst : -1.0f;
}

// Both export layouts read by pycollada: one geometry per object after a
// COLLADA import, one for a plain model; the same triangles in order.
TEST_F(Collada, PyColladaReadsBothLayouts) {
  if (!PyColladaAvailable()) GTEST_SKIP() << "python3-collada is not installed";
  ASSERT_TRUE(ImportCollada(Write(Document({kSquare, kHexagon}))));
  ASSERT_TRUE(WriteCollada(dir_.Path("objects.dae")));
  std::vector<PyColladaSet> sets = ReadWithPyCollada(dir_.Path("objects.dae"), dir_.Path("o.txt"));
  ASSERT_EQ(sets.size(), 2u);
  // The two sets' position counts, 4 and 6, must add up to the model's 10 vertices.
  EXPECT_EQ(sets[0].positions + sets[1].positions, 10);
  EXPECT_EQ(sets[0].triangles.size(), 2u);
  EXPECT_EQ(sets[1].triangles.size(), 3u);
  EXPECT_LT(WorstCornerDifference(sets), 1e-5f);
  EXPECT_GE(WorstCornerDifference(sets), 0.0f);
  testing_support::LoadModel(testing_support::Icosphere(2));
  ASSERT_TRUE(WriteCollada(dir_.Path("sphere.dae")));
  sets = ReadWithPyCollada(dir_.Path("sphere.dae"), dir_.Path("s.txt"));
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0].positions, 162);
  EXPECT_EQ(sets[0].triangles.size(), 320u);
  const float worst = WorstCornerDifference(sets);
  EXPECT_GE(worst, 0.0f);
  EXPECT_LT(worst, 1e-5f);
}

// Both export layouts imported by Blender: the same objects, points and
// triangles.
TEST_F(Collada, BlenderReadsBothLayouts) {
  if (std::system("command -v blender >/dev/null") != 0) GTEST_SKIP() << "blender is not installed";
  ASSERT_TRUE(ImportCollada(Write(Document({kSquare, kHexagon}))));
  ASSERT_TRUE(WriteCollada(dir_.Path("objects.dae")));
  testing_support::LoadModel(testing_support::Icosphere(2));
  ASSERT_TRUE(WriteCollada(dir_.Path("sphere.dae")));
  // The script prints one "name vertices triangles" line per object. The object layout gives the
  // square (4, 2) and the hexagon (6, 3); the sphere gives one object.
  for (const auto& [file, expected] : std::vector<std::pair<std::string, std::vector<int>>>{
           {"objects.dae", {4, 2, 6, 3}}, {"sphere.dae", {162, 320}}}) {
    SCOPED_TRACE(file);
    const std::string out = dir_.Path(file + ".txt");
    std::system(("blender -b --factory-startup --python '" SORVANE_MESHIO_DATA_DIR
                 "/blender_collada_counts.py' -- '" +
                 dir_.Path(file) + "' '" + out + "' > /dev/null 2>&1")
                    .c_str());
    std::istringstream in(ReadFile(out));
    std::vector<int> counts;
    std::string name;
    int vertices = 0, triangles = 0;
    while (in >> name >> vertices >> triangles) counts.insert(counts.end(), {vertices, triangles});
    EXPECT_EQ(counts, expected) << ReadFile(out);
  }
}

TEST_F(Collada, ModelWithoutTrianglesIsNotExported) {
  // No model with triangles has been loaded in this test, so the writer refuses and returns false.
  EXPECT_FALSE(WriteCollada(dir_.Path("none.dae")));
}

// Real files of assimp-testmodels, read by our reader and by Assimp.
class ColladaRealFiles : public Collada {
 protected:
  void SetUp() override {
    Collada::SetUp();
    // ReadFile of a missing file gives an empty string, which here stands for the package not
    // being installed.
    if (ReadFile(std::string(kAssimpModels) + "/duck.dae").empty())
      GTEST_SKIP() << "assimp-testmodels is not installed";
  }
};

TEST_F(ColladaRealFiles, TriangulatedFilesMatchAssimp) {
  struct Case {
    const char* file;
    int objects, vertices, triangles;
  };
  for (const Case& c : {Case{"duck_triangulate.dae", 1, 2108, 4212},
                        Case{"COLLADA_triangulate.dae", 2, -1, 6722}}) {
    SCOPED_TRACE(c.file);
    const std::string path = std::string(kAssimpModels) + "/" + c.file;
    ASSERT_TRUE(ImportCollada(path));
    EXPECT_EQ(MeshObjectCount, c.objects);
    if (c.vertices > 0) {
      EXPECT_EQ(MeshRecord.VertexCount, c.vertices);
    }
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
    // Assimp's meshes before any transform: the same corner positions,
    // triangle by triangle.
    const aiScene* scene = aiImportFile(path.c_str(), 0);
    ASSERT_NE(scene, nullptr);
    size_t t = 0;
    float worst = 0.0f;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
      const aiMesh* mesh = scene->mMeshes[m];
      for (unsigned f = 0; f < mesh->mNumFaces && t < size_t(MeshRecord.TriangleCount); ++f, ++t)
        for (int k = 0; k < 3; ++k) {
          const aiVector3D& a = mesh->mVertices[mesh->mFaces[f].mIndices[k]];
          const Vec3f& p = MeshRecord.Positions[MeshRecord.Triangles[t][k]];
          worst = std::max({worst, std::fabs(a.x - p.x), std::fabs(a.y - p.y), std::fabs(a.z - p.z)});
        }
    }
    EXPECT_EQ(t, size_t(c.triangles));
    EXPECT_LT(worst, 1e-4f);
    aiReleaseImport(scene);
  }
}

// The triangulated test files equal pycollada's arrays, triangle by
// triangle.
TEST_F(ColladaRealFiles, TriangulatedFilesMatchPyCollada) {
  if (!PyColladaAvailable()) GTEST_SKIP() << "python3-collada is not installed";
  for (const char* file : {"duck_triangulate.dae", "COLLADA_triangulate.dae"}) {
    SCOPED_TRACE(file);
    const std::string path = std::string(kAssimpModels) + "/" + file;
    const std::vector<PyColladaSet> sets = ReadWithPyCollada(path, dir_.Path("real.txt"));
    ASSERT_FALSE(sets.empty());
    ASSERT_TRUE(ImportCollada(path));
    // Each pycollada triangle set must be one model object.
    EXPECT_EQ(MeshObjectCount, int32_t(sets.size()));
    const float worst = WorstCornerDifference(sets);
    EXPECT_GE(worst, 0.0f);
    EXPECT_LT(worst, 1e-4f);
  }
}

TEST_F(ColladaRealFiles, PolylistDuckGivesItsPoints) {
  const std::string path = std::string(kAssimpModels) + "/duck.dae";
  // The untriangulated duck is refused by the triangle reader without a dialog. The point reader
  // still returns all 2108 positions and no triangles.
  EXPECT_FALSE(ImportCollada(path));
  EXPECT_TRUE(dialogs->boxes.empty());
  ASSERT_TRUE(ReadColladaObjects(path));
  EXPECT_EQ(MeshRecord.VertexCount, 2108);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
}

}  // namespace
