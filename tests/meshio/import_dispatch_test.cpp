/*
 * Tests how imports are dispatched: a file's ending picks a row of the reader table, fallback
 * chains run in order, and a refusal shows at most one message box. Also covered are what a
 * success leaves behind (title, centring, points-only flag) and how the import,
 * import-without-barycentre and reload callbacks drive the chooser, the recent list and the model.
 * Most tests swap readers for fakes through the DispatchTest fixture, then compare the call log,
 * the boxes and a model snapshot. The rest write real files with Write and let the real readers
 * parse them.
 */
#include "meshio/import_dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/busy_flags.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "dispatch_test_util.h"
#include "meshio/state.h"
#include "platform/file_choosers.h"
#include "support/model_fixtures.h"

namespace {

using meshio_test::Box;
using meshio_test::DispatchTest;
using meshio_test::Snapshot;
using platform::Answer;

// Four vertices and two triangles whose lowest corner is (2, 2, 2), so a result still at (2, 2, 2)
// means file coordinates and anything else means the mesh was moved.
const std::string kTriangleObj = "v 2 2 2\nv 4 2 2\nv 2 4 2\nv 4 4 4\nf 1 2 3\nf 2 4 3\n";

class ImportDispatch : public DispatchTest {
 protected:
  // Every reader of the table a fake that succeeds.
  void FakeEveryReader() {
    // With every step of every chain faked to return 1, the first step of each chain already
    // succeeds, so the log holds only the first reader of a chain (a.3ds logs Import3ds, never
    // ImportWithAssimp).
    for (const ImportRoad& road : ImportRoads())
      for (const ImportStep& step : road.chain) FakeImport(step.reader, 1);
  }
  std::string Title() const {
    // Requires the current title to start with the main title: a shorter title would make substr
    // throw std::out_of_range.
    return CurrentWindowTitle.substr(std::string(MainWindowTitle).size());
  }
};

TEST_F(ImportDispatch, EndingsChooseTheirReaderWithoutRegardToCase) {
  FakeEveryReader();
  // The matching ignores case and needs no dot: "noDotply" still goes to ImportPly, while "ly" is
  // too short for any row. In "scan.ply.pcloud" only the last ending counts.
  const struct {
    const char* path;
    const char* reader;  // null: no row takes it
  } cases[] = {
      {"/m/a.ply", "ImportPly"},
      {"/m/a.PLY", "ImportPly"},
      {"/m/a.Ply", "ImportPly"},
      {"/m/a.pLy", "ImportPly"},
      {"/m/noDotply", "ImportPly"},
      {"/m/a.fcs", "ImportFcs"},
      {"/m/a.STL", "ImportStl"},
      {"/m/a.obj", "ImportObj"},
      {"/m/a.off", "ImportOff"},
      {"/m/a.coff", "ImportOff"},
      {"/m/a.3ds", "Import3ds"},
      {"/m/a.prj", "ImportWithAssimp"},
      {"/m/a.wrl", "ImportVrml1"},
      {"/m/a.x3d", "ImportSceneGraphMesh"},
      {"/m/a.X3D", "ImportSceneGraphMesh"},
      {"/m/a.iv", "ImportInventor"},
      {"/m/a.ctm", "ImportCtm"},
      {"/m/a.vtk", "ImportVtkPolyData"},
      {"/m/a.dcm", "ImportDicomIsoSurface"},
      {"/m/a.xyz", "ImportXyz"},
      {"/m/a.asc", "ImportAsc"},
      {"/m/scan.ply.pcloud", "ImportPcloud"},
      {"/m/a.pts", "ImportPts"},
      {"/m/a.b3d", "ImportWithAssimp"},
      {"/m/a.q3d", "ImportWithAssimp"},
      {"/m/a.ms3d", "ImportWithAssimp"},
      {"/m/a.max", "ImportWithAssimp"},
      {"/m/a.Md5Mesh", "ImportWithAssimp"},
      {"/m/a.lwo", "ImportWithAssimp"},
      {"/m/a.dae", "ImportWithAssimp"},
      {"/m/a.mesh.xml", "ImportWithAssimp"},
      {"/m/a.ifczip", "ImportWithAssimp"},
      {"/m/a.JPG", "LoadImageAsGrid"},
      {"/m/a.dib", "LoadImageAsGrid"},
      {"/m/a.mtl", nullptr},
      {"/m/a.txt", nullptr},
      {"ly", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    log.clear();
    dialogs->Clear();
    const int r = ImportFile(c.path, 1);
    // When there is no '/', rfind returns npos and npos + 1 wraps to 0, so "ly" keeps its whole
    // name.
    const std::string file = std::string(c.path).substr(std::string(c.path).rfind('/') + 1);
    if (c.reader) {
      EXPECT_EQ(r, 1);
      // The fake logs one entry per call, made of the reader name and the bare file name.
      EXPECT_EQ(log, std::vector<std::string>{std::string(c.reader) + " " + file});
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_TRUE(log.empty());
    }
    // Neither a success nor an unmatched ending shows a box; an unknown ending fails silently.
    EXPECT_TRUE(dialogs->boxes.empty());
  }
}

TEST_F(ImportDispatch, FallbackChainsRunInOrderAndReportWhenAllRefuse) {
  const struct {
    const char* path;
    // Each pair is a reader to fake and its result: 0 refuses, 1 succeeds, and for ImportObj, 2
    // passes the file on to the next step, as a material library does.
    std::vector<std::pair<const char*, int>> readers;
    std::vector<std::string> expected_log;
    int result;
    std::vector<std::string> boxes;
    int progress_ends;  // a success's view set-up ends it once
  } cases[] = {
      {"a.3ds",
       {{"Import3ds", 0}, {"ImportWithAssimp", 1}},
       {"Import3ds a.3ds", "ImportWithAssimp a.3ds"},
       1,
       {},
       1},
      {"a.wrl",
       {{"ImportVrml1", 0}, {"ImportSceneGraphMesh", 0}, {"ImportVrml2", 0}},
       {"ImportVrml1 a.wrl", "ImportSceneGraphMesh a.wrl", "ImportVrml2 a.wrl"},
       0,
       {Box("Error", kFileDataErrorText)},
       1},
      {"a.wrl",
       {{"ImportVrml1", 0}, {"ImportSceneGraphMesh", 1}, {"ImportVrml2", 1}},
       {"ImportVrml1 a.wrl", "ImportSceneGraphMesh a.wrl"},
       1,
       {},
       1},
      {"a.lwo",
       {{"ImportWithAssimp", 0}, {"ReadLwo", 0}},
       {"ImportWithAssimp a.lwo", "ReadLwo a.lwo"},
       0,
       {Box("Error", kFileDataErrorText)},
       0},
      // OBJ: a refusal is final; only a material library goes on.
      {"a.obj",
       {{"ImportObj", 0}, {"ImportWithAssimp", 1}},
       {"ImportObj a.obj"},
       0,
       {Box("Error", kFileDataErrorText)},
       0},
      {"a.obj",
       {{"ImportObj", 2}, {"ImportWithAssimp", 1}},
       {"ImportObj a.obj", "ImportWithAssimp a.obj"},
       1,
       {},
       1},
      {"a.obj",
       {{"ImportObj", 2}, {"ImportWithAssimp", 0}},
       {"ImportObj a.obj", "ImportWithAssimp a.obj"},
       0,
       {Box("Error", kFileDataErrorText)},
       0},
      // A reader that is not part of this build is said so.
      {"a.obj",
       {{"ImportObj", 2}},
       {"ImportObj a.obj"},
       0,
       {Box("Error", kUnsupportedFileText)},
       1},
      {"a.3ds", {}, {}, 0, {Box("Error", kUnsupportedFileText)}, 1},
      // COLLADA's last reader always says why it refused: no second box.
      {"a.dae", {{"ReadColladaObjects", 0}}, {"ReadColladaObjects a.dae"}, 0, {}, 0},
      // A single reader's refusal is the reader's to report.
      {"a.ply", {{"ImportPly", 0}}, {"ImportPly a.ply"}, 0, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" ") + std::to_string(c.readers.size()));
    // Only the listed fakes remain, so a chain that reaches a reader with no fake stops with
    // kUnsupportedFileText. That is why a.3ds with no readers, and a.obj with only ImportObj
    // returning 2, both end that way.
    RemoveAllReadersAndWriters();
    for (const auto& [name, result] : c.readers) FakeImport(name, result);
    log.clear();
    dialogs->Clear();
    // The progress counter adds up across calls, so it is reset to count only this case's ends.
    progress.ends = 0;
    EXPECT_EQ(ImportFile(c.path, 1), c.result);
    EXPECT_EQ(log, c.expected_log);
    EXPECT_EQ(dialogs->MessageLog(), c.boxes);
    EXPECT_EQ(progress.ends, c.progress_ends);
  }
}

// The steps run in order: the last check depends on the title and flag left by the COLLADA import
// before it.
TEST_F(ImportDispatch, SuccessSetsTitleCentringAndThePointsOnlyFlag) {
  FakeEveryReader();
  ASSERT_EQ(ImportFile("/data/models/part.ply", 1), 1);
  EXPECT_EQ(Title(), " - part.ply");
  EXPECT_EQ(PointOnlyImport, 0);
  // The stl case below shows that the fake's mesh starts at (2, 2, 2) in file coordinates. A
  // lowest corner of (-1, -1, -1) therefore means a shift of (3, 3, 3).
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(-1, -1, -1)) << "moved to its barycentre";
  EXPECT_EQ(LastImportCentre, 1);

