// The Batch Process import and export commands through the scripted dialog
// seam, on file series written here and on real files nobody here wrote.
#include "reconstruction/batch_objects.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <vtkCleanPolyData.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPLYReader.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSTLReader.h>
#include <vtkTransform.h>
#include <vtkTriangleFilter.h>

#include "meshio/fcs_io.h"
#include "meshio/state.h"
#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/object_palette.h"
#include "model/scene_objects.h"
#include "platform/file_choosers.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes the text byte for byte, with no newline translation.
void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

std::string ReadText(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A PTS file: the matrix rows, then the points as stored (the reader maps
// them by the matrix).
std::string PtsText(const double m[16], const std::vector<Vec3f>& points) {
  // A fixed header, then the 4x4 matrix m row by row (row-major), an identity projection, the
  // vertex count and one line per point, each number printed by %f with six decimals.
  std::string t = "#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform Matrix\n";
  char line[256];
  for (int r = 0; r < 4; ++r) {
    std::snprintf(line, sizeof line, "%f %f %f %f\n", m[4 * r], m[4 * r + 1], m[4 * r + 2],
                  m[4 * r + 3]);
    t += line;
  }
  t += "Projection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  t += "Number of Vertices : " + std::to_string(points.size()) + "\n";
  for (const Vec3f& p : points) {
    std::snprintf(line, sizeof line, "%f %f %f\n", p.x, p.y, p.z);
    t += line;
  }
  return t;
}

std::string XyzText(const std::vector<Vec3f>& points) {
  std::string t;
  char line[128];
  for (const Vec3f& p : points) {
    std::snprintf(line, sizeof line, "%f %f %f\n", p.x, p.y, p.z);
    t += line;
  }
  return t;
}

std::string FcsText(const testing_support::MeshData& m) {
  // An FCS text with an identity projection, the vertex and face counts, no vertex or face
  // colours, then the positions and the zero-based triangle indices.
  std::string t = "Faces Format v2.0\nShell type : MEASURED\nProjection Matrix\n1 0 0 0\n0 1 0 0\n"
                  "0 0 1 0\n0 0 0 1\nNumber of Vertices : " +
                  std::to_string(m.positions.size()) + "\nNumber of Faces : " +
                  std::to_string(m.triangles.size()) + "\nVertex Colors : 0\nFace Colors : 0\n";
  char line[128];
  for (const Vec3f& p : m.positions) {
    std::snprintf(line, sizeof line, "%f %f %f\n", p.x, p.y, p.z);
    t += line;
  }
  for (const Triangle& f : m.triangles) t += std::to_string(f[0]) + " " + std::to_string(f[1]) + " " +
                                             std::to_string(f[2]) + "\n";
  return t;
}

// x cycles through x0 to x0+6, y goes up by one every 7 points and z cycles through 0, 0.5 and 1;
// e.g. Cloud(10, 0) point 8 is (1, 1, 1).
std::vector<Vec3f> Cloud(int n, float x0) {
  std::vector<Vec3f> p;
  for (int i = 0; i < n; ++i) p.emplace_back(x0 + float(i % 7), float(i / 7), float(i % 3) * 0.5f);
  return p;
}

class BatchObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("sorvane-batch-" + std::to_string(::getpid()));
    // Emptied first, so files left by an earlier run with the same process id cannot be picked up.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    saved_title_ = Hooks().apply_window_title;
    // The saved hook is put back in TearDown; this one records the last title set.
    Hooks().apply_window_title = [this](const std::string& t) { title_ = t; };
    // The palette is built only when none exists yet.
    if (!ObjectPalette) InitObjectPalette();
  }
  void TearDown() override {
    Hooks().apply_window_title = saved_title_;
    // Clears the model, the scene object list, its count and the point-only flag, so each test
    // starts its counts from zero.
    ResetSystem(true);
    FreeSceneObjectList();
    SceneObjectCount = 0;
    PointOnlyImport = 0;
    fs::remove_all(dir_);
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // Queues one open-chooser answer: the full paths of the given names plus the filter index.
  void Choose(const std::vector<std::string>& names, int filter = 0) {
    std::vector<std::string> paths;
    for (const auto& n : names) paths.push_back(Path(n));
    dialogs_->file_answers.push_back(paths);
    dialogs_->filter_answers.push_back(filter);
  }
  // The save chooser's answer: a base path and its filter entry (0-based).
  void Save(const std::string& name, int filter) {
    dialogs_->file_answers.push_back({Path(name)});
    dialogs_->filter_answers.push_back(filter);
  }
  // Counts come from the Normals filter's output, that is from what the object shows, not from its
  // raw PolyData.
  static vtkIdType ShownPoints(int i) {
    vtkPolyDataNormals* n = SceneObjectList[i].Normals;
    return n->GetOutput()->GetNumberOfPoints();
  }
  static vtkIdType ShownTriangles(int i) {
    return SceneObjectList[i].Normals->GetOutput()->GetNumberOfPolys();
  }

  fs::path dir_;
  std::string title_;
  std::function<void(const std::string&)> saved_title_;
  testing_support::ScopedScriptedDialogs dialogs_;
};

TEST_F(BatchObjects, PointSeriesSkipsOtherEndingsAndNamesTheFirstFile) {
  WriteText(Path("a.xyz"), XyzText(Cloud(10, 0)));
  // A comma-separated asc file with 3 points; c.txt has an ending the point import does not take.
  WriteText(Path("b.asc"), "1, 2, 3\n4, 5, 6\n7, 8, 9\n");
  WriteText(Path("c.txt"), XyzText(Cloud(5, 0)));
  Choose({"a.xyz", "b.asc", "c.txt"});
  BatchImportPointCloudsCallback();

  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].title, "Open Point Cloud File");
  EXPECT_EQ(dialogs_->boxes[0].text, kBatchPointCloudFilter);
  // 2 objects and 10 + 3 = 13 vertices, so the 5 points of c.txt were not loaded.
  EXPECT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(MeshRecord.VertexCount, 13);
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(PointOnlyImport, 1);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);
  // The title names the first chosen file only.
  EXPECT_EQ(title_, std::string(MainWindowTitle) + " - Batch Process - a.xyz");
  // xyz keeps the file's (grey) colours, asc takes palette entry 1.
  EXPECT_FLOAT_EQ(MeshRecord.Colors[0].r, 0.9f);
  // Index 10 is the first asc point, right after the 10 xyz points.
  EXPECT_EQ(MeshRecord.Colors[10].r, ObjectPalette[1].r);
  EXPECT_EQ(MeshRecord.Colors[12].b, ObjectPalette[1].b);
  // The last asc line, (7, 8, 9), lands at index 12.
  EXPECT_EQ(MeshRecord.Positions[12], Vec3f(7, 8, 9));
}

