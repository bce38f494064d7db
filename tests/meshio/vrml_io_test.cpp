// VRML 1.0, Inventor and VRML 2.0: the writers byte for byte, the passes'
// codes and lines, the scene graph's reading of VRML97 and X3D, the import
// and append roads, and the real files of Debian's assimp-testmodels.
#include "meshio/vrml_io.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "dispatch_test_util.h"
#include "meshio/append_dispatch.h"
#include "meshio/export_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/mesh_objects.h"
#include "meshio/scene_graph.h"
#include "meshio/state.h"
#include "meshio/text_exporters.h"
#include "model/mesh_record.h"
#include "model/object_palette.h"
#include "support/model_fixtures.h"

namespace {

namespace fs = std::filesystem;
using meshio_test::Box;
using meshio_test::ReadFile;
using meshio_test::Snapshot;

// Folder of the installed test models that the real-file test reads; that test skips itself when
// either of its two files is absent.
const std::string kModels = "/usr/share/assimp/models";

// The base fixture supplies dir, Write, dialogs and the model helpers used below; this class adds
// quiet wrappers around the import roads.
class VrmlTest : public meshio_test::DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    // Tests compare vertex colours with ObjectPalette entries by object index, so the palette is
    // set up again before each test.
    InitObjectPalette();
  }
  // A quiet read (the VRML 2.0 read pass lists its triangles on stdout).
  int Import(const std::string& path) {
    // Both streams are captured so the read prints nothing. Stdout is thrown away and stderr is
    // kept in stderr_text for the caller.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int r = ImportFile(path, 0);
    testing::internal::GetCapturedStdout();
    stderr_text = testing::internal::GetCapturedStderr();
    return r;
  }
  // The program's own VRML 2.0 reader alone (the wrl road tries the scene
  // graph before it).
  bool ImportOwnVrml2(const std::string& path) {
    testing::internal::CaptureStdout();
    // The triangles the read pass prints are kept in echoed, so a test can compare them with what
    // it expects.
    const bool r = ImportVrml(path, 0, 0, 1);
    echoed = testing::internal::GetCapturedStdout();
    return r;
  }
  // Only stdout is captured here; the result is AppendFile's own.
  bool Append(const std::string& path) {
    testing::internal::CaptureStdout();
    const bool r = AppendFile(path);
    testing::internal::GetCapturedStdout();
    return r;
  }
  // Each field holds the output of the last Import (stderr_text) or the last ImportOwnVrml2
  // (echoed). A later call overwrites it.
  std::string stderr_text, echoed;
};

// The coordinates 1.5, 2 and -1 make the writers show a fraction, a whole number and a sign on
// separate axes.
testing_support::MeshData OneTriangle() {
  return {{{0, 0, 0}, {1.5f, 0, 0}, {0, 2, -1}}, {Triangle(0, 1, 2)}};
}

// The point lines that the VRML 1.0 and Inventor texts share: three tabs, six decimals, and a
// comma after every point, the last one included.
const char* kPoints1 =
    "\t\t\t0.000000 0.000000 0.000000,\n\t\t\t1.500000 0.000000 0.000000,\n"
    "\t\t\t0.000000 2.000000 -1.000000,\n";

TEST_F(VrmlTest, WritersGiveTheirExactText) {
  testing_support::LoadModel(OneTriangle());
  const std::string v1 = dir.Path("a.wrl"), iv = dir.Path("a.iv"), v2 = dir.Path("b.wrl");
  ASSERT_EQ(WriteVrml1(v1), 1);
  ASSERT_EQ(WriteInventor(iv), 1);
  ASSERT_EQ(WriteVrml2(v2), 1);
  // The strings must match to the byte, including the trailing blanks in the Inventor text and the
  // differing tab depths of the three dialects.
  EXPECT_EQ(ReadFile(v1), std::string("#VRML V1.0 ascii\n# Created by KvqScanner v1.4.0\n"
                                       "Separator {\n\tMaterial {\n\t\tambientColor 0.1 0.1 0.1\n"
                                       "\t\tdiffuseColor 0.9 0.9 0.9\n\t}\n\tCoordinate3 {\n"
                                       "\t\t point [\n") +
                              kPoints1 +
                              "\t\t]\n\t}\n\tIndexedFaceSet {\n\t\t coordIndex [\n"
                              "\t\t\t0, 1, 2, -1\n\t\t]\n\t}\n}\n");
  EXPECT_EQ(ReadFile(iv),
            std::string("#Inventor V2.1 ascii \n# Created by KvqScanner v1.4.0\n \nSeparator { \n "
                        "\tShapeHints {\n\t\tvertexOrdering  COUNTERCLOCKWISE\n"
                        "\t\tshapeType       UNKNOWN_SHAPE_TYPE\n\t}\n\tMaterialBinding {\n"
                        "\t value PER_FACE\n\t}\n\tMaterial{\n\t\tambientColor 0.1 0.1 0.1\n"
                        "\t\tdiffuseColor [\n\t\t\t0.9 0.9 0.9,\n\t\t]\n\t}\n"
                        "\tCoordinate3 { \n \t\tpoint [\n") +
                kPoints1 +
                "\t\t] \n\t} \n\tIndexedFaceSet { \n\t\tcoordIndex [\n\t\t\t0, 1, 2, -1\n"
                "\t\t] \n\t} \n} \n");
  EXPECT_EQ(ReadFile(v2),
            "#VRML V2.0 utf8\n# Created by KvqScanner v1.4.0\nGroup {\n\tchildren [\n"
            "\t\tShape {\n\t\t\tappearance Appearance {\n\t\t\t\tmaterial Material {\n"
            "\t\t\t\t\tdiffuseColor 0.900000 0.900000 0.900000\n\t\t\t\t}\n\t\t\t}\n"
            "\tgeometry IndexedFaceSet {\n\t\tcoord Coordinate {\n\t\t\tpoint [\n"
            "\t\t\t\t0.000000 0.000000 0.000000,\n\t\t\t\t1.500000 0.000000 0.000000,\n"
            "\t\t\t\t0.000000 2.000000 -1.000000,\n\t\t\t]\n\t\t}\n\t\tcoordIndex ["
            "\n\t\t\t\t0, 1, 2, -1\n\t\t\t]\n\t\t}\n\t  }\n\t]\n}\n");
  // Nothing to write.
  testing_support::LoadModel({{{0, 0, 0}}, {}});
  // One point and no triangles: each writer returns 0. The check below shows that for c.wrl no
  // file is created.
  EXPECT_EQ(WriteVrml1(dir.Path("c.wrl")), 0);
  EXPECT_EQ(WriteInventor(dir.Path("c.iv")), 0);
  EXPECT_EQ(WriteVrml2(dir.Path("d.wrl")), 0);
  EXPECT_FALSE(fs::exists(dir.Path("c.wrl")));
}