  ASSERT_EQ(ImportFile("/data/models/part.stl", 0), 1);
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(2, 2, 2)) << "the file's coordinates";
  EXPECT_EQ(LastImportCentre, 0);

  // Points keep their coordinates whatever the flag says.
  ASSERT_EQ(ImportFile("/data/cloud.xyz", 1), 1);
  EXPECT_EQ(PointOnlyImport, 1);
  // The cloud stays at (2, 2, 2) even though the centring argument was 1.
  EXPECT_EQ(MeshRecord.BoundsMin, Vec3f(2, 2, 2));
  EXPECT_EQ(Title(), " - cloud.xyz");

  // COLLADA's last fallback is a points-only road too.
  RemoveAllReadersAndWriters();
  FakeImport("ReadColladaObjects", 1);
  // The flag is cleared first so that the check after the import shows ReadColladaObjects set it,
  // and not the earlier xyz import.
  PointOnlyImport = 0;
  ASSERT_EQ(ImportFile("/data/s.dae", 1), 1);
  EXPECT_EQ(PointOnlyImport, 1);

  // A failure leaves the title and the flag.
  FakeImport("ImportPly", 0);
  // Only ReadColladaObjects and this refusing ImportPly exist now. The PLY chain has one step, so
  // the call fails, and the title and flag keep the values from s.dae.
  EXPECT_EQ(ImportFile("/data/other.ply", 1), 0);
  EXPECT_EQ(Title(), " - s.dae");
  EXPECT_EQ(PointOnlyImport, 1);
}

