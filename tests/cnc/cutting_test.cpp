// The cutting step on small fixtures: which corner moves where for each
// pass, the interval margins, the radius, the first-corner rule, the solid's
// end faces, the sphere's centre; the cutter frames and boxes; and the runs of
// triangles that the walks skip, against a literal walk of every triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "cnc/cnc_fixtures.h"
#include "cnc/cutting.h"
#include "cnc/state.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/geometry.h"
#include "model/model_lifecycle.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

class CncCutting : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
  }
  void TearDown() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
  }
};

void ExpectNear(const Vec3f& got, const Vec3f& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x, want.x, tolerance);
  EXPECT_NEAR(got.y, want.y, tolerance);
  EXPECT_NEAR(got.z, want.z, tolerance);
}

MeshData TriangleOf(const Vec3f& a, const Vec3f& b, const Vec3f& c) {
  MeshData m;
  m.positions = {a, b, c};
  m.triangles = {Triangle(0, 1, 2)};
  return m;
}

// One cut of the current single-cutter kind, with the frame its drawing builds.
void CutOnce() {
  const Vec3f point(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
  CutterFrame frame;
  if (CncState.Kind == CutterKind::RotatedBit)
    frame = RotatedBitFrame(point, CncParameters.CutterAngle);
  else if (CncState.Kind != CutterKind::AlignedBit)
    frame = VerticalCutterFrame(point);
  ComputeToolBounds(frame, CncParameters.Cutter1Radius);
  CutSingleTool(frame);
}

void PlaceCutter(CutterKind kind, const Vec3f& point, float angle = -30.0f) {
  CncState.Kind = kind;
  CncParameters.Cutter1X = point.x;
  CncState.Cutter1Y = point.y;
  CncParameters.Cutter1Z = point.z;
  CncParameters.CutterAngle = angle;
}

struct CutCase {
  const char* name;
  CutterKind kind;
  Vec3f cutter;
  float angle;
  Vec3f corners[3];
  Vec3f expected[3];
};

const Vec3f kFar1(40, 60, 40), kFar2(41, 60, 40);

TEST_F(CncCutting, WhichCornerMovesWhere) {
  const float s = 3.535534f;  // 5 / sqrt(2)
  const CutCase cases[] = {
      {"aligned bit: onto the side", CutterKind::AlignedBit, {0, 0, 0}, -30,
       {{1, 1, 10}, {20, 20, 10}, {21, 20, 10}}, {{s, s, 10}, {20, 20, 10}, {21, 20, 10}}},
      {"end mill: onto the end face", CutterKind::EndMill, {0, 20, 0}, -30,
       {{1, 22, 1}, kFar1, kFar2}, {{1, 20, 1}, kFar1, kFar2}},
      {"ball mill: onto the lower half-sphere", CutterKind::BallMill, {0, 20, 0}, -30,
       {{3, 17, 0}, kFar1, kFar2}, {{s, 20 - s, 0}, kFar1, kFar2}},
      {"ball mill: the shank flattens, the sphere takes it", CutterKind::BallMill, {0, 20, 0}, -30,
       {{0, 21, 0}, kFar1, kFar2}, {{0, 15, 0}, kFar1, kFar2}},
      {"5e-6 inside the X interval's end does not count", CutterKind::AlignedBit, {0, 0, 0}, -30,
       {{-5 + 5e-6f, 0, 10}, {20, 1, 10}, {21, 1, 10}}, {{-5 + 5e-6f, 0, 10}, {20, 1, 10}, {21, 1, 10}}},
      {"exactly at the radius stays", CutterKind::AlignedBit, {0, 0, 0}, -30,
       {{3, 4, 10}, {20, 20, 10}, {21, 20, 10}}, {{3, 4, 10}, {20, 20, 10}, {21, 20, 10}}},
      {"only the first corner inside moves", CutterKind::AlignedBit, {0, 0, 0}, -30,
       {{1, 1, 10}, {1, -1, 10}, {-1, 1, 10}}, {{s, s, 10}, {1, -1, 10}, {-1, 1, 10}}},
      {"below the end face stays", CutterKind::EndMill, {0, 20, 0}, -30,
       {{1, 19, 1}, {20, 30, 20}, kFar2}, {{1, 19, 1}, {20, 30, 20}, kFar2}},
      {"beyond the bit's far end stays", CutterKind::AlignedBit, {0, 0, 0}, -30,
       {{1, 1, 46}, {2, 2, 10}, {20, 20, 10}}, {{1, 1, 46}, {s, s, 10}, {20, 20, 10}}},
      {"the aligned bit ignores the angle", CutterKind::AlignedBit, {0, 0, 0}, 70,
       {{1, 1, 10}, {20, 20, 10}, {21, 20, 10}}, {{s, s, 10}, {20, 20, 10}, {21, 20, 10}}},
      {"rotated bit at 0 degrees: as the aligned bit", CutterKind::RotatedBit, {0, 0, 0}, 0,
       {{1, 1, 10}, {20, 20, 10}, {21, 20, 10}}, {{s, s, 10}, {20, 20, 10}, {21, 20, 10}}},
      {"rotated bit at -90 degrees reaches along X", CutterKind::RotatedBit, {0, 0, 0}, -90,
       {{10, 1, 0}, {60, 20, 1}, {61, 20, 1}}, {{10, 5, 0}, {60, 20, 1}, {61, 20, 1}}},
      {"a bit at 0 degrees does not reach there", CutterKind::RotatedBit, {0, 0, 0}, 0,
       {{10, 1, 0}, {60, 20, 1}, {61, 20, 1}}, {{10, 1, 0}, {60, 20, 1}, {61, 20, 1}}},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    LoadModel(TriangleOf(c.corners[0], c.corners[1], c.corners[2]));
    PlaceCutter(c.kind, c.cutter, c.angle);
    CutOnce();
    for (int k = 0; k < 3; ++k) ExpectNear(MeshRecord.Positions[k], c.expected[k]);
  }
}

TEST_F(CncCutting, EndMillFrameAndBox) {
  ComputeToolBounds(VerticalCutterFrame(Vec3f(0, 20, 0)), 5.0f);
  EXPECT_EQ(CutterBoxMin, Vec3f(-5, 20, -5));
  EXPECT_EQ(CutterBoxMax, Vec3f(5, 65, 5));
  // Local (-r, -r, 0) and (r, r, 45): local +z is world +Y, local +y world -Z.
  EXPECT_EQ(CutterBox[0], Vec3f(-5, 20, 5));
  EXPECT_EQ(CutterBox[7], Vec3f(5, 65, -5));
}

TEST_F(CncCutting, RotatedBitBoxFollowsTheAngle) {
  ComputeToolBounds(RotatedBitFrame(Vec3f(1, 2, 3), -90.0f), 5.0f);
  ExpectNear(CutterBoxMin, Vec3f(1, -3, -2));
  ExpectNear(CutterBoxMax, Vec3f(46, 7, 8));
  ComputeToolBounds(RotatedBitFrame(Vec3f(0, 0, 0), -30.0f), 1.0f);
  // The axis end (0, 0, 45) turned by 30 degrees about Y.
  const Vec3f axis_end = (CutterBox[4] + CutterBox[7]) * 0.5f;
  ExpectNear(axis_end, Vec3f(45 * std::sin(float(M_PI) / 6), 0, 45 * std::cos(float(M_PI) / 6)), 1e-4f);
}

// The two-cutter passes: the first cutter's side, then the second's end face
// (half a radius below its centre for the ball end), then its sphere.
TEST_F(CncCutting, TwoCutters) {
  const float s = 3.535534f;
  for (CutterKind kind : {CutterKind::TwoToolsEndMill, CutterKind::TwoToolsBallMill}) {
    SCOPED_TRACE(int(kind));
    MeshData m = TriangleOf(Vec3f(1, 1, 10), kFar1, kFar2);
    const MeshData second = TriangleOf(Vec3f(51, 22, 1), kFar1, kFar2);
    m.positions.insert(m.positions.end(), second.positions.begin(), second.positions.end());
    m.triangles.push_back(Triangle(3, 4, 5));
    LoadModel(m);
    CncState.Kind = kind;
    CncParameters.TwoToolX = 0;
    CncState.TwoToolY = 0;
    CncState.TwoToolZ = 0;
    CncState.Cutter2X = 50;
    CncState.Cutter2Y = 20;
    CncState.Cutter2Z = 0;
    const CutterFrame frame = VerticalCutterFrame(Vec3f(50, 20, 0));
    ComputeToolBounds(frame, CncParameters.Cutter2Radius);
    CutTwoTools(frame);
    ExpectNear(MeshRecord.Positions[0], Vec3f(s, s, 10));
    if (kind == CutterKind::TwoToolsEndMill) {
      ExpectNear(MeshRecord.Positions[3], Vec3f(51, 20, 1));
      CutSecondTool();
      ExpectNear(MeshRecord.Positions[3], Vec3f(51, 20, 1));
    } else {
      ExpectNear(MeshRecord.Positions[3], Vec3f(51, 17.5f, 1));
      CutSecondTool();
      const Vec3f d = MeshRecord.Positions[3] - Vec3f(50, 20, 0);
      EXPECT_NEAR(Length(d), 5.0f, 1e-5);
      EXPECT_NEAR(d.x / d.z, 1.0f, 1e-5);
    }
  }
}

// A corner at the sphere's centre has no direction: it goes to the lowest
// point of the sphere.
TEST_F(CncCutting, ACornerAtTheSphereCentreGoesToItsLowestPoint) {
  LoadModel(TriangleOf(Vec3f(50, 20, 0), Vec3f(70, 19, 30), Vec3f(71, 19, 30)));
  CncState.Kind = CutterKind::TwoToolsBallMill;
  CncState.Cutter2X = 50;
  CncState.Cutter2Y = 20;
  CncState.Cutter2Z = 0;
  CutSecondTool();
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(50, 15, 0));
}

