/*
 * Tests the model's geometry helpers against hand-worked numbers: volume, area and centroid,
 * bounding boxes, segment-triangle hits, fitting points into boxes, rigid matrices, the median,
 * random floats and tolerance checks. Most cases pass arrays straight in. The box cases load a
 * model into the shared model state through the fixtures, and FitPointsIntoBox writes MeshRecord's
 * bounds. The bounding box is checked bit for bit against a plain reference loop, so signed zeros
 * and NaN must match it exactly.
 */
#include "model/geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "support/model_fixtures.h"

namespace {

// Absolute tolerance per component, so the default suits values near unit size.
void ExpectVecNear(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tol);
  EXPECT_NEAR(a.y, b.y, tol);
  EXPECT_NEAR(a.z, b.z, tol);
}

// Second box: sides 2, 3 and 4 give volume 24, area 2 * (6 + 8 + 12) = 52, and the centre halfway
// between the corners, (11, 11.5, 12).
TEST(Geometry, VolumeAreaCentroidOfBoxes) {
  struct Case {
    Vec3f min, max;
    float volume, area;
    Vec3f centre;
  } cases[] = {
      {{0, 0, 0}, {1, 1, 1}, 1, 6, {0.5f, 0.5f, 0.5f}},
      {{10, 10, 10}, {12, 13, 14}, 24, 52, {11, 11.5f, 12}},
  };
  for (const auto& c : cases) {
    testing_support::LoadModel(testing_support::Box(c.min, c.max));
    float volume = 0, area = 0;
    Vec3f centre;
    ComputeVolumeAreaCentroid(volume, area, centre);
    EXPECT_NEAR(volume, c.volume, 1e-4);
    EXPECT_NEAR(area, c.area, 1e-4);
    ExpectVecNear(centre, c.centre, 1e-4f);
  }
  // The loaded boxes live in shared model state, so it is reset before other tests run.
  ResetSystem(true);
}

TEST(Geometry, FlatModelHasAnAreaWeightedCentre) {
  auto grid = testing_support::Grid(4, 2);
  // In the plane z = 0 every tetrahedron with the origin is flat: no volume.
  for (auto& p : grid.positions) p = p + Vec3f(1, 1, 0);
  // Volume starts at 1 so the check shows that the call writes 0 rather than leaving its input.
  float volume = 1, area = 0;
  Vec3f centre;
  // The shifted 4 by 2 grid covers x 1..5 and y 1..3: area 8, and its area-weighted centre is (3,
  // 2, 0).
  ComputeVolumeAreaCentroid(grid.positions.data(), grid.triangles.data(), int(grid.triangles.size()),
                            int(grid.positions.size()), volume, area, centre);
  EXPECT_EQ(volume, 0);
  EXPECT_NEAR(area, 8, 1e-5);
  ExpectVecNear(centre, {3, 2, 0});
}

// The bounding box as the plain loop finds it, point after point: a corner
// moves only for a strictly larger (smaller) value, so NaN never enters
// unless point 0 holds it, and of -0 and +0 the first one seen stays.
void PlainBounds(const std::vector<Vec3f>& points, Vec3f& mx, Vec3f& mn) {
  mx = mn = points[0];
  for (const Vec3f& p : points) {
    if (mx.x < p.x) mx.x = p.x;
    if (mx.y < p.y) mx.y = p.y;
    if (mx.z < p.z) mx.z = p.z;
    if (p.x < mn.x) mn.x = p.x;
    if (p.y < mn.y) mn.y = p.y;
    if (p.z < mn.z) mn.z = p.z;
  }
}

