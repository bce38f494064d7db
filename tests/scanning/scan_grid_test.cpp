// The scan's grid mesh: which pixels are vertices, the cell rule, the step,
// and the angle filter of the triangulation.
#include "scanning/scan_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "scan_grid_fixture.h"

namespace {

using scanning_fixtures::GridPicture;

std::vector<Triangle> CellRule(const ScanGridSource& source) {
  std::vector<Triangle> out;
  ForEachScanGridTriangle(source, [&](int32_t a, int32_t b, int32_t c) {
    out.push_back({a, b, c});
  });
  return out;
}

std::vector<Triangle> Triangulate(GridPicture& picture, float threshold = TriangleAngleThreshold) {
  const ScanGridSource source = picture.Source();
  std::vector<Triangle> out(size_t(CountScanGridTriangles(source)) + 1, Triangle(-7, -7, -7));
  const int n = TriangulateScanGrid(source, threshold, picture.points().data(), out.data(),
                                    int64_t(out.size()));
  out.resize(size_t(n));
  return out;
}

struct CellCase {
  const char* name;
  std::vector<std::string> picture;
  std::vector<Triangle> triangles;  // vertex numbers: the '#' pixels row by row
};

// One 2 x 2 cell, corners A B over C D.
const CellCase kCells[] = {
    {"all four", {"##", "##"}, {{3, 0, 1}, {2, 0, 3}}},
    {"A B C", {"##", "#."}, {{2, 0, 1}}},
    {"B C D", {".#", "##"}, {{1, 0, 2}}},
    {"A B D", {"##", ".#"}, {{2, 0, 1}}},
    {"A C D", {"#.", "##"}, {{1, 0, 2}}},
    {"A and D alone", {"#.", ".#"}, {}},
    {"B and C alone", {".#", "#."}, {}},
    {"A alone", {"#.", ".."}, {}},
};

TEST(ScanGrid, CellRuleMakesTheTrianglesOfEachCornerSet) {
  for (const CellCase& k : kCells) {
    GridPicture picture(k.picture);
    EXPECT_EQ(CellRule(picture.Source()), k.triangles) << k.name;
    EXPECT_EQ(CountScanGridTriangles(picture.Source()), int(k.triangles.size())) << k.name;
    // A flat cell of unit spacing has only 45 and 90 degree corners.
    EXPECT_EQ(Triangulate(picture), k.triangles) << k.name;
  }
}

TEST(ScanGrid, EveryLiveTriangleRunsCounterClockwiseInThePixelPlane) {
  GridPicture picture({"####", "#.##", "####", "##.#"});
  for (const Triangle& t : CellRule(picture.Source())) {
    const Vec3f& a = picture.points()[size_t(t[0])];
    const Vec3f& b = picture.points()[size_t(t[1])];
    const Vec3f& c = picture.points()[size_t(t[2])];
    // (column, row) axes: x = column, y = row.
    EXPECT_GT(Cross(b - a, c - a).z, 0.0f);
  }
}

TEST(ScanGrid, AGridNotBeyondTheStepHasNoCellsButItsVertices) {
  GridPicture three({"###", "###", "###"}, 3);
  EXPECT_EQ(CountScanGridTriangles(three.Source()), 0);
  EXPECT_TRUE(Triangulate(three).empty());
  int32_t** numbers = three.grid();
  EXPECT_EQ(NumberValidGridPixels(numbers, three.Source()), 1);

  // One row more: the step reaches the far corner and the cell is whole.
  GridPicture four({"####", "####", "####", "####"}, 3);
  EXPECT_EQ(CellRule(four.Source()), (std::vector<Triangle>{{3, 0, 1}, {2, 0, 3}}));
}

TEST(ScanGrid, APixelWithoutAPointIsNoVertex) {
  // The middle pixel is marked but its coordinates were not finite: the four
  // cells around it each keep the triangle without it.
  GridPicture picture({"###", "#x#", "###"});
  ASSERT_EQ(picture.points().size(), 8u);
  const std::vector<Triangle> expected = {{3, 0, 1}, {4, 1, 2}, {5, 3, 6}, {6, 4, 7}};
  EXPECT_EQ(CellRule(picture.Source()), expected);
  EXPECT_EQ(Triangulate(picture), expected);
}

TEST(ScanGrid, RejectedOrUnnumberedPixelsAreNoVertices) {
  // 'l': a stale entry naming point 0 behind a rejected pixel; the entry of
  // the last pixel names a point that does not exist.
  GridPicture picture({"##", "l#"});
  const int32_t last = picture.grid()[1][1];
  ASSERT_EQ(last, 2);
  EXPECT_EQ(CellRule(picture.Source()), (std::vector<Triangle>{{2, 0, 1}}));
  picture.grid()[1][1] = 3;
  EXPECT_TRUE(CellRule(picture.Source()).empty());
  picture.grid()[1][1] = -5;
  EXPECT_TRUE(CellRule(picture.Source()).empty());
}

TEST(ScanGrid, NumbersAreRanksOfTheVerticesInRowOrder) {
  GridPicture picture({"#.#.#", ".....", "x.l.#", ".....", "#.#.."}, 2);
  // The first pixel of the last row names a point beyond the scan's: no
  // vertex, so the ranks after it close up.
  picture.grid()[4][0] = 10;
  std::vector<int32_t> storage(25, 777);
  std::vector<int32_t*> rows;
  for (int r = 0; r < 5; ++r) rows.push_back(storage.data() + 5 * r);
  EXPECT_EQ(NumberValidGridPixels(rows.data(), picture.Source()), 5);
  const int32_t u = 777;  // off the step: not written
  const std::vector<int32_t> expected = {0, u, 1, u, 2, u, u, u,  u, u, -1, u, -1,
                                         u, 3, u, u, u, u, u, -1, u, 4, u,  -1};
  EXPECT_EQ(storage, expected);
}

TEST(ScanGrid, AngleFilterKeepsAFlatGridAndDropsTheTrianglesOfAFarCorner) {
  GridPicture flat({"###", "###", "###"});
  const std::vector<Triangle> all = Triangulate(flat);
  EXPECT_EQ(all.size(), 8u);
  EXPECT_EQ(all, CellRule(flat.Source()));

  // The middle point (vertex 4, corner D of the first cell) far out in z:
  // the six triangles that hold it become slivers.
  GridPicture lifted({"###", "###", "###"});
  lifted.points()[4].z = 100.0f;
  EXPECT_EQ(Triangulate(lifted), (std::vector<Triangle>{{5, 1, 2}, {6, 3, 7}}));

  // A threshold above every cosine keeps them; coincident corners never
  // pass.
  EXPECT_EQ(Triangulate(lifted, 1.5f).size(), 8u);
  GridPicture folded({"##", "##"});
  folded.points()[3] = folded.points()[0];
  EXPECT_EQ(Triangulate(folded, 1.5f), (std::vector<Triangle>{}));
}

// The angle test as written for one triangle at a time.
std::vector<Triangle> TriangulatePerTriangle(const ScanGridSource& source, const Vec3f* p,
                                             float threshold) {
  auto clamp = [](float x) { return x < 0.0001f ? 0.0001f : (x > 1.0f ? 1.0f : x); };
  std::vector<Triangle> out;
  ForEachScanGridTriangle(source, [&](int32_t i0, int32_t i1, int32_t i2) {
    const Vec3f a = NormalizeVector(p[i0] - p[i1]);
    const Vec3f b = NormalizeVector(p[i1] - p[i2]);
    const Vec3f c = NormalizeVector(p[i2] - p[i0]);
    if (clamp(std::fabs(Dot(a, c))) < threshold && clamp(std::fabs(Dot(a, b))) < threshold &&
        clamp(std::fabs(Dot(b, c))) < threshold)
      out.push_back({i0, i1, i2});
  });
  return out;
}

TEST(ScanGrid, TriangulationDecidesAsThePerTriangleTest) {
  std::mt19937 random(11);
  for (int step : {1, 2, 3}) {
    // Holes, pixels without points, rejected pixels, depth steps and
    // near-collinear points, on a grid that does not end on the step.
    std::vector<std::string> rows;
    std::uniform_int_distribution<int> kind(0, 19);
    for (int r = 0; r < 41; ++r) {
      std::string row;
      for (int c = 0; c < 57; ++c) {
        const int k = kind(random);
        row += k == 0 ? '.' : k == 1 ? 'x' : k == 2 ? 'l' : '#';
      }
      rows.push_back(row);
    }
    GridPicture picture(rows, step);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (Vec3f& p : picture.points()) {
      p.z = noise(random);
      if (int(p.x) % 7 == 3) p.z += 30.0f;
      if (int(p.y) % 11 == 5) p.y += 0.98f * step;  // slivers near the threshold
    }
    for (float threshold : {TriangleAngleThreshold, 0.9f, 1.5f}) {
      const std::vector<Triangle> expected =
          TriangulatePerTriangle(picture.Source(), picture.points().data(), threshold);
      EXPECT_EQ(Triangulate(picture, threshold), expected) << "step " << step;
      EXPECT_GT(expected.size(), 0u);
    }
  }
}

TEST(ScanGrid, TheOutputNeverGrowsPastItsCapacity) {
  GridPicture picture({"###", "###", "###"});
  std::vector<Triangle> out(3, Triangle(-7, -7, -7));
  EXPECT_EQ(TriangulateScanGrid(picture.Source(), TriangleAngleThreshold, picture.points().data(),
                                out.data(), 3),
            3);
}

}  // namespace