TEST_F(BatchObjects, CancelledChoosersChangeNothing) {
  WriteText(Path("a.xyz"), XyzText(Cloud(10, 0)));
  Choose({"a.xyz"});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 1);
  SceneObject* list = SceneObjectList;
  const int32_t vertices = MeshRecord.VertexCount;

  dialogs_->file_answers.push_back({});  // cancel
  BatchImportPointCloudsCallback();
  dialogs_->file_answers.push_back({});
  BatchImportMeshesCallback();
  dialogs_->file_answers.push_back({});
  BatchExportPointCloudsCallback();
  dialogs_->file_answers.push_back({});
  BatchExportMeshesCallback();
  // The list pointer is the same, so no cancelled import rebuilt the scene object list.
  EXPECT_EQ(SceneObjectList, list);
  EXPECT_EQ(SceneObjectCount, 1);
  EXPECT_EQ(MeshRecord.VertexCount, vertices);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "a.xyz");
}

TEST_F(BatchObjects, PtsIsKnownByItsLastLettersAndRoundTripsMatrixAndPoints) {
  // A turn of 90 degrees about z and a shift.
  const double m[16] = {0, -1, 0, 5, 1, 0, 0, -2, 0, 0, 1, 3, 0, 0, 0, 1};
  const std::vector<Vec3f> stored = Cloud(12, 1);
  // The name has no dot; it must be recognised as PTS by its last three letters.
  WriteText(Path("scanpts"), PtsText(m, stored));
  Choose({"scanpts"});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 1);
  ASSERT_EQ(MeshRecord.VertexCount, 12);
  // Mapped by the matrix: (x, y, z) -> (5 - y, x - 2, z + 3).
  for (int i = 0; i < 12; ++i) {
    // E.g. stored point 0 of Cloud(12, 1) is (1, 0, 0) and must be shown at (5, -1, 3).
    EXPECT_NEAR(MeshRecord.Positions[i].x, 5 - stored[i].y, 1e-5);
    EXPECT_NEAR(MeshRecord.Positions[i].y, stored[i].x - 2, 1e-5);
    EXPECT_NEAR(MeshRecord.Positions[i].z, stored[i].z + 3, 1e-5);
  }
  const std::vector<Vec3f> shown(MeshRecord.Positions, MeshRecord.Positions + 12);

  // Filter 0 saves PTS; each object's file is the base name plus _ and its index, so one object
  // gives out_0.pts.
  Save("out", 0);
  BatchExportPointCloudsCallback();
  EXPECT_EQ(dialogs_->boxes.back().title, "Save File As");
  EXPECT_EQ(dialogs_->boxes.back().text, kBatchPointCloudSaveFilter);
  ASSERT_TRUE(fs::exists(Path("out_0.pts")));
  const std::string written = ReadText(Path("out_0.pts"));
  // The written file must start with the same header and the original matrix's first row, printed
  // with six decimals.
  EXPECT_EQ(written.rfind("#Version 1.0\nShell type : MEASURED\nImage File : (NONE)\nTransform "
                          "Matrix\n0.000000 -1.000000 0.000000 5.000000\n",
                          0),
            0u);
  EXPECT_NE(written.find("Projection Matrix\n1.000000 0.000000 0.000000 0.000000\n"),
            std::string::npos);
  EXPECT_NE(written.find("Number of Vertices : 12\n"), std::string::npos);

  Choose({"out_0.pts"});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 1);
  // Reimporting restores the original matrix and the same shown positions, so the file's points,
  // mapped by that matrix, give back what was shown.
  vtkMatrix4x4* back = SceneObjectList[0].Transform->GetMatrix();
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(back->GetElement(r, c), m[4 * r + c], 1e-6);
  ASSERT_EQ(MeshRecord.VertexCount, 12);
  for (int i = 0; i < 12; ++i) {
    EXPECT_NEAR(MeshRecord.Positions[i].x, shown[i].x, 1e-5);
    EXPECT_NEAR(MeshRecord.Positions[i].y, shown[i].y, 1e-5);
    EXPECT_NEAR(MeshRecord.Positions[i].z, shown[i].z, 1e-5);
  }
}

