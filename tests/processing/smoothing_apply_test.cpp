// The smoothing tools' Apply and Reset on the current model, headless, with
// every box through the scripted dialogs: the refusal while scanning, point
// clouds, the stale-table rebuild, the refresh, Reset through the internal
// backup, a second Apply or Reset while one runs, and scratch that cannot be
// had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/adjacency.h"
#include "model/busy_flags.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "model/progress.h"
#include "processing/laplacian_smoothing.h"
#include "processing/smoothing.h"
#include "processing/tool_apply.h"
#include "smoothing_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using namespace smoothing_test;
using testing_support::CurrentModel;
using testing_support::LoadModel;
using testing_support::ScopedScriptedDialogs;

// Records each Begin, label and End in order. The progress fraction is ignored.
class RecordingProgress : public ProgressSink {
 public:
  void Begin() override { events.push_back("begin"); }
  void Show(float, const std::string& label) override { events.push_back(label); }
  void End() override { events.push_back("end"); }
  std::vector<std::string> events;
};

// Everything an Apply may change, to compare bitwise.
struct Snapshot {
  MeshData mesh;
  std::vector<Vec3f> face_normals, vertex_normals;
  int vertex_stale, triangle_stale;
  // Compares positions, triangles, both normal arrays and both stale flags bitwise. Other MeshData
  // members are not compared.
  bool operator==(const Snapshot& o) const {
    return mesh.positions == o.mesh.positions && mesh.triangles == o.mesh.triangles &&
           face_normals == o.face_normals && vertex_normals == o.vertex_normals &&
           vertex_stale == o.vertex_stale && triangle_stale == o.triangle_stale;
  }
};

// Normal arrays that are null give empty vectors, so two models without normals compare equal.
Snapshot Take() {
  Snapshot s{CurrentModel(), {}, {}, MeshRecord.VertexAdjacencyStale,
             MeshRecord.TriangleAdjacencyStale};
  if (MeshRecord.FaceNormals)
    s.face_normals.assign(MeshRecord.FaceNormals, MeshRecord.FaceNormals + MeshRecord.TriangleCount);
  if (MeshRecord.VertexNormals)
    s.vertex_normals.assign(MeshRecord.VertexNormals,
                            MeshRecord.VertexNormals + MeshRecord.VertexCount);
  return s;
}

// The per-pass callable that ApplySmoothing calls once per iteration. exclude_border is captured
// by value.
void Laplacian(int iterations, bool exclude_border) {
  ApplySmoothing(iterations, [=](const SmoothingMesh& m, SmoothingScratch& s) {
    LaplacianSmoothStep(m, exclude_border, s);
  });
}

class SmoothingApply : public testing::Test {
 protected:
  // Saves every hook and the previous progress sink. TearDown restores them, clears the injected
  // allocation failure and the scanning flag, and only then resets the model.
  void SetUp() override {
    saved_hooks_ = Hooks();
    previous_sink_ = InstallProgressSink(&progress_);
    Hooks().upload_buffers = [this](unsigned b) { uploads_.push_back(b); };
    Hooks().process_events = [this] { ++event_passes_; };
  }
  void TearDown() override {
    InstallProgressSink(previous_sink_);
    Hooks() = saved_hooks_;
    SetModelAllocationFailure(0);
    ScanningActive = 0;
    ResetSystem(true);
  }

  ScopedScriptedDialogs dialogs_;
  RecordingProgress progress_;
  ProgressSink* previous_sink_ = nullptr;
  ModelHooks saved_hooks_;
  std::vector<unsigned> uploads_;
  int event_passes_ = 0;
};

TEST_F(SmoothingApply, WhileScanningOnlyTheWarningIsShown) {
  LoadModel(NoisyGrid());
  const Snapshot before = Take();
  // With scanning on, Apply only shows the warning. The model, busy flag, progress, uploads and
  // event passes all stay untouched.
  ScanningActive = 1;
  Laplacian(2, false);
  ASSERT_EQ(dialogs_->boxes.size(), 1u);
  EXPECT_EQ(dialogs_->boxes[0].icon, platform::BoxIcon::Information);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Warning|Stop scanning first by pressing 'OFF Scanning' "
                                     "button OR go to Menu->3D Scanning->Triangulate Scanned "
                                     "PointCloud."});
  EXPECT_TRUE(Take() == before);
  EXPECT_EQ(BusyFlags.Smoothing, 0);
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_TRUE(uploads_.empty());
  EXPECT_EQ(event_passes_, 0);
}

TEST_F(SmoothingApply, APointCloudOrAnEmptyModelIsLeftAlone) {
  MeshData cloud = NoisyGrid();
  // A model with no triangles is a point cloud. Both it and the empty model after ResetSystem are
  // left alone without any box.
  cloud.triangles.clear();
  LoadModel(cloud);
  const Snapshot before = Take();
  Laplacian(2, false);
  EXPECT_TRUE(Take() == before);
  ResetSystem(true);
  Laplacian(2, false);
  EXPECT_TRUE(dialogs_->boxes.empty());
  EXPECT_TRUE(progress_.events.empty());
  EXPECT_TRUE(uploads_.empty());
}

