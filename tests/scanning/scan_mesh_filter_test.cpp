// The scanners' per-frame mesh filter: the same triangles, points and
// colours as the deletion through VTK, its arguments, its preconditions.
#include "scanning/scan_mesh_filter.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "model/model_alloc.h"
#include "processing/triangle_filter.h"
#include "scan_mesh_references.h"
#include "scanning/scan_buffers.h"
#include "scanning/scan_grid.h"
#include "scanning/state.h"
#include "support/scripted_dialogs.h"

namespace {

// A w x h grid scan in ScanCloud: a rough surface with a cliff through the
// middle and a few coincident points, colours of alpha 0.5, every cell cut
// into two triangles.
void LoadRoughGrid(int w, int h, unsigned seed) {
  // The cloud is released first so it is reallocated for w * h points. A 40 x 30 grid gives 1200
  // points and 39 * 29 * 2 = 2262 triangles.
  ReleaseScanCloud();
  AllocateScanCloud(int64_t(w) * h, true);
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int i = r * w + c;
      // Columns past w / 2 (21 and up for w = 40) stand 25 higher, so the cells between columns 20
      // and 21 form a steep wall.
      const float cliff = c > w / 2 ? 25.0f : 0.0f;
      ScanCloud.ScanPoints[i] = Vec3f(float(c), float(r), cliff + noise(random));
      ScanCloud.ScanColors[i] = ColorRGBA(r / float(h), c / float(w), 0.25f, 0.5f);
    }
  // Point 5 copies point 6, so the triangles that hold both have two coincident corners.
  ScanCloud.ScanPoints[5] = ScanCloud.ScanPoints[6];
  int32_t t = 0;
  for (int r = 0; r + 1 < h; ++r)
    for (int c = 0; c + 1 < w; ++c) {
      const int32_t a = r * w + c, b = a + 1, cc = a + w, d = cc + 1;
      // With corners a b over cc d, every cell is cut along the same diagonal into these two
      // triangles.
      ScanCloud.ScanTriangles[t++] = Triangle(d, a, b);
      ScanCloud.ScanTriangles[t++] = Triangle(cc, a, d);
    }
  ScanCloud.ScanVertexCount = w * h;
  ScanCloud.ScanTriangleCount = t;
}

struct Scan {
  std::vector<Vec3f> points;
  std::vector<ColorRGBA> colours;
  std::vector<Triangle> triangles;
};

// Copies up to the current counts, so a snapshot stays fixed while the filter rewrites ScanCloud,
// and it shows any count the filter cut.
Scan Current() {
  const ScanCloudState& s = ScanCloud;
  return {std::vector<Vec3f>(s.ScanPoints, s.ScanPoints + s.ScanVertexCount),
          std::vector<ColorRGBA>(s.ScanColors, s.ScanColors + s.ScanVertexCount),
          std::vector<Triangle>(s.ScanTriangles, s.ScanTriangles + s.ScanTriangleCount)};
}

class ScanMeshFilter : public testing::Test {
 protected:
  void TearDown() override { ReleaseScanCloud(); }
};

TEST_F(ScanMeshFilter, LeavesWhatTheDeletionThroughVtkLeaves) {
  for (unsigned seed : {1u, 2u, 3u}) {
    LoadRoughGrid(40, 30, seed);
    // The reference copy is taken before the filter runs. Selection and deletion through VTK act
    // on the copy and FilterScanMeshTriangles acts on ScanCloud; their triangles, points and
    // colours must match.
    Scan vtk = Current();
    int32_t n = 0;
    int32_t* selected =
        SelectTrianglesByFilterArrays(int32_t(vtk.points.size()), vtk.points.data(),
                                      vtk.triangles.data(), int32_t(vtk.triangles.size()),
                                      kScanFilterOrientationCosine, TriangleAngleThreshold, 15, &n);
    ASSERT_NE(selected, nullptr);
    ASSERT_GT(n, 0);
    const int32_t kept = DeleteTrianglesThroughVtk(
        selected, n, vtk.points.data(), vtk.triangles.data(), vtk.colours.data(),
        int32_t(vtk.points.size()), int32_t(vtk.triangles.size()));
    ModelFree(selected);
    ASSERT_GT(kept, 0);
    // The deletion keeps the surviving triangles at the front of the array and returns their
    // count.
    vtk.triangles.resize(size_t(kept));

    // The angle threshold comes first here and the orientation cosine second, the reverse of
    // SelectTrianglesByFilterArrays.
    FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine,
                            ScanCloud.ScanColors);
    const Scan own = Current();
    EXPECT_EQ(own.triangles, vtk.triangles) << "seed " << seed;
    EXPECT_EQ(own.points, vtk.points);
    EXPECT_EQ(own.colours, vtk.colours);
    // The filter drops triangles only, and all 40 x 30 points stay.
    EXPECT_EQ(ScanCloud.ScanVertexCount, 1200);
  }
}