TEST_F(BatchObjects, SeriesNamesFollowTheTypedPathAndFailedWritesAreNamed) {
  WriteText(Path("a.xyz"), XyzText(Cloud(10, 0)));
  WriteText(Path("b.xyz"), XyzText(Cloud(8, 20)));
  Choose({"a.xyz", "b.xyz"});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 2);

  // Filter 1 saves xyz; a typed ending stays in the base name and the index and the filter's
  // ending are added after it, e.g. part.xyz_0.xyz.
  Save("part.xyz", 1);
  BatchExportPointCloudsCallback();
  EXPECT_TRUE(fs::exists(Path("part.xyz_0.xyz")));
  EXPECT_TRUE(fs::exists(Path("part.xyz_1.xyz")));
  // Filter 2 saves asc.
  Save("part", 2);
  BatchExportPointCloudsCallback();
  EXPECT_TRUE(fs::exists(Path("part_0.asc")));
  EXPECT_TRUE(fs::exists(Path("part_1.asc")));
  EXPECT_TRUE(dialogs_->MessageLog().empty());

  // A folder that does not exist: every file fails, all named in one box,
  // none left behind.
  Save("missing/part", 0);
  BatchExportPointCloudsCallback();
  ASSERT_EQ(dialogs_->MessageLog().size(), 1u);
  // One Error box holds the failure text, then each failed path on its own line in object order,
  // with the .pts ending of filter 0.
  EXPECT_EQ(dialogs_->MessageLog()[0], "Error|" + std::string(kBatchWriteFailedText) + "\n" +
                                           Path("missing/part_0.pts") + "\n" +
                                           Path("missing/part_1.pts"));
}

TEST_F(BatchObjects, MeshExportSkipsObjectsWithoutTrianglesAndKeepsTheNumbering) {
  WriteText(Path("a.fcs"), FcsText(testing_support::UnitCube()));
  WriteText(Path("b.fcs"), FcsText(testing_support::Box({2, 0, 0}, {3, 1, 1})));
  Choose({"a.fcs", "b.fcs"});
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  EXPECT_EQ(MeshRecord.VertexCount, 16);
  EXPECT_EQ(MeshRecord.TriangleCount, 24);
  EXPECT_EQ(title_, std::string(MainWindowTitle) + " - Batch Process - a.fcs");
  // Object 0 shown as points only.
  SceneObjectList[0].Normals = vtkSmartPointer<vtkPolyDataNormals>::New();

  // Filters 0, 2 and 3 save ply, obj and fcs; object 0 is skipped, but object 1 still gets _1, so
  // the number follows the object index.
  for (int filter : {0, 2, 3}) {
    Save("mesh", filter);
    BatchExportMeshesCallback();
  }
  for (const char* ending : {"ply", "obj", "fcs"}) {
    EXPECT_FALSE(fs::exists(Path(std::string("mesh_0.") + ending))) << ending;
    EXPECT_TRUE(fs::exists(Path(std::string("mesh_1.") + ending))) << ending;
  }
  int32_t v = 0, t = 0;
  // The box file holds 8 vertices and 12 triangles, like the unit cube.
  ASSERT_TRUE(ReadFcsCounts(Path("mesh_1.fcs"), &v, &t));
  EXPECT_EQ(v, 8);
  EXPECT_EQ(t, 12);
}