TEST_F(ImportDispatch, ReadersOfLaterWorkAreUnsupportedNeverASilentSuccess) {
  for (const char* path : {"a.png"}) {
    SCOPED_TRACE(path);
    meshio_test::LoadCubeModel();
    const auto cube = Snapshot();
    dialogs->Clear();
    // Write stores the text under the given name and returns its path. The snapshot compared
    // afterwards shows that the refused file left the cube untouched.
    EXPECT_EQ(ImportFile(Write("anything", path), 1), 0);
    EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kUnsupportedFileText)});
    EXPECT_TRUE(Snapshot() == cube);
  }
  // A file the asset-import library cannot read changes nothing.
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  // No boxes are checked here; only the unchanged model is required.
  EXPECT_EQ(ImportFile(Write("anything", "a.fbx"), 1), 0);
  EXPECT_TRUE(Snapshot() == cube);
  // An OBJ file that names a material library is read by the asset-import
  // library.
  dialogs->Clear();
  // ImportObj passes this file on because of the mtllib line, and the real asset-import reader
  // then yields the two triangles and four vertices of kTriangleObj.
  EXPECT_EQ(ImportFile(Write("mtllib a.mtl\n" + kTriangleObj, "lib.obj"), 1), 1);
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(MeshRecord.VertexCount, 4);
}