TEST(Geometry, BoundingBoxEqualsThePlainLoopToTheBit) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    void (*change)(std::vector<Vec3f>&, float nan);
  };
  const Case cases[] = {
      {"random", [](std::vector<Vec3f>&, float) {}},
      {"extremes of -0 then +0",
       [](std::vector<Vec3f>& p, float) {
         // Every x and z becomes at least 1 and every y at most -1, so the planted zeros are the
         // extremes on all three axes and the order of -0 and +0 decides the result.
         for (Vec3f& q : p) q = {std::fabs(q.x) + 1, -std::fabs(q.y) - 1, std::fabs(q.z) + 1};
         p[p.size() / 2].x = -0.0f;
         p[p.size() - 1].x = 0.0f;
         p[1].y = 0.0f;
         p[p.size() / 3].y = -0.0f;
         p[0].z = 0.0f;
         p[p.size() - 2].z = -0.0f;
       }},
      {"NaN in point 0", [](std::vector<Vec3f>& p, float nan) { p[0].y = nan; }},
      {"NaN elsewhere",
       [](std::vector<Vec3f>& p, float nan) {
         for (std::size_t i = 1; i < p.size(); i += 3) p[i].x = nan;
         p[p.size() - 1] = {nan, nan, nan};
       }},
      {"infinities",
       [](std::vector<Vec3f>& p, float) {
         p[p.size() - 1].z = INFINITY;
         p[p.size() / 2].x = -INFINITY;
       }},
  };
  // A fixed seed gives the same points on every run, so a failure repeats.
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> unit(-5.0f, 5.0f);
  for (const int n : {1, 2, 7, 8, 9, 12, 13, 101}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(n);
      std::vector<Vec3f> points(static_cast<std::size_t>(n));
      for (Vec3f& p : points) p = {unit(rng), unit(rng), unit(rng)};
      // The changes index p[1], p[size() / 3] and p[size() - 2], so they need at least three
      // points; for n = 1 and 2 only random points are used.
      if (n >= 3) c.change(points, nan);
      Vec3f mx, mn, want_max, want_min;
      ComputeBoundingBox(mx, mn, points.data(), n);
      PlainBounds(points, want_max, want_min);
      // memcmp compares bits, which tells -0 from +0 and lets NaN match NaN, where float == would
      // fail.
      EXPECT_EQ(std::memcmp(&mx, &want_max, sizeof mx), 0) << mx.x << " " << mx.y << " " << mx.z;
      EXPECT_EQ(std::memcmp(&mn, &want_min, sizeof mn), 0) << mn.x << " " << mn.y << " " << mn.z;
    }
  }
}

TEST(Geometry, SegmentTriangleIntersection) {
  const Vec3f p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
  struct Case {
    const char* name;
    Vec3f s, e;
    bool hit;
    Vec3f at;
  } cases[] = {
      {"crossing", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 1}, true, {0.25f, 0.25f, 0}},
      {"crossing backwards", {0.2f, 0.3f, 2}, {0.2f, 0.3f, -1}, true, {0.2f, 0.3f, 0}},
      {"ending on the plane", {0.25f, 0.25f, -1}, {0.25f, 0.25f, 0}, true, {0.25f, 0.25f, 0}},
      {"one side", {0.25f, 0.25f, 1}, {0.25f, 0.25f, 2}, false, {}},
      {"parallel", {0.25f, 0.25f, 0.5f}, {0.5f, 0.25f, 0.5f}, false, {}},
      {"outside", {1, 1, -1}, {1, 1, 1}, false, {}},
      {"inside the edge margin", {0.5f, 0.00005f, -1}, {0.5f, 0.00005f, 1}, false, {}},
      // Both ends just above the plane: their product is below the side
      // tolerance, but the plane is not on the segment.
      {"near but not reaching", {0.25f, 0.25f, 0.005f}, {0.25f, 0.25f, 0.009f}, false, {}},
  };
  for (const auto& c : cases) {
    // A value no case expects, so a hit that leaves the output unwritten is caught.
    Vec3f x(-7, -7, -7);
    EXPECT_EQ(IntersectSegmentTriangle(x, p0, p1, p2, c.s, c.e), c.hit) << c.name;
    if (c.hit) ExpectVecNear(x, c.at);
  }
}

TEST(Geometry, FitPointsInUnitBoxUsesTheLargestSide) {
  Vec3f pts[] = {{10, 2, 2}, {0, -2, -2}, {5, 0, 0}};
  // Centre (5, 0, 0) and largest side 10: (10, 2, 2) - (5, 0, 0) = (5, 2, 2), divided by the half
  // side 5, gives (1, 0.4, 0.4).
  FitPointsInUnitBox(3, pts, {0, -2, -2}, {10, 2, 2});
  ExpectVecNear(pts[0], {1, 0.4f, 0.4f});
  ExpectVecNear(pts[1], {-1, -0.4f, -0.4f});
  ExpectVecNear(pts[2], {0, 0, 0});
}