// Each writer's file is read back into a model that starts as the cube. If the read were skipped,
// the cube's counts would fail the size asserts.
TEST_F(VrmlTest, WrittenFilesReadBackWithTheSamePointsAndTriangles) {
  const testing_support::MeshData sphere = testing_support::Icosphere(2);
  for (const auto& [writer, name] :
       std::vector<std::pair<int (*)(const std::string&), std::string>>{
           {WriteVrml1, "v1.wrl"}, {WriteInventor, "inv.iv"}, {WriteVrml2, "v2.wrl"}}) {
    SCOPED_TRACE(name);
    testing_support::LoadModel(sphere);
    ASSERT_EQ(writer(dir.Path(name)), 1);
    // The cube replaces the sphere first, so the checks below can only pass if the import really
    // reloaded the model.
    meshio_test::LoadCubeModel();
    ASSERT_EQ(Import(dir.Path(name)), 1);
    const testing_support::MeshData back = testing_support::CurrentModel();
    ASSERT_EQ(back.positions.size(), sphere.positions.size());
    ASSERT_EQ(back.triangles, sphere.triangles);
    for (size_t i = 0; i < back.positions.size(); ++i) {
      EXPECT_NEAR(back.positions[i].x, sphere.positions[i].x, 1e-6);
      EXPECT_NEAR(back.positions[i].z, sphere.positions[i].z, 1e-6);
    }
  }
}

// Three Shapes despite the name, 3 + 4 + 3 = 10 points. First, a red shape with commas. Second, a
// blue shape inside a DEF Transform: coordIndex comes before coord, there are no blanks around
// brackets, and a quad sits between two triangles. Third, a shape with no material whose second
// face indexes point 7 of its three.
const char* kTwoShapes =
    "#VRML V2.0 utf8\n"
    "Group { children [\n"
    "  Shape { appearance Appearance { material Material { diffuseColor 1 0 0 } }\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0, ] }\n"
    "      coordIndex [ 0, 1, 2, -1, 2, 1, 0, -1, ] } }\n"
    "  DEF T Transform { translation 10 0 0 children [\n"
    "  Shape{appearance Appearance{material Material{diffuseColor 0 0 1}}\n"
    "    geometry IndexedFaceSet{coordIndex[0 1 2 -1 0 1 2 3 -1 1 2 3 -1]coord Coordinate{point[\n"
    "      0 0 5 1 0 5 0 1 5 1 1 5]}}}\n"
    "  ] }\n"
    "  Shape { # no material\n"
    "    geometry IndexedFaceSet { coord Coordinate { point [ 0 0 9 1 0 9 0 1 9 ] }\n"
    "      coordIndex [ 0 1 2 -1 0 1 7 -1 ] } }\n"
    "] }\n";

TEST_F(VrmlTest, Vrml2ShapesKeepTheirColoursAndPaletteEntries) {
  const std::string path = Write(kTwoShapes, "three.wrl");
  // Commas between entries are blanks; a triangle past its object's points
  // is dropped. The own reader drops the quad between triangles; the scene
  // graph (the wrl road's second reader) fans it.
  const std::vector<Triangle> own = {Triangle(0, 1, 2), Triangle(2, 1, 0), Triangle(3, 4, 5),
                                     Triangle(4, 5, 6), Triangle(7, 8, 9)};
  // The quad 0 1 2 3 of the second shape, offset by its first point 3, fans to (3,4,5) and
  // (3,5,6). Those two go in after (3,4,5), giving seven triangles.
  std::vector<Triangle> fanned = own;
  fanned.insert(fanned.begin() + 3, {Triangle(3, 4, 5), Triangle(3, 5, 6)});
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road);
    meshio_test::LoadCubeModel();
    // Road 0 is the own VRML 2.0 reader alone; road 1 is the whole wrl import, where the scene
    // graph reads the file.
    ASSERT_TRUE(road == 0 ? ImportOwnVrml2(path) : Import(path) == 1);
    EXPECT_TRUE(dialogs->boxes.empty());
    ASSERT_EQ(MeshObjectCount, 3);
    ASSERT_EQ(MeshRecord.VertexCount, 10);
    EXPECT_EQ(ModelTriangles(), road == 0 ? own : fanned);
    // The Transform is not applied.
    EXPECT_EQ(MeshRecord.Positions[3].x, 0.0f);
    ASSERT_NE(MeshRecord.Colors, nullptr);
    // Colours are per vertex. Colors[0] and Colors[3] are the first points of the red and blue
    // shapes, each with alpha 1.
    EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1, 0, 0, 1));
    EXPECT_EQ(MeshRecord.Colors[3], ColorRGBA(0, 0, 1, 1));
    // The third shape has no material and takes the palette colour of its object index, 2.
    // Colors[9] is its last point.
    const ColorRGBA p2 = ObjectPalette[2];
    EXPECT_EQ(MeshRecord.Colors[9], ColorRGBA(p2.r, p2.g, p2.b, 1));
  }
  // The own reader's read pass lists the triangles it stores.
  ImportOwnVrml2(path);
  // rfind at position 0 tests that echoed starts with this text. The printed triangles use each
  // shape's own indices, so the third shape prints 0, 1, 2 rather than 7, 8, 9. The dropped quad
  // does not appear.
  EXPECT_EQ(echoed.rfind("0, 1, 2\n2, 1, 0\n0, 1, 2\n1, 2, 3\n0, 1, 2\n", 0), 0u);
}