TEST_F(ScanMeshFilter, KeepsTheInsideOfAGentleSurfaceAndDropsTheCliff) {
  LoadRoughGrid(40, 30, 4);
  const int32_t before = ScanCloud.ScanTriangleCount;
  FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine, nullptr);
  const Scan after = Current();
  // The cliff's wall (one column of cells) and the border triangles (fewer
  // than 15 shared triangles) go; alpha stays without a colour array.
  EXPECT_LT(int32_t(after.triangles.size()), before - 2 * 29);
  EXPECT_GT(int32_t(after.triangles.size()), before / 2);
  for (const Triangle& t : after.triangles) {
    bool low = false, high = false;
    for (int k = 0; k < 3; ++k) {
      // A vertex's column is its index mod 40, so a triangle that touches both columns 20 and 21
      // spans the cliff.
      low = low || t[k] % 40 == 20;
      high = high || t[k] % 40 == 21;
    }
    EXPECT_FALSE(low && high) << "a wall triangle stayed";
  }
  EXPECT_EQ(after.colours[0].a, 0.5f);
}

TEST_F(ScanMeshFilter, SwappedCosinesDeleteAlmostEverything) {
  LoadRoughGrid(40, 30, 5);
  const int32_t before = ScanCloud.ScanTriangleCount;
  FilterScanMeshTriangles(kScanFilterOrientationCosine, TriangleAngleThreshold, nullptr);
  // With the order swapped, fewer than 2262 / 20 = 113 triangles may remain.
  EXPECT_LT(ScanCloud.ScanTriangleCount, before / 20);
}

TEST_F(ScanMeshFilter, NeedsPointsAndTrianglesAndSurvivesNoMemory) {
  LoadRoughGrid(3, 3, 6);
  const Scan whole = Current();
  // With a single vertex, and then with no triangles, the filter leaves the triangle count as it
  // was: 8 for the 3 x 3 grid, and 0.
  ScanCloud.ScanVertexCount = 1;
  FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine, nullptr);
  EXPECT_EQ(ScanCloud.ScanTriangleCount, 8);
  ScanCloud.ScanVertexCount = 9;
  ScanCloud.ScanTriangleCount = 0;
  FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine, nullptr);
  EXPECT_EQ(ScanCloud.ScanTriangleCount, 0);

  ScanCloud.ScanTriangleCount = 8;
  testing_support::ScopedScriptedDialogs dialogs;
  // Model allocations fail while this is set. It is cleared right after so later tests allocate
  // normally.
  SetModelAllocationFailure(1);
  FilterScanMeshTriangles(TriangleAngleThreshold, kScanFilterOrientationCosine,
                          ScanCloud.ScanColors);
  SetModelAllocationFailure(0);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Memory Allocation Error - #6|Your computer RAM memory is "
                                     "not enough to process this operation."});
  const Scan after = Current();
  // After the failed allocation the triangles and colours are still the ones loaded, not a partial
  // result.
  EXPECT_EQ(after.triangles, whole.triangles);
  EXPECT_EQ(after.colours, whole.colours);
}

}  // namespace
