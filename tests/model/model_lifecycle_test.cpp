/*
 * Tests the model's lifecycle: ResetSystem with steps registered into ordered slots, the window
 * title, NewProject, and the internal backup with RevertToBackup. Each test loads a fixture model,
 * edits MeshRecord by hand to mimic an operation, and records hook calls to see what a reset,
 * backup or revert leaves behind.
 */
#include "model/model_lifecycle.h"

#include <gtest/gtest.h>

#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::LoadModel;

class ModelLifecycle : public testing::Test {
 protected:
  void SetUp() override {
    saved_hooks_ = Hooks();
    ResetSystem(true);
  }
  // The hook table copied in SetUp is restored and ScanningActive cleared before the last full
  // reset, so recording hooks holding a finished test's locals never reach the next test.
  void TearDown() override {
    Hooks() = saved_hooks_;
    ScanningActive = 0;
    ResetSystem(true);
  }
  ModelHooks saved_hooks_;
};

TEST_F(ModelLifecycle, ResetRunsRegisteredStepsInSlotOrder) {
  std::vector<std::string> log;
  // Registered out of order on purpose; the slot decides.
  RegisterResetStep(ResetSlot::Images, "test.images", [&](bool) { log.push_back("images"); });
  RegisterResetStep(ResetSlot::Scanner, "test.scanner", [&](bool) { log.push_back("scanner"); });
  RegisterResetStep(ResetSlot::View, "test.view", [&](bool) { log.push_back("view"); });
  // The release check reads Positions: null means the model's own release in the Release slot had
  // already freed the arrays when this step ran.
  RegisterResetStep(ResetSlot::Release, "test.release", [&](bool full) {
    // The model's own release ran before the registered ones of its slot.
    log.push_back(MeshRecord.Positions == nullptr ? "release-after-model" : "release-too-early");
  });
  LoadModel(testing_support::UnitCube());
  log.clear();

  // With ResetSystem(false) the order is scanner, release, images, although images was registered
  // first: the slot decides, and the View slot is skipped.
  ResetSystem(false);
  EXPECT_EQ(log, (std::vector<std::string>{"scanner", "release-after-model", "images"}))
      << "the view step runs only for a full reset";
  log.clear();
  ResetSystem(true);
  EXPECT_EQ(log, (std::vector<std::string>{"scanner", "view", "release-after-model", "images"}));

  // Each name is registered again with an empty step, so later resets don't reach lambdas holding
  // a reference to this test's log.
  for (const char* n : {"test.images", "test.scanner", "test.view", "test.release"})
    RegisterResetStep(ResetSlot::Finish, n, [](bool) {});
}

TEST_F(ModelLifecycle, ResetClearsTheModelAndTheFlagsItOwns) {
  LoadModel(testing_support::UnitCube());
  MeshRecord.Colors = static_cast<ColorRGBA*>(calloc(8, sizeof(ColorRGBA)));
  MeshRecord.TexCoords = static_cast<TexCoord*>(calloc(8, sizeof(TexCoord)));
  MeshRecord.BorderEdgeSegments = static_cast<Vec3f*>(calloc(2, sizeof(Vec3f)));
  MeshRecord.BorderEdgeCount = 1;
  ModelLoaded = 1;
  ColorsShown = 1;
  ScanningActive = 1;
  RemovingDuplicates = 1;
  StatusText = "Smooth shading is running.";
  std::vector<std::string> calls;
  Hooks().set_menu_check = [&](const std::string& p, bool on) {
    calls.push_back(p + (on ? "=on" : "=off"));
  };
  Hooks().delete_mesh_buffers = [&] { calls.push_back("delete buffers"); };

  // The second pass starts from the state the first left, so it also shows that a reset with
  // nothing loaded still deletes the buffers and then unchecks the colours menu item.
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    ResetSystem(full);
    EXPECT_EQ(ModelLoaded, 0);
    EXPECT_EQ(ColorsShown, 0);
    EXPECT_EQ(ScanningActive, 0);
    EXPECT_EQ(RemovingDuplicates, 0);
    EXPECT_EQ(StatusText, "Running");
    EXPECT_EQ(MeshRecord.VertexCount, 0);
    EXPECT_EQ(MeshRecord.TriangleCount, 0);
    for (const void* p :
         {(const void*)MeshRecord.Positions, (const void*)MeshRecord.Triangles,
          (const void*)MeshRecord.Colors, (const void*)MeshRecord.TexCoords,
          (const void*)MeshRecord.BorderEdgeSegments, (const void*)MeshRecord.VertexNormals})
      EXPECT_EQ(p, nullptr);
    EXPECT_EQ(MeshRecord.BorderEdgeCount, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"delete buffers", "Rendering/Render/Colors=off"}));
    calls.clear();
  }
}