// After the own reader's three-object import, the export writes each object's material colour with
// six decimals.
TEST_F(VrmlTest, Vrml2ExportWritesOneShapePerObjectUntilTheModelChanges) {
  ASSERT_TRUE(ImportOwnVrml2(Write(kTwoShapes, "three.wrl")));
  const std::string out = dir.Path("out.wrl");
  ASSERT_EQ(WriteVrml2(out), 1);
  const std::string text = ReadFile(out);
  EXPECT_NE(text.find("diffuseColor 1.000000 0.000000 0.000000\n"), std::string::npos);
  EXPECT_NE(text.find("diffuseColor 0.000000 0.000000 1.000000\n"), std::string::npos);
  // The second shape is indexed from 0 again.
  EXPECT_NE(text.find("coordIndex [\n\t\t\t\t0, 1, 2, -1\n\t\t\t\t1, 2, 3, -1\n\t\t\t]"),
            std::string::npos);
  // Read back: the same objects, points and triangles.
  const meshio_test::ModelSnapshot before = Snapshot();
  // Reading the export back must give three objects and the same positions and triangles as before
  // the export.
  ASSERT_EQ(Import(out), 1);
  EXPECT_EQ(MeshObjectCount, 3);
  EXPECT_EQ(Snapshot().positions, before.positions);
  EXPECT_EQ(Snapshot().triangles, before.triangles);
  // After an append: one block of the whole model in 0.9 grey.
  ASSERT_TRUE(Append(Write(kTwoShapes, "more.wrl")));
  ASSERT_EQ(WriteVrml2(out), 1);
  const std::string one = ReadFile(out);
  EXPECT_EQ(one.find("Shape {"), one.rfind("Shape {"));
  EXPECT_NE(one.find("diffuseColor 0.900000 0.900000 0.900000"), std::string::npos);
}

TEST_F(VrmlTest, PassesReturnTheirCodesAndLines) {
  struct Case {
    const char* text;
    int dialect;  // 1: VRML 1.0, 2: VRML 2.0
    int code;
    const char* line;
  };
  // The codes seen here: 2 when the header text is missing or too short, 3 for a header of another
  // dialect (Inventor included), 4 for a point list cut mid-point ("v"), 5 for a face that ends
  // early ("t"), and 1 when the read succeeds. The lower-case VRML 1.0 header is accepted and
  // prints nothing.
  const Case cases[] = {
      {"", 1, 2, "VRML header format error"},
      {"#VRML", 2, 2, "VRML header format error"},
      {"#VRML V2.0 utf8\n", 1, 3, "VRML1 header format error"},
      {"#Inventor V2.1 ascii\n", 1, 3, "VRML1 header format error"},
      {"#VRML V1.0 ascii\n", 2, 3, "VRML2 header format error"},
      {"#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0, 1 0 ] }", 1, 4, "VRML file format error: v"},
      {"#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0 ] } IndexedFaceSet { coordIndex [ 0 1 ] }",
       1, 5, "VRML file format error: t"},
      {"#vrml v1.0 ascii\nCoordinate3 { point [ 0 0 0 ] }", 1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = Write(c.text, "case.wrl");
    int32_t count = -1;
    testing::internal::CaptureStderr();
    // Dialect 1 runs the VRML 1.0 pass with its header words; dialect 2 runs the VRML 2.0 pass.
    const int code = c.dialect == 1 ? CountVrmlShapes(path, "#VRML", "V1.0", &count)
                     : CountVrml2Shapes(path, &count);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, c.code);
    // A failing pass prints its line between two blank lines, after "File descriptor 2: ". A
    // passing case must leave stderr empty.
    EXPECT_EQ(err, *c.line ? "\n\nFile descriptor 2: " + std::string(c.line) + "\n\n" : "");
  }
  int32_t count = -1;
  // A file that cannot be opened gives code 0, which is separate from the header codes.
  EXPECT_EQ(CountVrml2Shapes(dir.Path("missing.wrl"), &count), 0);
}

TEST_F(VrmlTest, Vrml1FacesAndObjects) {
  // Two objects; a quad between triangles is dropped; the last face goes
  // without its -1; the Inventor dialect reads the same body.
  const std::string body =
      "Separator { Coordinate3 { point [ 0 0 0, 1 0 0, 0 1 0, 1 1 0 ] }\n"
      "  IndexedFaceSet { coordIndex [ 0, 1, 2, -1, 0, 1, 3, 2, -1, 1, 3, 2, -1 ] }\n"
      "  Coordinate3 { point [ 5 5 5, 6 5 5, 5 6 5 ] }\n"
      "  IndexedFaceSet { coordIndex [ 2 1 0 ] } }\n";
  // Points 0 to 3 belong to the first object and 4 to 6 to the second. The first object keeps
  // (0,1,2) and (1,3,2), and the quad is dropped. The second object's unterminated 2 1 0, offset
  // by 4, becomes (6,5,4).
  ASSERT_EQ(Import(Write("#VRML V1.0 ascii\n" + body, "one.wrl")), 1);
  EXPECT_EQ(MeshObjectCount, 2);
  EXPECT_EQ(ModelTriangles(),
            (std::vector<Triangle>{Triangle(0, 1, 2), Triangle(1, 3, 2), Triangle(6, 5, 4)}));
  // Two objects, so each vertex gets its object's palette colour and the colour array exists.
  ASSERT_NE(MeshRecord.Colors, nullptr);  // two objects: palette colours
  ASSERT_EQ(Import(Write("#Inventor V2.1 ascii\n" + body, "one.iv")), 1);
  // The same body under the Inventor header yields the same three triangles.
  EXPECT_EQ(MeshRecord.TriangleCount, 3);
  // One object: no colour array.
  ASSERT_EQ(Import(Write("#VRML V1.0 ascii\nCoordinate3 { point [ 0 0 0 1 0 0 0 1 0 ] }\n"
                         "IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }",
                         "single.wrl")),
            1);
  // A model of one object gets no colour array at all.
  EXPECT_EQ(MeshRecord.Colors, nullptr);
}