TEST_F(BatchObjects, FcsObjectsFrom99OnTakePaletteEntryZero) {
  const std::string text = FcsText(testing_support::UnitCube());
  std::vector<std::string> names;
  // 120 identical cube files of 8 vertices each, so object k starts at vertex 8k.
  for (int i = 0; i < 120; ++i) {
    names.push_back("m" + std::to_string(i) + ".fcs");
    WriteText(Path(names.back()), text);
  }
  Choose(names);
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 120);
  ASSERT_EQ(MeshRecord.VertexCount, 960);
  for (int k : {0, 1, 50, 98, 99, 100, 119}) {
    // Objects 0 to 98 take palette entry k and objects from 99 on take entry 0; alpha is 1 in
    // every case.
    const ColorRGBA expected = ObjectPalette[k < 99 ? k : 0];
    const ColorRGBA& c = MeshRecord.Colors[8 * k];
    EXPECT_EQ(c.r, expected.r) << k;
    EXPECT_EQ(c.g, expected.g) << k;
    EXPECT_EQ(c.b, expected.b) << k;
    EXPECT_EQ(c.a, 1.0f);
  }
}

TEST_F(BatchObjects, TranslateMovesObjectsAndModelByOneVectorAndKeepsPlyTriangles) {
  // Two clouds.
  WriteText(Path("a.xyz"), XyzText(Cloud(10, 0)));
  WriteText(Path("b.asc"), "1, 2, 3\n4, 5, 6\n7, 8, 9\n");
  Choose({"a.xyz", "b.asc"});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(MeshRecord.VertexCount, 13);
  const std::vector<Vec3f> before(MeshRecord.Positions, MeshRecord.Positions + 13);
  const Vec3f min_before = MeshRecord.BoundsMin;
  // With the first argument false, (1.5, -2, 0.25) is added to every model vertex, to the bounds
  // and to each object's polydata.
  TransformSceneObjects(false, 1.5, -2, 0.25, 0);
  for (int i = 0; i < 13; ++i) EXPECT_EQ(MeshRecord.Positions[i], before[i] + Vec3f(1.5f, -2, 0.25f));
  EXPECT_EQ(MeshRecord.BoundsMin, min_before + Vec3f(1.5f, -2, 0.25f));
  double p[3];
  SceneObjectList[1].PolyData->GetPoint(2, p);
  // Point 2 of the asc object was (7, 8, 9) and becomes (8.5, 6, 9.25).
  EXPECT_EQ(Vec3f(float(p[0]), float(p[1]), float(p[2])), Vec3f(8.5f, 6, 9.25f));

  // A ply mesh list: the triangles stay, shown meshes and model move.
  const testing_support::MeshData cube = testing_support::UnitCube();
  // An ASCII PLY of the unit cube: 8 vertices and 12 faces, each a list of 3 indices.
  std::string ply = "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float "
                    "y\nproperty float z\nelement face 12\nproperty list uchar int "
                    "vertex_indices\nend_header\n";
  for (const Vec3f& q : cube.positions) ply += XyzText({q});
  for (const Triangle& f : cube.triangles)
    ply += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
  WriteText(Path("c.ply"), ply);
  WriteText(Path("d.ply"), ply);
  Choose({"c.ply", "d.ply"});
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  ASSERT_EQ(MeshRecord.TriangleCount, 24);
  // Both cubes span z from 0 to 1, so a shift of 10 in z gives bounds from 10 to 11, and no
  // triangle may be lost.
  TransformSceneObjects(false, 0, 0, 10, 0);
  EXPECT_EQ(ShownTriangles(0), 12);
  EXPECT_EQ(ShownTriangles(1), 12);
  EXPECT_EQ(MeshRecord.TriangleCount, 24);
  EXPECT_EQ(MeshRecord.BoundsMin.z, 10.0f);
  EXPECT_EQ(MeshRecord.BoundsMax.z, 11.0f);
  // A turn keeps them too, and the normals follow.
  TransformSceneObjects(true, 0, 0, 1, 90);
  EXPECT_EQ(ShownTriangles(0), 12);
  EXPECT_EQ(MeshRecord.TriangleCount, 24);
  EXPECT_NEAR(MeshRecord.BoundsMin.x, -1.0f, 1e-5);
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 0.0f, 1e-5);
}

