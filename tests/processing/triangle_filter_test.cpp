// The mesh filter's triangle selection on plain arrays and the in-order
// removal that keeps every point.
#include "processing/triangle_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "model/model_alloc.h"
#include "support/scripted_dialogs.h"

namespace {

std::vector<int32_t> Select(const std::vector<Vec3f>& p, const std::vector<Triangle>& t, float co,
                            float cc, int32_t m) {
  int32_t n = -1;
  int32_t* s = SelectTrianglesByFilterArrays(int32_t(p.size()), p.data(), t.data(),
                                             int32_t(t.size()), co, cc, m, &n);
  std::vector<int32_t> out(s, s + (s ? n : 0));
  ModelFree(s);
  return out;
}

const float kCos88 = 0.0348995f, kCos10 = 0.98480773f;

TEST(TriangleFilter, EachRuleSelectsItsTriangles) {
  // 0: facing the viewer; 1: standing on edge (normal in the xy plane);
  // 2: a sliver (a corner of about 1 degree); 3: facing away at 89 degrees
  // (still selected: |n.z| is below cos 88); 4: coincident corners.
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0},     {0, 1, 0}, {0, 0, 1},
                                {2, 0, 0}, {3, 0.02f, 0}, {4, 0, 0}, {0, 0, 0},
                                {1, 0, 0}, {0, 1, 57.3f}, {5, 5, 5}};
  const std::vector<Triangle> t = {{0, 1, 2}, {0, 1, 3}, {4, 5, 6}, {7, 8, 9}, {10, 10, 10}};
  EXPECT_EQ(Select(p, t, kCos88, kCos10, 0), (std::vector<int32_t>{1, 2, 3, 4}));
  // The corner rule is off for a corner cosine of 0.
  EXPECT_EQ(Select(p, t, kCos88, 0.0f, 0), (std::vector<int32_t>{1, 3, 4}));
  // Orientation 0 never selects (the term is at least 1e-4).
  EXPECT_EQ(Select(p, t, 0.0f, 0.0f, 0), (std::vector<int32_t>{}));
  // Shared triangles: the sums are 5, 5, 3, 3 and 9 (the last vertex counts
  // three times).
  EXPECT_EQ(Select(p, t, 0.0f, 0.0f, 4), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(Select(p, t, 0.0f, 0.0f, 6), (std::vector<int32_t>{0, 1, 2, 3}));
}

// The selection as the rules read, one triangle at a time.
std::vector<int32_t> SelectOneByOne(const std::vector<Vec3f>& p, const std::vector<Triangle>& t,
                                    float co, float cc, int32_t m) {
  std::vector<int32_t> valence(p.size(), 0);
  for (const Triangle& tri : t)
    for (int k = 0; k < 3; ++k) ++valence[size_t(tri[k])];
  std::vector<int32_t> out;
  for (size_t i = 0; i < t.size(); ++i) {
    const Vec3f &a = p[size_t(t[i][0])], &b = p[size_t(t[i][1])], &c = p[size_t(t[i][2])];
    const Vec3f n = Cross(a - b, c - b);
    const float length = Length(n);
    const float f = length < 1e-6f ? 1e-4f : ClampFilterTerm(std::fabs(n.z / length));
    const Vec3f u1 = NormalizeVector(a - b), u2 = NormalizeVector(b - c),
                u3 = NormalizeVector(c - a);
    const bool zero_edge = Length(a - b) == 0 || Length(b - c) == 0 || Length(c - a) == 0;
    const bool sharp = zero_edge || ClampFilterTerm(std::fabs(Dot(u1, u3))) >= cc ||
                       ClampFilterTerm(std::fabs(Dot(u1, u2))) >= cc ||
                       ClampFilterTerm(std::fabs(Dot(u2, u3))) >= cc;
    const int32_t shared =
        valence[size_t(t[i][0])] + valence[size_t(t[i][1])] + valence[size_t(t[i][2])];
    if (co >= f || shared < m || (cc > 0 && sharp)) out.push_back(int32_t(i));
  }
  return out;
}