TEST_F(VrmlTest, RefusedFilesKeepTheModel) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> boxes;
  };
  // Box builds the expected dialog-log entry from a title and a text. The cases list the boxes in
  // the order they appear.
  const std::string no_object = Box("Error", kVrmlNoObjectText);
  const std::string data = Box("Error", kFileDataErrorText);
  // nofaces.iv raises only the no-object box, and badpoint.iv raises no box at all. The wrl and
  // x3d cases end with the data-error box.
  const std::vector<Case> cases = {
      // Inventor under ".wrl" is tried only as VRML.
      {"inventor.wrl", "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0 1 0 0 0 1 0 ] }\n"
                       "IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }", {no_object, data}},
      {"empty.wrl", "#VRML V2.0 utf8\nGroup { }\n", {no_object, data}},
      {"points.wrl", "#VRML V2.0 utf8\nShape { geometry PointSet { coord Coordinate { point [ 0 0 0 1 1 1 ] } } }",
       {no_object, data}},
      {"nofaces.iv", "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0 1 0 0 0 1 0 ] }\n",
       {no_object}},
      {"badpoint.iv", "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0 1 0 ] }\n", {}},
      // Values that are not finite numbers never enter the model.
      {"nan.iv", "#Inventor V2.1 ascii\nCoordinate3 { point [ 0 0 0 1 nan 0 0 1 0 ] }\n"
                 "IndexedFaceSet { coordIndex [ 0 1 2 -1 ] }", {}},
      {"inf.x3d", "<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2'>"
                  "<Coordinate point='0 0 0 1 0 0 0 1e39 0'/></IndexedFaceSet></Shape></Scene></X3D>",
       {data}},
      // A Box among face sets refuses the scene graph's read.
      {"box.x3d",
       "<X3D><Scene><Shape><Box/></Shape><Shape><IndexedFaceSet coordIndex='0 1 2'>"
       "<Coordinate point='0 0 0 1 0 0 0 1 0'/></IndexedFaceSet></Shape></Scene></X3D>",
       {data}},
      {"use.x3d", "<X3D><Scene><Shape><IndexedFaceSet coordIndex='0 1 2'><Coordinate USE='c'/>"
                  "</IndexedFaceSet></Shape></Scene></X3D>", {data}},
      {"broken.x3d", "<X3D><Scene><Shape>", {data}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    meshio_test::LoadCubeModel();
    const meshio_test::ModelSnapshot before = Snapshot();
    // The log is cleared so it holds only this import's boxes. The append's boxes are never
    // checked.
    dialogs->Clear();
    // Every case must fail with 0, show exactly its boxes, and leave the cube as it was.
    EXPECT_EQ(Import(Write(c.text, c.name)), 0);
    EXPECT_EQ(dialogs->MessageLog(), c.boxes);
    EXPECT_TRUE(Snapshot() == before);
    // The append reads the same file that Write just created under c.name, and it must not change
    // the model either.
    EXPECT_FALSE(Append(dir.Path(c.name)));
    EXPECT_TRUE(Snapshot() == before);
  }
}

// The file carries a PROTO and a ROUTE that are never used, DEF names on the material and on the
// coordinates, and a second Shape that reuses those coordinates through USE C. Its coordIndex
// contains a quad, a face indexing point 9 of four, and a last face with no -1.
const char* kSceneFixture =
    "#VRML V2.0 utf8\n"
    "PROTO Unused [ field SFFloat f 1 ] { Group { } }\n"
    "Transform { children [\n"
    "  Shape { appearance Appearance { material DEF Red Material { diffuseColor 1 0 0 } }\n"
    "    geometry IndexedFaceSet { coord DEF C Coordinate { point [ 0 0 0, 1 0 0, 1 1 0, 0 1 0 ] }\n"
    "      coordIndex [ 0 1 2 3 -1 0 2 9 -1 0 1 2 ] } }\n"
    "  Shape { geometry IndexedFaceSet { coord USE C coordIndex [ 3 2 1 ] } }\n"
    "] }\n"
    "ROUTE A.b TO C.d\n";

TEST_F(VrmlTest, SceneGraphReadsDefUseAndFansPolygons) {
  SceneGraph graph;
  ASSERT_TRUE(graph.LoadVrml97Text(kSceneFixture));
  // Both Shapes are counted, the USE one included.
  EXPECT_EQ(CountSceneGraphShapes(graph), 2);
  // Through the wrl road: VRML 1.0 refuses, the scene graph reads it.
  ASSERT_EQ(Import(Write(kSceneFixture, "scene.wrl")), 1);
  ASSERT_EQ(MeshObjectCount, 2);
  // The quad fanned, the triangle past the points dropped, the last polygon
  // without its -1 kept; the second shape's coord resolved.
  EXPECT_EQ(ModelTriangles(), (std::vector<Triangle>{Triangle(0, 1, 2), Triangle(0, 2, 3),
                                                      Triangle(0, 1, 2), Triangle(7, 6, 5)}));
  // Eight points, because the second object gets its own copy of the four USE'd points. Its face 3
  // 2 1, offset by 4, gives (7,6,5).
  EXPECT_EQ(MeshRecord.VertexCount, 8);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  // Colors[0] is the red of the DEF Red material. Colors[4] is the second object's first point,
  // which has no material and so takes palette entry 1.
  EXPECT_EQ(MeshRecord.Colors[0], ColorRGBA(1, 0, 0, 1));
  const ColorRGBA p1 = ObjectPalette[1];
  EXPECT_EQ(MeshRecord.Colors[4], ColorRGBA(p1.r, p1.g, p1.b, 1));
  // The X3D form of the same scene reads the same.
  const std::string x3d =
      "<?xml version='1.0'?><X3D><Scene><Transform>"
      "<Shape><Appearance><Material DEF='Red' diffuseColor='1 0 0'/></Appearance>"
      "<IndexedFaceSet coordIndex='0 1 2 3 -1 0 2 9 -1 0 1 2'>"
      "<Coordinate DEF='C' point='0 0 0, 1 0 0, 1 1 0, 0 1 0'/></IndexedFaceSet></Shape>"
      "<Shape><IndexedFaceSet coordIndex='3 2 1'><Coordinate USE='C'/></IndexedFaceSet></Shape>"
      "<ROUTE fromNode='A' fromField='b' toNode='C' toField='d'/>"
      "</Transform></Scene></X3D>";
  // The wrl import is taken as the reference. The X3D text reads a comma-separated point attribute
  // and must give an identical snapshot.
  const meshio_test::ModelSnapshot wrl = Snapshot();
  ASSERT_EQ(Import(Write(x3d, "scene.x3d")), 1);
  EXPECT_TRUE(Snapshot() == wrl);
  // Appending the X3D file adds its objects after the model.
  ASSERT_TRUE(Append(dir.Path("scene.x3d")));
  // Appending the same two-object scene doubles the model: 8 + 8 points and 4 + 4 triangles.
  EXPECT_EQ(MeshRecord.VertexCount, 16);
  EXPECT_EQ(MeshRecord.TriangleCount, 8);
}

