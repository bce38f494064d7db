/*
 * Exercises the store that owns the global MeshRecord arrays: allocating, growing, appending
 * triangles with their face normals, removing entries, sorting, and releasing extra tables. It
 * also covers RecycledModelBlock, which keeps one freed block for later reuse. Most tests write
 * MeshRecord fields directly, call one store function and then read the fields back. The recycler
 * tests use no fixture, because they touch only their own recycler and the allocation counter.
 */
#include "model/model_store.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"

namespace {

// MeshRecord is global and shared by every test, so it is reset both before and after each test;
// otherwise arrays or counts left by one test would be seen by the next.
class ModelStore : public testing::Test {
 protected:
  void SetUp() override { ResetSystem(true); }
  void TearDown() override { ResetSystem(true); }
};

// A point cloud has zero triangles, yet the triangle and face-normal arrays must still be
// non-null. Positions come back zero-filled, and the base counts are copied from the current
// counts (3 and 0).
TEST_F(ModelStore, PointCloudAllocationGivesValidEmptyTriangleArrays) {
  MeshRecord.VertexCount = 3;
  MeshRecord.TriangleCount = 0;
  AllocateMeshArrays();
  EXPECT_NE(MeshRecord.Triangles, nullptr);
  EXPECT_NE(MeshRecord.FaceNormals, nullptr);
  ASSERT_NE(MeshRecord.Positions, nullptr);
  EXPECT_EQ(MeshRecord.Positions[2], Vec3f(0, 0, 0));
  EXPECT_EQ(MeshRecord.BaseVertexCount, 3);
  EXPECT_EQ(MeshRecord.BaseTriangleCount, 0);
}

TEST_F(ModelStore, GrowKeepsContentsAndFillsDefaults) {
  testing_support::LoadModel(testing_support::Grid(1, 1));  // 4 vertices, 2 triangles
  ASSERT_EQ(MeshRecord.Colors, nullptr);
  // The model grows from 4 vertices and 2 triangles to 6 and 3: entries 0..3 and triangles 0..1
  // are kept, and the new slots 4..5 and triangle 2 are zeroed.
  GrowMeshArrays(4, 2, 6, 3);
  EXPECT_EQ(MeshRecord.Colors, nullptr) << "no colour array is created";
  EXPECT_EQ(MeshRecord.Positions[3], Vec3f(1, 1, 0));
  EXPECT_EQ(MeshRecord.Positions[5], Vec3f(0, 0, 0));
  EXPECT_EQ(MeshRecord.Triangles[1], Triangle(0, 3, 2));
  EXPECT_EQ(MeshRecord.Triangles[2], Triangle(0, 0, 0));

  // With colours and UVs: kept entries and the constructed defaults.
  MeshRecord.Colors = static_cast<ColorRGBA*>(std::malloc(sizeof(ColorRGBA) * 6));
  // Both arrays hold 6 entries, matching the vertex count the previous grow left, so every entry
  // the next grow keeps was written by the loop below.
  MeshRecord.TexCoords = static_cast<TexCoord*>(std::malloc(sizeof(TexCoord) * 6));
  for (int i = 0; i < 6; ++i) {
    MeshRecord.Colors[i] = ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f);
    MeshRecord.TexCoords[i] = TexCoord{0.3f, 0.7f};
  }
  // Only vertices grow here (6 to 8, triangles stay 3). Colour entries 6..7 get the opaque-black
  // default and UV entries get (0, 0).
  GrowMeshArrays(6, 3, 8, 3);
  EXPECT_EQ(MeshRecord.Colors[5], ColorRGBA(0.5f, 0.25f, 1.0f, 0.5f));
  EXPECT_EQ(MeshRecord.Colors[7], ColorRGBA(0, 0, 0, 1));
  EXPECT_EQ(MeshRecord.TexCoords[5], (TexCoord{0.3f, 0.7f}));
  EXPECT_EQ(MeshRecord.TexCoords[6], (TexCoord{0, 0}));
}

TEST_F(ModelStore, AppendTriangleWritesItsFaceNormal) {
  MeshRecord.VertexCount = 4;
  MeshRecord.TriangleCount = 2;
  AllocateMeshArrays();
  // The arrays were sized for two triangles; the count is set back to 0 so that the appends below
  // fill slots 0 and 1.
  MeshRecord.TriangleCount = 0;
  MeshRecord.Positions[1] = {2, 0, 0};
  MeshRecord.Positions[2] = {0, 3, 0};
  // The edges from vertex 0 are (2,0,0) and (0,3,0), so their cross product is (0,0,6); the stored
  // normal is that vector scaled to unit length, (0,0,1).
  AppendTriangle(0, 1, 2);
  // Vertex 0 appears twice, so the cross product is zero; the test expects a zero normal rather
  // than a non-finite one.
  AppendTriangle(0, 0, 3);  // degenerate
  EXPECT_EQ(MeshRecord.TriangleCount, 2);
  EXPECT_EQ(MeshRecord.FaceNormals[0], Vec3f(0, 0, 1));
  EXPECT_EQ(MeshRecord.FaceNormals[1], Vec3f(0, 0, 0));
}

TEST_F(ModelStore, RemoveAtShiftsDown) {
  Vec3f a[4] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
  // Removing index 1 of 4 returns the new count, 3, and moves the old entries 2 and 3 down to
  // slots 1 and 2.
  EXPECT_EQ(RemoveVec3fAt(4, 1, a), 3);
  EXPECT_EQ(a[1].x, 2);
  EXPECT_EQ(a[2].x, 3);
}