TEST_F(ImportDispatch, ABadObjFileShowsTheMessageAndKeepsTheModel) {
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  // The single vertex leaves face indices 2 and 3 without a vertex.
  EXPECT_EQ(ImportFile(Write("v 1 2 3\nf 1 2 3\n", "bad.obj"), 1), 0);
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{Box("Error", kFileDataErrorText)});
  EXPECT_TRUE(Snapshot() == cube);
}

TEST_F(ImportDispatch, ImportOfOneFileFillsTheRecentListAndLoadsTheModel) {
  std::vector<std::string> recent;
  // Replaces the recent-list command so that the test records each path pushed. It also sets
  // CurrentPath, as the recent list's head would.
  RegisterPathCommand("PushRecentFile", [&](const std::string& p, int) {
    recent.push_back(p);
    MeshRecord.CurrentPath = p;
    return 1;
  });
  int processed = 0;
  // Runs while files are read. The check inside requires the busy flag to be up at that moment,
  // and the count shows events were processed once.
  MeshioGuiHooks.process_events = [&] {
    ++processed;
    EXPECT_EQ(BusyFlags.ReadingFiles, 1) << "the view shows \"Reading files\"";
  };
  const std::string path = Write(kTriangleObj, "tri.obj");
  dialogs->file_answers = {{path}};
  // Consumes the one queued chooser answer. The second ImportCallback below finds the queue empty
  // and acts as if the chooser was cancelled.
  ImportCallback();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].title, kImportChooserTitle);
  EXPECT_EQ(dialogs->boxes[0].request.kind, platform::FileDialogKind::OpenMultiple);
  EXPECT_EQ(dialogs->boxes[0].text.substr(0, 50),
            "All Supported Formats\t*.{ply,fcs,stl,obj,off,3ds,p");
  // The multi-file chooser's filter has no ", " anywhere. Compare the single-file chooser below,
  // whose first label ends with a space before the tab.
  EXPECT_EQ(dialogs->boxes[0].text.find(", "), std::string::npos) << "no blanks after commas";
  EXPECT_EQ(processed, 1);
  EXPECT_EQ(recent, std::vector<std::string>{path});
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_NE(MeshRecord.BoundsMin, Vec3f(2, 2, 2)) << "centred";
  EXPECT_GE(progress.ends, 1);

  // A cancelled chooser changes nothing.
  const auto before = Snapshot();
  ImportCallback();
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_EQ(recent.size(), 1u);
}