// The X3D export read back through the scene graph: the same points (the
// import moves the model to its barycentre, so compared relative to point 0)
// and triangles, one object; the writer stores no colour and no material,
// and a single object gets no palette colour, so the model has no colours.
TEST_F(VrmlTest, OurX3dExportReadsBackThroughTheSceneGraph) {
  const testing_support::MeshData box = testing_support::Box({-1, 2, 0.5f}, {3, 2.25f, 4});
  testing_support::LoadModel(box);
  const std::string path = dir.Path("export.x3d");
  // The X3D writer's result is only tested as true; the file is then read back by the ordinary
  // import.
  ASSERT_TRUE(WriteX3d(path));
  ASSERT_EQ(Import(path), 1);
  EXPECT_EQ(MeshObjectCount, 1);
  const testing_support::MeshData read = testing_support::CurrentModel();
  ASSERT_EQ(read.positions.size(), box.positions.size());
  EXPECT_EQ(read.triangles, box.triangles);
  for (size_t i = 0; i < box.positions.size(); ++i) {
    const Vec3f expected = box.positions[i] - box.positions[0];
    const Vec3f got = read.positions[i] - read.positions[0];
    EXPECT_NEAR(got.x, expected.x, 1e-5f) << i;
    EXPECT_NEAR(got.y, expected.y, 1e-5f) << i;
    EXPECT_NEAR(got.z, expected.z, 1e-5f) << i;
  }
  EXPECT_EQ(MeshRecord.Colors, nullptr);
}

// Long number fields are read in place from the file rather than through the
// XML parser: a 60 x 60 grid reads the same with "\n" or "\r\n" line ends,
// with a look-alike attribute inside a comment and CDATA, with the parser's
// whole road (the file holds the cut mark), and as its VRML97 twin.
TEST_F(VrmlTest, LongX3dFieldsReadAsTheirVrml97Twin) {
  // 60 × 60 = 3600 points, with z = (x·y) mod 7. After each x divisible by 3 the comma is followed
  // by a newline instead of a blank.
  const int n = 60;
  std::string points, indices;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x)
      points += std::to_string(x) + " " + std::to_string(y) + " " + std::to_string((x * y) % 7) +
                (x % 3 == 0 ? ",\n" : ", ");
  for (int y = 0; y + 1 < n; ++y)
    for (int x = 0; x + 1 < n; ++x) {
      // Cell i gives (i, i+1, i+n+1) and (i, i+n+1, i+n). 59 × 59 cells make 6962 triangles, the
      // count asserted below.
      const int i = y * n + x;
      indices += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + n + 1) +
                 " -1\n" + std::to_string(i) + " " + std::to_string(i + n + 1) + " " +
                 std::to_string(i + n) + " -1 ";
    }
  // This checks that the point text passes 4096 characters before the forms are compared.
  ASSERT_GT(points.size(), 4096u);
  ASSERT_EQ(Import(Write("#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate "
                         "{ point [ " +
                             points + " ] } coordIndex [ " + indices + " ] } }\n",
                         "grid.wrl")),
            1);
  // The VRML97 reading of the same lists is the reference for every X3D form below.
  const meshio_test::ModelSnapshot twin = Snapshot();
  ASSERT_EQ(MeshRecord.TriangleCount, 2 * (n - 1) * (n - 1));
  // Indices go in a double-quoted attribute and points in a single-quoted one. `before` is placed
  // ahead of the Shape.
  auto x3d = [&](const std::string& before) {
    return "<?xml version=\"1.0\"?>\n<X3D><Scene>" + before +
           "<Shape><IndexedFaceSet coordIndex=\"" + indices + "\">\n<Coordinate point='" + points +
           "'/></IndexedFaceSet></Shape></Scene></X3D>\n";
  };
  auto crlf = [](std::string text) {
    // A \r is inserted before each \n. Stepping i by 2 moves past the new \r and its \n, so the
    // same \n is not found again.
    for (size_t i = 0; (i = text.find('\n', i)) != std::string::npos; i += 2) text.insert(i, "\r");
    return text;
  };
  // The decoy is a Shape element with a point attribute of the same numbers. Inside a comment or
  // CDATA it must not be read as data.
  const std::string decoy = "<Shape point=\"" + points + "\"/>";
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"plain", x3d("")},
      {"crlf with decoys", crlf(x3d("<!-- " + decoy + " --><![CDATA[" + decoy + "]]>"))},
      {"holding the mark", x3d("<!-- \x01 -->")},
  };
  for (const auto& [name, text] : forms) {
    SCOPED_TRACE(name);
    meshio_test::LoadCubeModel();
    ASSERT_EQ(Import(Write(text, "grid.x3d")), 1);
    EXPECT_TRUE(Snapshot() == twin);
  }
}

TEST_F(VrmlTest, SceneGraphRefusesDamage) {
  // These are, in order: a file cut off inside the Shape, a USE of a name never DEFined, a face
  // that repeats one point, an index token "2x", and a VRML 1.0 header.
  const std::vector<std::string> bad = {
      "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coordIndex [ 0 1 2 ] ",
      "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord USE X coordIndex [ 0 1 2 ] } }",
      "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 ] } "
      "coordIndex [ 0 0 0 ] } }",
      "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord Coordinate { point [ 0 0 0 1 1 1 ] } "
      "coordIndex [ 0 1 2x ] } }",
      "#VRML V1.0 ascii\n",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    SceneGraph graph;
    PendingMeshObjects pending;
    pending.Create(1);
    // Loading, counting and reading short-circuit, so each case fails at whichever step refuses it
    // first.
    const bool read = graph.LoadVrml97Text(text) && CountSceneGraphShapes(graph) > 0 &&
                      ReadSceneGraphShapes(graph, pending.list, 1);
    EXPECT_FALSE(read);
  }
}