TEST(Geometry, FitPointsIntoBoxScalesAroundTheBoxCentre) {
  Vec3f src[] = {{1, 0, 0}, {3, 0, 0}};
  Vec3f dst[2];
  FitPointsIntoBox(2, src, true, {0, 0, 0}, {8, 2, 2}, dst);
  // mean removed: (-1, 0, 0), (1, 0, 0); times 0.25 * 8 / 2 = 1; plus (4, 1, 1)
  ExpectVecNear(dst[0], {3, 1, 1});
  ExpectVecNear(dst[1], {5, 1, 1});
  // The call also stores the bounds of the fitted points in MeshRecord.
  ExpectVecNear(MeshRecord.BoundsMin, {3, 1, 1});
  ExpectVecNear(MeshRecord.BoundsMax, {5, 1, 1});
}

TEST(Geometry, RigidMatrixInverseAndTransform) {
  const float a = 0.7f;
  // Rotation about z by a, then translation (1, 2, 3); column-major.
  float m[16] = {std::cos(a), std::sin(a), 0, 0, -std::sin(a), std::cos(a), 0, 0,
                 0,           0,           1, 0, 1,            2,           3, 1};
  float inv[16];
  InvertRigidMatrix(m, inv);
  Vec3f p[] = {{0.5f, -2, 4}};
  TransformPoints(m, 1, p);
  TransformPoints(inv, 1, p);
  ExpectVecNear(p[0], {0.5f, -2, 4});
  // The inverse keeps the homogeneous corner at exactly 1.
  EXPECT_EQ(inv[15], 1);
  float id[16];
  SetIdentityMatrix(id);
  Vec3f q[] = {{1, 2, 3}};
  TransformPoints(id, 1, q);
  // Zero tolerance: the identity must leave the point unchanged to the bit.
  ExpectVecNear(q[0], {1, 2, 3}, 0);
}

TEST(Geometry, MedianSelectAndRandom) {
  float odd[] = {5, 1, 4, 2, 3};
  EXPECT_EQ(MedianSelect(5, odd), 3);
  float even[] = {4, 1, 3, 2};
  // For an even count the lower middle value, 2 of {1, 2, 3, 4}, is returned, not the mean 2.5.
  EXPECT_EQ(MedianSelect(4, even), 2);
  for (int i = 0; i < 1000; ++i) {
    float r = RandomUnitFloat();
    ASSERT_GE(r, 0.0f);
    ASSERT_LE(r, 0.9999f);
    // Each value lies on a grid of steps of 1/10000, within [0, 0.9999].
    ASSERT_NEAR(r * 10000, std::round(r * 10000), 1e-2);
  }
}

TEST(Geometry, ToleranceTests) {
  EXPECT_TRUE(NearlyEqual(1.0f, 1.05f, 0.1f));
  EXPECT_FALSE(NearlyEqual(1.0f, 1.2f, 0.1f));
  EXPECT_TRUE(IsLessBeyondTolerance(1.0f, 2.0f, 0.5f));
  EXPECT_FALSE(IsLessBeyondTolerance(1.0f, 1.2f, 0.5f));
  EXPECT_TRUE(IsStrictlyInsideHalfWidth(5.0f, 5.0f, 1.0f, 0.1f));
  // 5.95 is 0.95 from 5, inside the half width 1 but not by more than the margin 0.1.
  EXPECT_FALSE(IsStrictlyInsideHalfWidth(5.95f, 5.0f, 1.0f, 0.1f));
  EXPECT_TRUE(IsStrictlyBetween(1.5f, 2.0f, 1.0f, 0.1f));
  // 1.95 lies within 0.1 of the bound 2, so it does not count as strictly between.
  EXPECT_FALSE(IsStrictlyBetween(1.95f, 2.0f, 1.0f, 0.1f));
}

}  // namespace