// The ball mill's two passes as the literal walk does them: every triangle in
// order, on each axis one corner strictly inside the interval (1e-5 off both
// ends), then its first corner inside the solid moves.
bool Inside(float c, float lo, float hi) {
  return lo < c && c < hi && std::fabs(c - lo) >= 1e-5f && std::fabs(c - hi) >= 1e-5f;
}

void LiteralWalk(std::vector<Vec3f>& p, const std::vector<Triangle>& triangles, const Vec3f& lo,
                 const Vec3f& hi, const std::function<bool(const Vec3f&, Vec3f&)>& move) {
  for (const Triangle& t : triangles) {
    const Vec3f c[3] = {p[size_t(t[0])], p[size_t(t[1])], p[size_t(t[2])]};
    bool x = false, y = false, z = false;
    for (const Vec3f& q : c) {
      x = x || Inside(q.x, lo.x, hi.x);
      y = y || Inside(q.y, lo.y, hi.y);
      z = z || Inside(q.z, lo.z, hi.z);
    }
    if (!(x && y && z)) continue;
    for (int k = 0; k < 3; ++k) {
      Vec3f out;
      if (move(p[size_t(t[k])], out)) {
        p[size_t(t[k])] = out;
        break;
      }
    }
  }
}

Vec3f Apply(const float* m, float x, float y, float z) {
  return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
          m[2] * x + m[6] * y + m[10] * z + m[14]};
}