// The VRML 2.0 lists' plain entries are read in place from the buffer, every
// other entry token by token: both roads must give the same model, the
// same echoed triangles and the same refusals, for lists that mix the two
// (and across the reader's 1 MB buffer).
struct VrmlRoadResult {
  // position_bytes holds the raw bytes of the positions, so equality also tells apart floats that
  // compare equal, such as 0 and -0.
  bool read = false;
  meshio_test::ModelSnapshot model;
  std::string position_bytes, echoed;
  bool operator==(const VrmlRoadResult& o) const {
    return read == o.read && model == o.model && position_bytes == o.position_bytes &&
           echoed == o.echoed;
  }
};

class VrmlListRoadTest : public VrmlTest {
 protected:
  // The fast road is switched back on even when a test fails, so later tests never run on the
  // token road by accident.
  void TearDown() override {
    SetVrmlListFastPath(true);
    VrmlTest::TearDown();
  }
  // The model is reset to the cube before the read, so a refused file leaves the cube's snapshot
  // behind.
  VrmlRoadResult ReadBy(bool fast, const std::string& path) {
    SetVrmlListFastPath(fast);
    meshio_test::LoadCubeModel();
    VrmlRoadResult r;
    r.read = ImportOwnVrml2(path);
    r.echoed = echoed;
    r.model = Snapshot();
    if (!r.model.positions.empty())
      r.position_bytes.assign(reinterpret_cast<const char*>(r.model.positions.data()),
                              r.model.positions.size() * sizeof(Vec3f));
    SetVrmlListFastPath(true);
    return r;
  }
  // Reads the file both ways; the fast road's result.
  VrmlRoadResult ExpectSameByBothRoads(const std::string& path) {
    // The same file is read by the fast road first and then by the token road, and the two results
    // must be equal.
    const VrmlRoadResult fast = ReadBy(true, path);
    const VrmlRoadResult tokens = ReadBy(false, path);
    EXPECT_TRUE(fast == tokens);
    // If the point counts agree, this reports the first point whose bits differ, with both
    // readings, and then stops.
    if (fast.model.positions.size() == tokens.model.positions.size())
      for (size_t i = 0; i < fast.model.positions.size(); ++i)
        if (std::memcmp(&fast.model.positions[i], &tokens.model.positions[i], sizeof(Vec3f)) != 0) {
          ADD_FAILURE() << "point " << i << ": " << fast.model.positions[i].x << " "
                        << fast.model.positions[i].y << " " << fast.model.positions[i].z
                        << " against " << tokens.model.positions[i].x << " "
                        << tokens.model.positions[i].y << " " << tokens.model.positions[i].z;
          break;
        }
    return fast;
  }
};

// The colour 0.25 0.5 1 makes every case also pass a material's reading before the two lists.
std::string OneShape(const std::string& points, const std::string& indices) {
  return "#VRML V2.0 utf8\nShape { appearance Appearance { material Material { diffuseColor "
         "0.25 0.5 1 } }\n geometry IndexedFaceSet { coord Coordinate { point [ " +
         points + " ] }\n coordIndex [ " + indices + " ] } }\n";
}