TEST_F(ModelLifecycle, WindowTitleAndNewProject) {
  std::string applied;
  Hooks().apply_window_title = [&](const std::string& t) { applied = t; };
  SetWindowTitle(" - bunny.ply");
  // SetWindowTitle puts the suffix as given after a fixed prefix, so the suffix carries its own
  // separator.
  EXPECT_EQ(applied, "Sorvane Scanner Pro (v2.3.1) - bunny.ply");
  std::vector<std::string> order;
  RegisterNewProjectStep("test.close-scanner", [&] { order.push_back("close"); });
  RegisterResetStep(ResetSlot::Finish, "test.new-project-reset", [&](bool full) {
    order.push_back(full ? "reset full" : "reset");
  });
  LoadModel(testing_support::UnitCube());
  ModelLoaded = 1;
  order.clear();
  NewProject();
  EXPECT_EQ(order, (std::vector<std::string>{"close", "reset full"}));
  // After NewProject the suffix is a single space, so the title is the prefix followed by one
  // space.
  EXPECT_EQ(applied, "Sorvane Scanner Pro (v2.3.1) ");
  EXPECT_EQ(ModelLoaded, 0);
  RegisterNewProjectStep("test.close-scanner", [] {});
  RegisterResetStep(ResetSlot::Finish, "test.new-project-reset", [](bool) {});
}

TEST_F(ModelLifecycle, RevertRestoresTheBackupAfterShrinkingEdits) {
  LoadModel(testing_support::Icosphere(1));  // 42 vertices, 80 triangles
  CreateInternalBackup();
  // The backup's merge may renumber the vertices (first use by the triangles).
  const auto original = testing_support::CurrentModel();
  EXPECT_EQ(MeshRecord.BackupVertexCount, 42);
  EXPECT_EQ(MeshRecord.BackupTriangleCount, 80);

  // A decimation-like edit: fewer elements, moved points.
  MeshRecord.VertexCount = 12;
  // Only the counts shrink here; the arrays keep their sizes, so the revert has to take the
  // element counts from the backup.
  MeshRecord.TriangleCount = 20;
  MeshRecord.Positions[0] = {9, 9, 9};
  std::vector<unsigned> uploads;
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };

  RevertToBackup();
  const auto reverted = testing_support::CurrentModel();
  ASSERT_EQ(reverted.positions.size(), original.positions.size());
  ASSERT_EQ(reverted.triangles.size(), original.triangles.size());
  for (size_t i = 0; i < reverted.positions.size(); ++i)
    EXPECT_EQ(reverted.positions[i], original.positions[i]);
  for (size_t i = 0; i < reverted.triangles.size(); ++i)
    EXPECT_EQ(reverted.triangles[i], original.triangles[i]);
  // BoundsMax.x of 1 and unit-length normals show the revert recomputed bounds and normals from
  // the restored positions instead of keeping the point moved to (9, 9, 9).
  EXPECT_NEAR(MeshRecord.BoundsMax.x, 1.0f, 1e-6);
  EXPECT_NEAR(Length(MeshRecord.VertexNormals[0]), 1.0f, 1e-5);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferMesh});
}

TEST_F(ModelLifecycle, RevertUsesTheBackupsOwnCountsNotTheMovedBaseCounts) {
  LoadModel(testing_support::UnitCube());
  CreateInternalBackup();
  const Vec3f saved_last = MeshRecord.Positions[7];
  // A subdivision-like replacement of the arrays moves the base counts.
  const auto bigger = testing_support::Icosphere(1);
  // The arrays are freed and allocated again for 42 vertices and 80 triangles, which moves
  // BaseVertexCount from 8 to 42 while the backup still holds 8 and 12.
  FreeMeshArrays();
  MeshRecord.VertexCount = 42;
  MeshRecord.TriangleCount = 80;
  AllocateMeshArrays();
  EXPECT_EQ(MeshRecord.BaseVertexCount, 42);
  // A table sized for the new numbering and marked fresh: the revert has to free it and mark both
  // adjacency kinds stale, since its indices no longer fit the restored vertices.
  MeshRecord.VertexAdjacencyTable = static_cast<VertexAdjacency*>(calloc(42, sizeof(VertexAdjacency)));
  MeshRecord.VertexAdjacencyTableSize = 42;
  MeshRecord.VertexAdjacencyStale = 0;

  RevertToBackup();
  EXPECT_EQ(MeshRecord.VertexCount, 8);
  EXPECT_EQ(MeshRecord.TriangleCount, 12);
  EXPECT_EQ(MeshRecord.Positions[7], saved_last);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable, nullptr) << "tables of the old numbering are freed";
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
}