void LiteralBallMill(std::vector<Vec3f>& p, const std::vector<Triangle>& triangles) {
  const float r = CncParameters.Cutter1Radius;
  const Vec3f c(CncParameters.Cutter1X, CncState.Cutter1Y, CncParameters.Cutter1Z);
  const CutterFrame f = VerticalCutterFrame(c);
  float inverse[16];
  InvertRigidMatrix(f.m, inverse);
  ComputeToolBounds(f, r);
  LiteralWalk(p, triangles, CutterBoxMin, CutterBoxMax, [&](const Vec3f& q, Vec3f& out) {
    const Vec3f l = Apply(inverse, q.x, q.y, q.z);
    if (!(std::sqrt(l.x * l.x + l.y * l.y) < r && l.z >= 0.0f && l.z <= 45.0f)) return false;
    out = Apply(f.m, l.x, l.y, -r / 2.0f);
    return true;
  });
  LiteralWalk(p, triangles, Vec3f(c.x - r, c.y - r, c.z - r), Vec3f(c.x + r, c.y, c.z + r),
              [&](const Vec3f& q, Vec3f& out) {
                const Vec3f d = q - c;
                const float length = Length(d);
                if (!(length < r)) return false;
                if (!(length > 0.0f)) {
                  out = Vec3f(c.x, c.y - r, c.z);
                  return true;
                }
                Vec3f u = d * (1.0f / length);
                u = u * (1.0f / Length(u));
                out = c + u * r;
                return true;
              });
}

// The ball mill's sphere moves corners along X, so the runs of triangles the
// walks skip must follow; an edit by someone else (which ends with an upload
// of the positions) makes them start again. Every cut equals the literal walk.
TEST_F(CncCutting, SkippedRunsNeverChangeTheResult) {
  // Triangles partly scrambled, so runs are wide as well as narrow.
  MeshData m = cnc_testing::GridTopBlock(-10, 10, -6, 6, -5, 0.25f);
  std::srand(7);
  for (size_t i = m.triangles.size() - 1; i > 3; i -= 3)
    std::swap(m.triangles[i], m.triangles[size_t(std::rand()) % i]);
  LoadModel(m);
  PlaceCutter(CutterKind::BallMill, Vec3f(-8, 3, 0));
  std::vector<Vec3f> reference = m.positions;
  int moved = 0;
  for (int step = 0; step < 160; ++step) {
    CncParameters.Cutter1X = -8.0f + 0.1f * float(step);
    CncParameters.Cutter1Z = 0.5f * std::sin(0.2f * float(step));
    LiteralBallMill(reference, m.triangles);
    CutOnce();
    for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
      ASSERT_EQ(MeshRecord.Positions[v], reference[size_t(v)]) << "step " << step << " vertex " << v;
      moved += MeshRecord.Positions[v] != m.positions[size_t(v)];
    }
    if (step == 80) {
      // Someone else moves vertices along X and uploads them.
      for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.Positions[v].x *= 0.5f;
      for (Vec3f& q : reference) q.x *= 0.5f;
      HookUploadBuffers(kBufferPositions);
    }
  }
  EXPECT_GT(moved, 10000);
}

}  // namespace