TEST_F(SmoothingApply, RebuildsStaleTablesSmoothsAndRefreshes) {
  // Jitter 0 keeps the sphere but loads it with a stale vertex table, so Apply must rebuild the
  // tables before its first pass.
  LoadModel(Jittered(NoisySphere(), 0.0f));
  ASSERT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  int busy_during_pass = -1;
  int passes = 0;
  ApplySmoothing(3, [&](const SmoothingMesh& m, SmoothingScratch& s) {
    busy_during_pass = BusyFlags.Smoothing;
    ++passes;
    // The tables were rebuilt for the model as it is now.
    EXPECT_EQ(m.vertex_adjacency, MeshRecord.VertexAdjacencyTable);
    EXPECT_NE(m.triangle_neighbors, nullptr);
    LaplacianSmoothStep(m, false, s);
  });
  EXPECT_EQ(passes, 3);
  // The busy flag is up only inside the passes. process_events runs once per Apply, and the mesh
  // buffer is the last upload.
  EXPECT_EQ(busy_during_pass, 1);
  EXPECT_EQ(BusyFlags.Smoothing, 0);
  EXPECT_EQ(event_passes_, 1);
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 0);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 0);
  EXPECT_EQ(AdjacencyBusy, 0);
  ASSERT_FALSE(uploads_.empty());
  EXPECT_EQ(uploads_.back(), kBufferMesh);
  ASSERT_GE(progress_.events.size(), 4u);
  EXPECT_EQ(progress_.events.back(), "end");

  // The refresh: bounds, centre, extent and normals of the smoothed model.
  const MeshData now = CurrentModel();
  // The expected refresh is recomputed from the smoothed positions with the same helpers, so exact
  // equality is required. The extent is |min| + |max|.
  Vec3f max, min;
  ComputeBoundingBox(max, min, now.positions.data(), int32_t(now.positions.size()));
  EXPECT_EQ(MeshRecord.BoundsMax, max);
  EXPECT_EQ(MeshRecord.BoundsMin, min);
  EXPECT_EQ(MeshRecord.Center, (min + max) * 0.5f);
  EXPECT_EQ(MeshRecord.Extent, AbsVector(min) + AbsVector(max));
  EXPECT_LT(max.x, 0.99f) << "the sphere shrank";
  // Face and vertex normals are rebuilt the same way and compared bitwise.
  std::vector<Vec3f> fn(now.triangles.size()), vn(now.positions.size());
  ComputeFaceNormals(fn.data(), int32_t(fn.size()), now.positions.data(), now.triangles.data());
  ComputeVertexNormals(fn.data(), now.triangles.data(), int32_t(vn.size()), int32_t(fn.size()),
                       vn.data());
  EXPECT_TRUE(std::vector<Vec3f>(MeshRecord.FaceNormals, MeshRecord.FaceNormals + fn.size()) == fn);
  EXPECT_TRUE(std::vector<Vec3f>(MeshRecord.VertexNormals, MeshRecord.VertexNormals + vn.size()) == vn);
}

TEST_F(SmoothingApply, BorderSegmentsFollowTheSmoothedOutline) {
  LoadModel(NoisyGrid());
  Laplacian(1, false);
  ASSERT_GT(MeshRecord.BorderEdgeCount, 0);
  // Border segments hold two points per edge that has no neighbour, walking triangles, then edges,
  // in winding order. So the count is 2 × BorderEdgeCount.
  int k = 0;
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t)
    for (int e = 0; e < 3; ++e)
      if (MeshRecord.TriangleNeighborTable[t].Neighbor[e] < 0) {
        EXPECT_EQ(MeshRecord.BorderEdgeSegments[k++], MeshRecord.Positions[MeshRecord.Triangles[t][e]]);
        EXPECT_EQ(MeshRecord.BorderEdgeSegments[k++],
                  MeshRecord.Positions[MeshRecord.Triangles[t][(e + 1) % 3]]);
      }
  EXPECT_EQ(k, 2 * MeshRecord.BorderEdgeCount);
}