TEST(TriangleFilter, BlocksSelectAsTheRulesDoOneTriangleAtATime) {
  // A rough sheet with folds, repeated and coincident corners, more than one
  // block of triangles and a last block that is not full.
  std::mt19937 random(3);
  std::uniform_real_distribution<float> z(-0.6f, 0.6f);
  std::uniform_int_distribution<int> pick(0, 899);
  std::vector<Vec3f> p;
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < 30; ++c)
      p.push_back({float(c), float(r), (c % 9 == 4 ? 8.0f : 0.0f) + z(random)});
  p[7] = p[8];
  std::vector<Triangle> t;
  for (int i = 0; i < 1333; ++i) t.push_back({pick(random), pick(random), pick(random)});
  t.push_back({5, 5, 5});
  t.push_back({7, 8, 40});
  for (float co : {kCos88, 0.5f, 0.0f})
    for (float cc : {kCos10, 0.7f, 0.0f})
      for (int32_t m : {0, 8, 15})
        EXPECT_EQ(Select(p, t, co, cc, m), SelectOneByOne(p, t, co, cc, m))
            << co << " " << cc << " " << m;
}

TEST(TriangleFilter, AZeroLengthEdgeIsAZeroDegreeCorner) {
  // Upright, well shared and facing the viewer, but two corners coincide: the
  // corner rule takes it whatever its threshold, and only while it is on.
  const std::vector<Vec3f> p = {{0, 0, 0}, {0, 0, 0}, {0, 1, 0}};
  const std::vector<Triangle> t = {{0, 1, 2}};
  EXPECT_EQ(Select(p, t, 0.0f, 0.9999f, 0), (std::vector<int32_t>{0}));
  EXPECT_EQ(Select(p, t, 0.0f, 0.0f, 0), (std::vector<int32_t>{}));
}

TEST(TriangleFilter, ValenceCountsEveryUseAndSkipsBadCorners) {
  const std::vector<Triangle> t = {{0, 1, 2}, {2, 2, 3}, {0, 9, -1}};
  int32_t* v = CountTrianglesPerVertex(4, t.data(), int32_t(t.size()));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(std::vector<int32_t>(v, v + 4), (std::vector<int32_t>{2, 1, 3, 1}));
  ModelFree(v);
}

TEST(TriangleFilter, RemovalKeepsOrderPointsAndGivesAlphaOne) {
  std::vector<Triangle> t = {{0, 1, 2}, {1, 2, 3}, {2, 3, 0}, {3, 0, 1}, {0, 2, 3}};
  std::vector<ColorRGBA> c = {{0.1f, 0.2f, 0.3f, 0.5f}, {1, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 0, 0}};
  const int32_t selected[] = {1, 4};
  EXPECT_EQ(DeleteTrianglesKeepingPoints(selected, 2, t.data(), 5, c.data(), 4), 3);
  EXPECT_EQ(t[0], Triangle(0, 1, 2));
  EXPECT_EQ(t[1], Triangle(2, 3, 0));
  EXPECT_EQ(t[2], Triangle(3, 0, 1));
  EXPECT_EQ(c[0], ColorRGBA(0.1f, 0.2f, 0.3f, 1.0f));
  for (const ColorRGBA& k : c) EXPECT_EQ(k.a, 1.0f);
  // Nothing selected: nothing changes, alpha included.
  c[1].a = 0.25f;
  EXPECT_EQ(DeleteTrianglesKeepingPoints(selected, 0, t.data(), 3, c.data(), 4), 3);
  EXPECT_EQ(c[1].a, 0.25f);
}

TEST(TriangleFilter, AFailedAllocationShowsBoxSix) {
  testing_support::ScopedScriptedDialogs dialogs;
  const std::vector<Vec3f> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::vector<Triangle> t = {{0, 1, 2}};
  SetModelAllocationFailure(1);
  int32_t n = -1;
  EXPECT_EQ(SelectTrianglesByFilterArrays(3, p.data(), t.data(), 1, kCos88, kCos10, 15, &n),
            nullptr);
  SetModelAllocationFailure(0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Memory Allocation Error - #6|Your computer RAM memory is "
                                     "not enough to process this operation."});
}

}  // namespace