TEST_F(VrmlListRoadTest, OddEntriesReadAsTheTokenRoadReadsThem) {
  struct Case {
    const char* name;
    std::string points, indices;
    int32_t vertices, triangles;  // as read (-1: refused)
  };
  const std::string square = "0 0 0, 1 0 0, 1 1 0, 0 1 0";
  // "0." followed by 98 zeros is a zero written in 100 characters.
  const std::string hundred_digits = "0." + std::string(98, '0');  // a 100-character zero
  // Where a token ends the point list, the points before it are kept. That is why several cases
  // read 3 of 4 points and one triangle. Indices with a sign, such as +2, are accepted. Faces that
  // reach past the points, that have four corners, or that follow a brace or a word are not kept.
  const std::vector<Case> cases = {
      {"plain", square, "0, 1, 2, -1, 0, 2, 3, -1", 4, 2},
      {"signs and points", "+1 -.5 1., .25 -0 +0.0e+0, 1E2 2e-3 -3.5E+1", "0 1 2 -1", 3, 1},
      {"sign after plus", "+-1 0 0, 1 0 0, 0 1 0", "0 1 2 -1", 3, 1},
      {"an exponent without digits ends the list", "0 0 0, 1 0 0, 0 1 0, 1e 0 0", "0 1 2 -1", 3, 1},
      {"hexadecimal ends the list", "0 0 0, 1 0 0, 0 1 0, 0x1 0 0", "0 1 2 -1", 3, 1},
      {"two points in one token", "0 0 0, 1 0 0, 0 1 0, 1.5.2 0 0", "0 1 2 -1", 3, 1},
      {"underflow ends the list", "0 0 0, 1 0 0, 0 1 0, 1e-50 0 0", "0 1 2 -1", 3, 1},
      {"out of range ends the list", "0 0 0, 1 0 0, 0 1 0, 1e39 0 0", "0 1 2 -1", 3, 1},
      {"many digits", "0.1234567890123456789012345 1234567890123456789012 0, 1 0 0, 0 1 0",
       "0 1 2 -1", 3, 1},
      {"long zeros",
       "0.000000000000000000000000000001 " + hundred_digits + " " + hundred_digits +
           "1, 1 0 0, 0 1 0, 0 0 1",
       "0 1 2 -1", 4, 1},
      {"halfway between two floats",
       "16777217 16777219.0 0.5000000298023223876953125, "
       "16777217.00000001 1.17549435e-38 -8.50705917e37, 0 1 0",
       "0 1 2 -1", 3, 1},
      {"comments and commas within entries", "0,0,0, 1 # the second\n 0 0,0 1 0\n#x\n,",
       "0,1,2,-1,# c\n2 1 0 -1", 3, 2},
      {"brackets against numbers", square + "]", "0 1 2 -1 0 2 3]", 4, 2},
      {"a quad among triangles", square, "0 1 2 -1 0 1 2 3 -1 +2 +3 +0 -1", 4, 2},
      {"no final -1", square, "0 1 2 -1 0 2 3", 4, 2},
      {"a face cut short", square, "0 1 2 -1 0 2", 4, 1},
      {"indices past the points and large", square,
       "0 1 2 -1 0 1 4 -1 0 1 999999999 -1 0 1 1234567890 -1 0 1 -00001 -1 3 2 1 -1", 4, 2},
      {"a brace inside the list", square, "0 1 2 -1 { 0 2 3 -1", 4, 1},
      {"a word inside the index list", square, "0 1 2 -1 a 0 2 3 -1", 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VrmlRoadResult r =
        ExpectSameByBothRoads(Write(OneShape(c.points, c.indices), "case.wrl"));
    // A refused read is recorded as -1 so it can be compared with the table's entries.
    EXPECT_EQ(r.read ? r.model.vertex_count : -1, c.vertices);
    EXPECT_EQ(r.read ? r.model.triangle_count : -1, c.triangles);
  }
}

// Whole files: the one walk gives what the size and read passes give one by
// one (points after their indices, a USE coord, two lists in one Shape,
// Shapes in lists and without a body), and where a colour's reading would
// take a word that the size pass acts on, the passes run one by one.
TEST_F(VrmlListRoadTest, WholeFilesReadAsTheSeparatePassesReadThem) {
  const std::string head = "#VRML V2.0 utf8\n";
  const std::string tri = "coord Coordinate { point [ 0 0 0, 1 0 0, 0 1 0 ] } ";
  struct Case {
    const char* name;
    std::string text;
    int32_t vertices, triangles;  // as read (-1: refused)
  };
  const std::vector<Case> cases = {
      {"three shapes", kTwoShapes, 10, 5},
      {"the scene fixture", kSceneFixture, 4, 1},
      {"two lists in one shape",
       head + "Shape { geometry IndexedFaceSet { " + tri + "coordIndex [ 0 1 2 -1 ] " + tri +
           "coordIndex [ 3 4 5 -1 2 1 0 -1 ] } }",
       6, 3},
      {"a colour cut short by the coordinates",
       head + "Shape { appearance Appearance { material Material { diffuseColor 1 0 " + tri +
           "} } geometry IndexedFaceSet { coordIndex [ 0 1 2 -1 ] } }",
       3, 1},
      {"a colour cut short by the indices",
       head +
           "Shape { appearance Appearance { material Material { diffuseColor 0.5 coordIndex "
           "[ 0 1 2 -1 ] } } geometry IndexedFaceSet { " +
           tri +
           "} }\n"
           "Shape { appearance Appearance { material Material { diffuseColor 0 1 0 } } "
           "geometry IndexedFaceSet { " +
           tri + "coordIndex [ 2 1 0 -1 ] } }",
       6, 1},
      {"a colour cut short by a word",
       head +
           "Shape { appearance Appearance { material Material { diffuseColor 1 x } }"
           " geometry IndexedFaceSet { " +
           tri + "coordIndex [ 0 1 2 -1 ] } }",
       3, 1},
      {"a shape without a body and one in a list",
       head + "Shape Shape [ Shape { geometry IndexedFaceSet { " + tri +
           "coordIndex [ 0 1 2 -1 ] } } ]",
       3, 1},
      {"the file ends inside a shape",
       head + "Shape { geometry IndexedFaceSet { " + tri + "coordIndex [ 0 1 2 -1 1 2 0", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VrmlRoadResult r = ExpectSameByBothRoads(Write(c.text, "whole.wrl"));
    EXPECT_EQ(r.read ? r.model.vertex_count : -1, c.vertices);
    EXPECT_EQ(r.read ? r.model.triangle_count : -1, c.triangles);
  }
}

// Entries of every form, over several megabytes: tokens and entries cut by
// the end of the reader's buffer wherever they fall.
TEST_F(VrmlListRoadTest, AFileLargerThanTheBufferReadsTheSameByBothRoads) {
  // Each form takes two ints. Forms with one %d ignore the second. Some forms add an exponent, a
  // trailing comma, or a comment line before the number.
  const char* forms[] = {"%d.%06d", "-%d.%d", "%d", "+%de-3", "%d.%dE2", "%d.%d,", "# c\n%d.%d"};
  std::string points, indices;
  const int n = 150000;
  uint32_t seed = 12345;
  // A fixed seed makes the multi-megabyte file the same on every run.
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  char number[64];
  for (int i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) {
      const char* form = forms[next() % 7];
      std::snprintf(number, sizeof number, form, int(next() % 100000), int(next() % 1000000));
      points += number;
      // Each point's third coordinate ends with ",\n", and the other two end with a blank.
      points += k < 2 ? " " : ",\n";
    }
  }
  for (int i = 0; i + 2 < n; ++i) {
    indices += std::to_string(i) + ", " + std::to_string(i + 1) + ", " + std::to_string(i + 2);
    // Each i with i % 97 == 0 gets a fourth index, making a quad that the reader drops.
    indices += i % 97 == 0 ? ", " + std::to_string(i) + ", -1,\n" : ", -1,\n";
  }
  const std::string text = OneShape(points, indices);
  // 3 << 20 bytes is three MiB, several times the reader's buffer, so entries fall across buffer
  // ends.
  ASSERT_GT(text.size(), 3u << 20);
  const VrmlRoadResult r = ExpectSameByBothRoads(Write(text, "large.wrl"));
  ASSERT_TRUE(r.read);
  EXPECT_EQ(r.model.vertex_count, n);
  // i runs from 0 to n−3, giving n−2 faces. (n−3)/97 + 1 of them are quads. For n = 150000 that is
  // 149998 − 1547 = 148451 triangles.
  EXPECT_EQ(r.model.triangle_count, n - 2 - (n - 3) / 97 - 1);
}

// The fast road's numbers are those of from_chars, bit for bit: plain
// decimals of 1 to 19 significant digits with points and exponents, and
// those that lie exactly or nearly halfway between two floats.
TEST_F(VrmlListRoadTest, NumbersAreTheCorrectlyRoundedFloats) {
  std::vector<std::string> texts;
  uint64_t seed = 99;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return seed >> 33;
  };
  for (int i = 0; i < 60000; ++i) {
    // Each decimal has 1 to 19 digits and a minus sign one time in three. A point is placed
    // `point` digits from the end, so point 0 gives a trailing point and point == digits gives
    // none.
    const int digits = 1 + int(next() % 19);
    std::string t;
    if (next() % 3 == 0) t += '-';
    for (int d = 0; d < digits; ++d) t += char('0' + next() % 10);
    const int point = int(next() % (digits + 1));
    if (point < digits) t.insert(t.size() - size_t(point), ".");
    // One in four decimals gets an exponent from −15 to 17.
    if (next() % 4 == 0) t += "e" + std::to_string(int(next() % 33) - 15);
    texts.push_back(t);
  }
  // Floats' midpoints and their neighbours, written in full.
  for (float f : {16777216.0f, 1.0f, 0.1f, 3.0e-5f, 123456.7f, 8.5e12f}) {
    // up is the next float away from zero for these positive values. mid is their exact midpoint
    // as a double, and it and its two double neighbours are printed with 15 to 17 significant
    // digits.
    const float up = std::nextafter(f, 2 * f);
    char text[64];
    const double mid = (double(f) + double(up)) / 2;
    for (double x : {mid, std::nextafter(mid, 0.0), std::nextafter(mid, 1e300)})
      for (const char* form : {"%.15g", "%.16g", "%.17g"}) {
        std::snprintf(text, sizeof text, form, x);
        texts.push_back(text);
      }
  }
  while (texts.size() % 3) texts.push_back("1");
  std::string points;
  for (size_t i = 0; i < texts.size(); ++i) points += texts[i] + (i % 3 == 2 ? ",\n" : " ");
  const VrmlRoadResult r =
      ExpectSameByBothRoads(Write(OneShape(points, "0 1 2 -1"), "numbers.wrl"));
  ASSERT_TRUE(r.read);
  ASSERT_EQ(size_t(r.model.vertex_count) * 3, texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    float expected = 0;
    const std::string& t = texts[i];
    // from_chars into a float is the reference reading. Each text must parse fully before it is
    // compared.
    ASSERT_EQ(std::from_chars(t.data(), t.data() + t.size(), expected).ec, std::errc()) << t;
    const Vec3f& p = r.model.positions[i / 3];
    // Text i is coordinate i % 3 of point i / 3, and it must match the reference bit for bit.
    const float got = i % 3 == 0 ? p.x : i % 3 == 1 ? p.y : p.z;
    ASSERT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << t << ": " << got << " against " << expected;
  }
}