// Three files in one go: the first loads in its own coordinates, the broken second is reported and
// skipped, the third is appended, and only the first goes to the recent list.
TEST_F(ImportDispatch, ThreeFilesAtOnceKeepTheFirstInItsCoordinatesAndAppendTheOthers) {
  std::vector<std::string> recent;
  RegisterPathCommand("PushRecentFile", [&](const std::string& p, int) {
    recent.push_back(p);
    return 1;
  });
  const std::string first = Write(kTriangleObj, "first.obj");
  // A vertex line with only two numbers, which the OBJ reader refuses.
  const std::string broken = Write("v 1 2\n", "second.obj");
  const std::string third = Write("v 10 10 10\nv 11 10 10\nv 10 11 10\nf 1 2 3\n", "third.obj");
  dialogs->file_answers = {{first, broken, third}};
  ImportCallback();
  EXPECT_EQ(recent, std::vector<std::string>{first});
  // 4 vertices from the first file plus 3 from the third gives 7; 2 triangles plus 1 gives 3.
  ASSERT_EQ(MeshRecord.VertexCount, 7);
  ASSERT_EQ(MeshRecord.TriangleCount, 3);
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(2, 2, 2)) << "the first file's own coordinates";
  EXPECT_EQ(MeshRecord.Positions[4], Vec3f(10, 10, 10));
  // The third file's face "1 2 3" is 1-based. Made 0-based it is (0, 1, 2), and after the 4
  // existing vertices it becomes (4, 5, 6).
  EXPECT_EQ(MeshRecord.Triangles[2], Triangle(4, 5, 6));
  // The largest corner takes x and y from the third file (11, 11) and z from the first file's (4,
  // 4, 4) and the third's 10, giving 10.
  EXPECT_EQ(MeshRecord.BoundsMax, Vec3f(11, 11, 10)) << "refreshed after the appends";
  EXPECT_NE(MeshRecord.FaceNormals[2], Vec3f());
  // The base count remains that of the first file alone.
  EXPECT_EQ(MeshRecord.BaseVertexCount, 4);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);
  // The broken second file told its reason and was skipped.
  EXPECT_EQ(
      dialogs->MessageLog(),
      std::vector<std::string>{Box("Error",
                                   "File data doesn't match or incompatible. Please try to "
                                   "match your file with the sample obj file of this software.")});

  // When the first file fails, nothing is appended to the old model.
  meshio_test::LoadCubeModel();
  const auto cube = Snapshot();
  dialogs->Clear();
  // If the first file fails, nothing that follows is appended, and the cube stays as it was.
  dialogs->file_answers = {{broken, third}};
  ImportCallback();
  EXPECT_TRUE(Snapshot() == cube);
  EXPECT_EQ(ModelLoaded, 1) << "the old model is still there";
}

TEST_F(ImportDispatch, ImportWithoutBarycenterKeepsTheFileCoordinates) {
  const std::string path = Write(kTriangleObj, "tri.obj");
  dialogs->file_answers = {{path}};
  ImportWithoutBarycenterCallback();
  ASSERT_FALSE(dialogs->boxes.empty());
  EXPECT_EQ(dialogs->boxes[0].title, kImportWithoutBarycenterTitle);
  EXPECT_EQ(dialogs->boxes[0].request.kind, platform::FileDialogKind::OpenFile);
  // The single-file chooser puts a space before the tab in its first label, unlike the multi-file
  // chooser's filter.
  EXPECT_EQ(dialogs->boxes[0].text.rfind("All Supported Formats \t*.{ply,fcs,stl,obj,off,3ds,", 0),
            0u);
  EXPECT_NE(dialogs->boxes[0].text.find("\nModo Format(*.lxo)\t*.lxo\n"), std::string::npos);
  EXPECT_NE(dialogs->boxes[0].text.find("\nDICOM (*.dcm)\t*.dcm\n"), std::string::npos);
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(2, 2, 2));
  EXPECT_EQ(MeshRecord.CurrentPath, path) << "the recent list's head";
  EXPECT_EQ(ModelLoaded, 1);
}

TEST_F(ImportDispatch, ReloadReadsTheFileAgainWithItsCentringAndTheView) {
  int saved = 0, restored = 0;
  // The hook counts each time the view is saved, and the function it returns counts each restore,
  // so saving and restoring can be told apart.
  MeshioGuiHooks.keep_view = [&] {
    ++saved;
    return std::function<void()>([&] { ++restored; });
  };
  // With no model loaded, reload returns before saving the view.
  ReloadCallback();  // no model: nothing
  EXPECT_EQ(saved, 0);

  const std::string path = Write(kTriangleObj, "tri.obj");
  dialogs->file_answers = {{path}};
  ImportWithoutBarycenterCallback();
  ASSERT_EQ(MeshRecord.CurrentPath, path);
  // The file changed on disk: Reload shows the new contents, uncentred as
  // the file was opened.
  Write("v 5 5 5\nv 6 5 5\nv 5 6 5\nf 1 2 3\n", "tri.obj");
  // Cleared so that the check below shows the reload itself marked the model as loaded.
  ModelLoaded = 0;
  ReloadCallback();
  EXPECT_EQ(MeshRecord.TriangleCount, 1);
  // The point is still (5, 5, 5), not shifted, because the file was first opened without centring
  // and reload keeps that.
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(5, 5, 5));
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(BusyFlags.ReadingFiles, 0);

  // A file that became unreadable: the view is not put back, the old model
  // stays.
  Write("v 1\n", "tri.obj");
  // "v 1" cannot be read, so the saved view is never restored and the earlier model stays.
  ReloadCallback();
  EXPECT_EQ(restored, 1);
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(5, 5, 5));
}