TEST_F(ModelLifecycle, BackupOfAPointCloudDropsTheOlderTriangleBackup) {
  LoadModel(testing_support::UnitCube());
  CreateInternalBackup();
  ASSERT_NE(MeshRecord.BackupTriangles, nullptr);
  // With TriangleCount at 0 the second backup is of a point cloud, and it frees the triangle
  // backup kept by the first call.
  MeshRecord.TriangleCount = 0;  // the model became a point cloud
  CreateInternalBackup();
  EXPECT_EQ(MeshRecord.BackupTriangles, nullptr);
  EXPECT_EQ(MeshRecord.BackupTriangleCount, 0);
  // A reconstruction adds triangles; the revert gives the point cloud back.
  MeshRecord.TriangleCount = 12;
  RevertToBackup();
  EXPECT_EQ(MeshRecord.TriangleCount, 0);
  EXPECT_EQ(MeshRecord.VertexCount, 8);
}

TEST_F(ModelLifecycle, BackupKeepsColoursAndRevertRestoresThem) {
  LoadModel(testing_support::UnitCube());
  MeshRecord.Colors = static_cast<ColorRGBA*>(malloc(8 * sizeof(ColorRGBA)));
  for (int i = 0; i < 8; ++i) MeshRecord.Colors[i] = ColorRGBA(i / 8.0f, 0.5f, 0.25f, 1);
  // The backup merges vertices first; the check below rebuilds i/8 from each corner as x/8 + y/4 +
  // z/2, which holds when cube vertex i sits at the corner with x + 2y + 4z = i, e.g. (1, 1, 0)
  // gives 3/8.
  CreateInternalBackup();
  // Each colour moved with its vertex in the backup's merge.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(MeshRecord.Colors[i], ColorRGBA(MeshRecord.Positions[i].x / 8.0f +
                                                   MeshRecord.Positions[i].y / 4.0f +
                                                   MeshRecord.Positions[i].z / 2.0f,
                                               0.5f, 0.25f, 1));
  // The colour of vertex 3 is saved before every colour is overwritten with red; the revert must
  // bring it back.
  const ColorRGBA saved = MeshRecord.Colors[3];
  for (int i = 0; i < 8; ++i) MeshRecord.Colors[i] = ColorRGBA(1, 0, 0, 1);
  RevertToBackup();
  EXPECT_EQ(MeshRecord.Colors[3], saved);
}

TEST_F(ModelLifecycle, BackupMergesCoincidentVerticesFirst) {
  // Two triangles sharing an edge, stored as a soup of six vertices.
  testing_support::MeshData soup;
  // Vertices 3 and 4 repeat 0 and 2, so the merge keeps four: triangle (3, 4, 5) becomes (0, 2,
  // 3), with (0, 1, 0) renumbered 3.
  soup.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  soup.triangles = {{0, 1, 2}, {3, 4, 5}};
  LoadModel(soup);
  CreateInternalBackup();
  EXPECT_EQ(MeshRecord.VertexCount, 4);
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(MeshRecord.BackupVertexCount, 4);
  EXPECT_EQ(MeshRecord.BackupTriangleCount, 2);
  EXPECT_EQ(MeshRecord.BaseVertexCount, 4);
  EXPECT_EQ(MeshRecord.BackupTriangles[1], Triangle(0, 2, 3));
  EXPECT_EQ(MeshRecord.BackupPositions[3], Vec3f(0, 1, 0));
}

TEST_F(ModelLifecycle, RevertRefusals) {
  testing_support::ScopedScriptedDialogs dialogs;
  // No backup.
  LoadModel(testing_support::UnitCube());
  RevertToBackup();
  // Scanning.
  CreateInternalBackup();
  // While scanning, the revert warns to stop scanning first and leaves the moved vertex at (5, 5,
  // 5).
  ScanningActive = 1;
  MeshRecord.Positions[0] = {5, 5, 5};
  RevertToBackup();
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(5, 5, 5));
  ScanningActive = 0;
  // A model of one vertex: silently nothing.
  MeshRecord.VertexCount = 1;
  // With a single vertex the revert returns without a box, so the log holds only the no-backup and
  // stop-scanning warnings.
  RevertToBackup();
  EXPECT_EQ(MeshRecord.VertexCount, 1);

  EXPECT_EQ(dialogs->MessageLog(),
            (std::vector<std::string>{std::string("Warning|") + kNoBackupText,
                                      std::string("Warning|") + kStopScanningFirstText}));
  EXPECT_EQ(dialogs->boxes[1].icon, platform::BoxIcon::Warning);
}

}  // namespace