TEST_F(ModelStore, SortDescending) {
  int32_t v[] = {3, -1, 7, 3, 0, 12};
  // Duplicates (the two 3s) are both kept and the negative value goes last.
  SortDescending(v, 6);
  EXPECT_EQ(std::vector<int32_t>(v, v + 6), (std::vector<int32_t>{12, 7, 3, 3, 0, -1}));
}

TEST_F(ModelStore, ReleaseAdditionalMemoryUnticksNormalTogglesAndFreesTables) {
  testing_support::LoadModel(testing_support::UnitCube());
  std::vector<std::pair<int, bool>> toggles;
  auto saved = Hooks().set_toggle;
  // The hook records every toggle call in order, so the test can check exactly which toggles were
  // switched off.
  Hooks().set_toggle = [&](int i, bool on) { toggles.push_back({i, on}); };
  // The vertex table has a nested neighbour array and both stale flags are 0, so the test can see
  // the release free the tables and mark them stale again.
  MeshRecord.VertexAdjacencyTable = static_cast<VertexAdjacency*>(calloc(8, sizeof(VertexAdjacency)));
  MeshRecord.VertexAdjacencyTableSize = 8;
  MeshRecord.VertexAdjacencyTable[0].Neighbors = static_cast<int32_t*>(malloc(8));
  MeshRecord.VertexAdjacencyTable[0].NeighborCount = 2;
  MeshRecord.VertexAdjacencyStale = 0;
  MeshRecord.TriangleNeighborTable = static_cast<TriangleNeighbors*>(calloc(12, sizeof(TriangleNeighbors)));
  MeshRecord.TriangleAdjacencyStale = 0;
  CreateInternalBackup();
  ASSERT_NE(MeshRecord.BackupPositions, nullptr);

  ReleaseAdditionalMemory();
  // The hook is restored right after the call, so the lambda, which refers to the local vector, is
  // not left installed.
  Hooks().set_toggle = saved;
  EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>>{{int(kToggleVNorm), false}, {int(kToggleFNorm), false}}));
  EXPECT_EQ(MeshRecord.BackupPositions, nullptr);
  EXPECT_EQ(MeshRecord.VertexAdjacencyTable, nullptr);
  EXPECT_EQ(MeshRecord.TriangleNeighborTable, nullptr);
  EXPECT_EQ(MeshRecord.VertexAdjacencyStale, 1);
  EXPECT_EQ(MeshRecord.TriangleAdjacencyStale, 1);
  EXPECT_NE(MeshRecord.Positions, nullptr) << "the model itself stays";
}

// A held block is handed out again only for a request that fits in it and
// fills at least half of it; otherwise the caller gets a block of its own
// (told apart by the usable size, since a fresh block may land at the same
// address).
TEST(RecycledModelBlock, HandsOutTheHeldBlockOnlyWhenTheRequestFillsHalfOfIt) {
  constexpr size_t kHeld = size_t(1) << 20;
  struct Case {
    const char* name;
    size_t request;
    bool reused;
  };
  // With kHeld = 1048576, the half is 524288: 524352 fills more than half and reuses the block,
  // 520192 falls under half, and 1052672 does not fit.
  const Case cases[] = {
      {"same size", kHeld, true},
      {"just over half", kHeld / 2 + 64, true},
      {"under half", kHeld / 2 - 4096, false},
      {"larger", kHeld + 4096, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecycledModelBlock recycler;
    void* kept = std::malloc(kHeld);
    ASSERT_NE(kept, nullptr);
    const size_t kept_size = malloc_usable_size(kept);
    // The 0x5a fill lets a reused block show that its old contents are handed back untouched.
    std::memset(kept, 0x5a, kHeld);
    recycler.Keep(kept);
    EXPECT_EQ(recycler.held(), kept);
    void* p = recycler.Allocate(c.request);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(recycler.held(), nullptr) << "a held block is either handed out or freed";
    EXPECT_GE(malloc_usable_size(p), c.request);
    EXPECT_EQ(p == kept && malloc_usable_size(p) == kept_size, c.reused);
    if (c.reused) EXPECT_EQ(static_cast<unsigned char*>(p)[kHeld / 2], 0x5a);
    std::memset(p, 0, c.request);  // the whole request is writable
    recycler.Keep(p);
  }
}

// Handing out a held block counts as one allocation of the failure seam, so
// an armed failure falls on the same call as with fresh blocks; the held
// block survives the failure.
TEST(RecycledModelBlock, CountsAsOneAllocationAndFailsWhenArmed) {
  RecycledModelBlock recycler;
  void* kept = std::malloc(4096);
  recycler.Keep(kept);
  const int64_t before = ModelAllocationCount();
  // Failure is armed for the next allocation, so this first Allocate fails even though a held
  // block would fit.
  SetModelAllocationFailure(1);
  EXPECT_EQ(recycler.Allocate(4096), nullptr);
  SetModelAllocationFailure(0);
  EXPECT_EQ(ModelAllocationCount() - before, 1);
  // The failed call still counted once and left the held block in place, so the next call can hand
  // it out.
  EXPECT_EQ(recycler.held(), kept);
  void* p = recycler.Allocate(4096);
  EXPECT_EQ(p, kept);
  EXPECT_EQ(ModelAllocationCount() - before, 2);
  std::free(p);
}

}  // namespace