TEST_F(ImportDispatch, LargeModelsAreOfferedShadersAboveOneMillionTriangles) {
  std::vector<std::pair<int, bool>> toggles;
  Hooks().set_toggle = [&](int index, bool on) { toggles.push_back({index, on}); };
  int shader_loads = 0;
  RegisterCommand("LoadDefaultShader", [&] { ++shader_loads; });
  // The offer needs strictly more than one million triangles: 1000000 gets no question, 1000001
  // does.
  for (const int32_t triangles : {1000000, 1000001}) {
    SCOPED_TRACE(triangles);
    SetImportReader(kReaderPly, [triangles](const std::string&) {
      testing_support::LoadModel(testing_support::UnitCube());
      MeshRecord.TriangleCount = triangles;  // the count is all the offer looks at
      return 1;
    });
    toggles.clear();
    dialogs->Clear();
    // Answers Yes to the warning, which switches shading on and loads the default shader once.
    dialogs->answers = {Answer::Yes};
    dialogs->file_answers = {{dir.Path("big.ply")}};
    ImportCallback();
    // Puts the count back to the cube's 12 triangles, because the fake set only the count and not
    // the arrays.
    MeshRecord.TriangleCount = 12;
    const bool asked = triangles > 1000000;
    // The first box is always the file chooser; the warning is a second box.
    EXPECT_EQ(dialogs->boxes.size(), asked ? 2u : 1u);
    if (asked) {
      EXPECT_EQ(dialogs->boxes[1].title, "Warning");
      EXPECT_EQ(dialogs->boxes[1].text, kLargeMeshShaderText);
      ASSERT_FALSE(toggles.empty());
      EXPECT_EQ(toggles.back(), std::make_pair(int(kToggleShading), true));
    }
    EXPECT_EQ(shader_loads, asked ? 1 : 0);
  }
}

TEST_F(ImportDispatch, RealFilesOfEachOwnFormatOpenThroughTheTable) {
  const struct {
    const char* name;
    std::string bytes;
    int32_t vertices, triangles, point_only;
  } cases[] = {
      {"a.obj", kTriangleObj, 4, 2, 0},
      {"a.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 3, 1, 0},
      {"a.fcs",
       "#Version 2.0\nShell type : GENERIC\nProjection Matrix\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
       "Number of Vertices : 3\nNumber of Faces : 1\nHas Vertex Color : 0\nHas Face Color : 0\n"
       "0 0 0\n1 0 0\n0 1 0\n0 1 2\n",
       3, 1, 0},
      {"a.ply",
       "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n"
       "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       3, 1, 0},
      {"a.xyz", "1 2 3\n4 5 6\n", 2, 0, 1},
      {"a.asc", "1, 2, 3\n", 1, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(ImportFile(Write(c.bytes, c.name), 1), 1);
    EXPECT_EQ(MeshRecord.VertexCount, c.vertices);
    EXPECT_EQ(MeshRecord.TriangleCount, c.triangles);
    EXPECT_EQ(PointOnlyImport, c.point_only);
  }
  // None of the six imports showed a box.
  EXPECT_TRUE(dialogs->boxes.empty());
}

}  // namespace