TEST_F(SmoothingApply, OutlineStaysWhenOnlyTheVertexTableWasRebuilt) {
  // Numbered as the merge numbers, so that the vertex rebuild renumbers
  // nothing and the triangle table stays fresh: the vertex rebuild alone
  // must still know the border.
  const MeshData grid = InMergeOrder(NoisyGrid());
  LoadWithTables(grid);
  // Only the vertex table is marked stale. The pointer check below shows the triangle table was
  // reused.
  MeshRecord.VertexAdjacencyStale = 1;
  const TriangleNeighbors* fresh_table = MeshRecord.TriangleNeighborTable;
  Laplacian(5, true);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, fresh_table) << "not rebuilt";
  const MeshData after = CurrentModel();
  ASSERT_TRUE(after.triangles == grid.triangles);
  const std::vector<bool> outline = BorderVertices(grid);
  int kept = 0, moved = 0;
  // A 7 × 6 grid has 2·7 + 2·6 − 4 = 22 outline vertices, which must stay bitwise. The other 20
  // inside it must move.
  for (size_t v = 0; v < grid.positions.size(); ++v) {
    if (outline[v])
      kept += after.positions[v] == grid.positions[v];
    else
      moved += after.positions[v] != grid.positions[v];
  }
  EXPECT_EQ(kept, 22) << "the 7 x 6 grid's outline";
  EXPECT_EQ(moved, 20);
}

TEST_F(SmoothingApply, ResetWithoutABackupExplainsHowToMakeOne) {
  LoadModel(NoisyGrid());
  const Snapshot before = Take();
  // Without a backup, Reset shows only the kNoBackupText warning and changes nothing.
  ResetModelFromToolDialog();
  EXPECT_EQ(dialogs_->MessageLog(), std::vector<std::string>{"Warning|" + std::string(kNoBackupText)});
  EXPECT_TRUE(Take() == before);
}

TEST_F(SmoothingApply, ResetAfterApplyGivesTheBackupBitwise) {
  LoadModel(NoisySphere());
  CreateInternalBackup();
  const MeshData backup = CurrentModel();
  ASSERT_EQ(MeshRecord.BackupVertexCount, int32_t(backup.positions.size()));
  // Four Taubin passes with λ 0.5 and μ −0.53, then Reset, must return the backup's positions and
  // triangles exactly.
  ApplySmoothing(4, [](const SmoothingMesh& m, SmoothingScratch& s) {
    TaubinSmoothStep(m, 0.5f, -0.53f, false, s);
  });
  ASSERT_FALSE(CurrentModel().positions == backup.positions);
  ResetModelFromToolDialog();
  const MeshData reset = CurrentModel();
  EXPECT_TRUE(reset.positions == backup.positions);
  EXPECT_TRUE(reset.triangles == backup.triangles);
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(SmoothingApply, ASecondApplyOrAResetWhileOneRunsDoesNothing) {
  LoadModel(NoisySphere());
  CreateInternalBackup();
  const MeshData start = CurrentModel();
  int nested_passes = 0;
  // The event hook runs inside the Apply. A nested Apply and Reset made there must run no pass,
  // which is proved by comparing with a lone Apply from the same start.
  Hooks().process_events = [&] {
    EXPECT_TRUE(ToolApplyRunning());
    Laplacian(7, false);
    ApplySmoothing(1, [&](const SmoothingMesh&, SmoothingScratch&) { ++nested_passes; });
    ResetModelFromToolDialog();
  };
  Laplacian(1, false);
  EXPECT_FALSE(ToolApplyRunning());
  EXPECT_EQ(nested_passes, 0);
  const MeshData once = CurrentModel();

  // The same single Apply without the nested clicks.
  Hooks().process_events = nullptr;
  RevertToBackup();
  ASSERT_TRUE(CurrentModel().positions == start.positions);
  Laplacian(1, false);
  EXPECT_TRUE(CurrentModel().positions == once.positions);
  EXPECT_TRUE(dialogs_->boxes.empty());
}

TEST_F(SmoothingApply, ScratchThatCannotBeHadLeavesTheModelAsItWas) {
  LoadWithTables(NoisyGrid());
  const Snapshot before = Take();
  // The tables are fresh: the scratch is the Apply's first allocation.
  SetModelAllocationFailure(1);
  Laplacian(2, false);
  SetModelAllocationFailure(0);
  EXPECT_EQ(dialogs_->MessageLog(),
            std::vector<std::string>{"Memory Allocation Error - #1|" + std::string(kOutOfMemoryText)});
  EXPECT_TRUE(Take() == before);
  EXPECT_EQ(BusyFlags.Smoothing, 0);
  EXPECT_FALSE(ToolApplyRunning());
  EXPECT_TRUE(uploads_.empty());
  // And the next Apply works.
  Laplacian(2, false);
  EXPECT_FALSE(CurrentModel().positions == before.mesh.positions);
}

TEST_F(SmoothingApply, ZeroIterationsMoveNothing) {
  LoadWithTables(NoisyGrid());
  const MeshData before = CurrentModel();
  int passes = 0;
  // Zero iterations run no pass, but the refresh still uploads the mesh buffer once.
  ApplySmoothing(0, [&](const SmoothingMesh&, SmoothingScratch&) { ++passes; });
  EXPECT_EQ(passes, 0);
  EXPECT_TRUE(CurrentModel().positions == before.positions);
  EXPECT_EQ(uploads_, std::vector<unsigned>{kBufferMesh}) << "the refresh still runs";
}

}  // namespace