// --- Real files ---

int DistinctColors(std::set<std::tuple<float, float, float>>* seen) {
  // Every vertex's rgb is added to the set, and the count of distinct colours is returned. Colors
  // must be non-null; the caller asserts it.
  for (int32_t i = 0; i < MeshRecord.VertexCount; ++i)
    seen->insert({MeshRecord.Colors[i].r, MeshRecord.Colors[i].g, MeshRecord.Colors[i].b});
  return int(seen->size());
}

TEST_F(VrmlTest, RealFilesAndTheirX3dTwins) {
  const std::string wuson = kModels + "/WRL/Wuson.wrl";
  const std::string capture = kModels + "/WRL/MotionCaptureROM.WRL";
  if (!fs::exists(wuson) || !fs::exists(capture)) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_EQ(Import(wuson), 1);
  EXPECT_EQ(MeshObjectCount, 1);
  EXPECT_EQ(MeshRecord.VertexCount, 3205);
  EXPECT_EQ(MeshRecord.TriangleCount, 3732);
  const meshio_test::ModelSnapshot wuson_model = Snapshot();
  ASSERT_EQ(Import(capture), 1);
  EXPECT_EQ(MeshObjectCount, 24);
  EXPECT_EQ(MeshRecord.TriangleCount, 2000);
  ASSERT_NE(MeshRecord.Colors, nullptr);
  std::set<std::tuple<float, float, float>> colors;
  // 24 objects share 8 colours, and none of them equals a palette entry for indices 0 to 23. So no
  // object fell back to its palette colour.
  EXPECT_EQ(DistinctColors(&colors), 8);
  for (int32_t i = 0; i < MeshObjectCount; ++i) {
    const ColorRGBA p = ObjectPalette[i];
    EXPECT_EQ(colors.count({p.r, p.g, p.b}), 0u) << "palette entry " << i;
  }
  const meshio_test::ModelSnapshot capture_model = Snapshot();
  // The X3D twins that view3dscene's converter makes read the same.
  if (std::system("command -v tovrmlx3d > /dev/null") != 0) GTEST_SKIP() << "tovrmlx3d is missing";
  for (const auto& [source, model] :
       {std::pair{wuson, wuson_model}, std::pair{capture, capture_model}}) {
    const std::string twin = dir.Path(fs::path(source).stem().string() + ".x3d");
    // Each source is converted to XML-encoded X3D in the test folder, with the converter's stderr
    // thrown away. Paths are single-quoted for the shell.
    ASSERT_EQ(std::system(("tovrmlx3d '" + source + "' --encoding=xml > '" + twin + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(Import(twin), 1) << twin;
    EXPECT_EQ(Snapshot().vertex_count, model.vertex_count);
    EXPECT_EQ(Snapshot().triangles, model.triangles);
    EXPECT_EQ(Snapshot().colors, model.colors);
  }
  // The two X3D test models (a sphere with text, extrusions) are refused.
  for (const char* name : {"ComputerKeyboard.x3d", "HelloX3dTrademark.x3d"}) {
    meshio_test::LoadCubeModel();
    const meshio_test::ModelSnapshot before = Snapshot();
    EXPECT_EQ(Import(kModels + "/X3D/" + name), 0) << name;
    EXPECT_TRUE(Snapshot() == before);
  }
}

}  // namespace