TEST_F(BatchObjects, RealFilesMatchTheGeometryLibrarysReaders) {
  const fs::path models = "/usr/share/assimp/models";
  const fs::path wuson = models / "PLY/Wuson.ply", cube = models / "PLY/cube.ply",
                 spider = models / "STL/Spider_binary.stl";
  if (!fs::exists(wuson) || !fs::exists(cube) || !fs::exists(spider))
    GTEST_SKIP() << "assimp-testmodels is not installed";
  // Full paths outside the test folder, queued without a filter answer.
  dialogs_->file_answers.push_back({wuson.string(), cube.string(), spider.string()});
  BatchImportMeshesCallback();
  ASSERT_EQ(SceneObjectCount, 3);

  // The program's PLY reader splits polygons into triangles: the reference
  // does too.
  auto cleaned = [](vtkAlgorithm* reader) {
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(reader->GetOutputPort());
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputConnection(triangles->GetOutputPort());
    // Tolerance 0 merges only points that coincide exactly; the conversion switches keep
    // degenerate triangles out of the polygon count.
    clean->SetTolerance(0);
    clean->ConvertLinesToPointsOn();
    clean->ConvertPolysToLinesOn();
    clean->ConvertStripsToPolysOn();
    clean->Update();
    vtkSmartPointer<vtkPolyData> out = clean->GetOutput();
    return out;
  };
  vtkIdType points = 0, triangles = 0;
  int i = 0;
  for (const fs::path& p : {wuson, cube}) {
    vtkNew<vtkPLYReader> reader;
    reader->SetFileName(p.c_str());
    vtkSmartPointer<vtkPolyData> ref = cleaned(reader);
    // Each object's shown counts must equal the cleaned reference for its own file; the sums give
    // the expected model totals.
    EXPECT_EQ(ShownPoints(i), ref->GetNumberOfPoints()) << p;
    EXPECT_EQ(ShownTriangles(i), ref->GetNumberOfPolys()) << p;
    points += ref->GetNumberOfPoints();
    triangles += ref->GetNumberOfPolys();
    ++i;
  }
  vtkNew<vtkSTLReader> stl;
  stl->SetFileName(spider.c_str());
  vtkSmartPointer<vtkPolyData> ref = cleaned(stl);
  EXPECT_EQ(ShownPoints(2), ref->GetNumberOfPoints());
  EXPECT_EQ(ShownTriangles(2), ref->GetNumberOfPolys());
  EXPECT_EQ(MeshRecord.VertexCount, points + ref->GetNumberOfPoints());
  EXPECT_EQ(MeshRecord.TriangleCount, triangles + ref->GetNumberOfPolys());
  EXPECT_EQ(ColorsShown, 1);
}

TEST_F(BatchObjects, RealCloudsAreReadWhole) {
  const char* data = "/usr/share/doc/libcgal-demo/data.tar.gz";
  if (!fs::exists(data)) GTEST_SKIP() << "libcgal-demo is not installed";
  const std::string command = std::string("tar -xzf ") + data + " -C " + dir_.string() +
                              " data/points_3/sphere_20k.xyz data/points_3/radar.xyz";
  // Here a failed extraction fails the test instead of skipping it.
  ASSERT_EQ(std::system(command.c_str()), 0);
  // The point lines of each file, counted independently.
  auto lines = [](const fs::path& p) {
    std::ifstream f(p);
    std::string line;
    int n = 0;
    while (std::getline(f, line)) {
      std::istringstream s(line);
      double x, y, z;
      n += bool(s >> x >> y >> z);
    }
    return n;
  };
  const fs::path sphere = dir_ / "data/points_3/sphere_20k.xyz",
                 radar = dir_ / "data/points_3/radar.xyz";
  dialogs_->file_answers.push_back({sphere.string(), radar.string()});
  BatchImportPointCloudsCallback();
  ASSERT_EQ(SceneObjectCount, 2);
  // Each object must hold every point line of its own file, and the model must hold the sum of
  // both.
  EXPECT_EQ(SceneObjectList[0].PolyData->GetNumberOfPoints(), lines(sphere));
  EXPECT_EQ(SceneObjectList[1].PolyData->GetNumberOfPoints(), lines(radar));
  EXPECT_EQ(MeshRecord.VertexCount, lines(sphere) + lines(radar));
}

}  // namespace
