// The simulator's state and motion, headless with injected pass times: the
// approach, the cutting heights, feed and spindle, the pass end and the stop
// after one round, the retract, the work piece's turn, the replay of
// recorded steps, the set-up after a new model and the system reset.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cnc/cnc_fixtures.h"
#include "cnc/motion.h"
#include "cnc/state.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"

namespace {

using testing_support::LoadModel;
using testing_support::MeshData;

// Every test starts and ends with both the system and the simulator reset, so globals left by one
// test never reach the next.
class CncMotion : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
  }
  void TearDown() override {
    ResetSystem(true);
    cnc_testing::ResetSimulator();
    // ResetSimulator does not touch the model hooks. Tests that install Hooks().upload_buffers
    // capture locals by reference, so the hooks are replaced with defaults before those locals go
    // out of scope.
    Hooks() = ModelHooks();
  }
  // The simulation on with a kind, cutting (no approach).
  static void Cutting(CutterKind kind) {
    CncState.Kind = kind;
    CncState.SimulationOn = 1;
    // With Approaching cleared, the first SimulationPass goes straight to the cutting heights.
    CncState.Approaching = 0;
  }
};

// The first corner is the point under test. The other two lie on the X axis, so a turn about X
// leaves them where they are.
MeshData OnePointTriangle(const Vec3f& p) {
  MeshData m;
  m.positions = {p, Vec3f(1, 0, 0), Vec3f(2, 0, 0)};
  m.triangles = {Triangle(0, 1, 2)};
  return m;
}

// Other tests' expected numbers rest on these defaults: X -10, R 5, length 150, start height 48
// and cutter 2 at 20 behind.
TEST_F(CncMotion, StartValuesAreTheDefaults) {
  EXPECT_EQ(CncParameters.Cutter1Radius, 5.0f);
  EXPECT_EQ(CncParameters.ModelDiameter, 50.0f);
  EXPECT_EQ(CncParameters.ModelLength, 150.0f);
  EXPECT_EQ(CncParameters.FeedRate, 1.0f);
  EXPECT_EQ(CncParameters.SpindleSpeed, 0.5f);
  EXPECT_EQ(CncParameters.CutterAngle, -30.0f);
  EXPECT_EQ(CncParameters.Cutter1X, -10.0f);
  EXPECT_EQ(CncParameters.Cutter1Z, -5.0f);
  EXPECT_EQ(CncParameters.CutterOffset, 20.0f);
  EXPECT_EQ(CncParameters.TwoToolX, -10.0f);
  EXPECT_EQ(CncParameters.LiveMode, 1);
  EXPECT_EQ(CncState.Kind, CutterKind::None);
  EXPECT_EQ(CncState.Cutter1Y, 48.0f);
  EXPECT_EQ(CncState.TwoToolY, 48.0f);
  EXPECT_EQ(CncState.Cutter2X, -30.0f);
  EXPECT_EQ(CncState.Cutter2Y, 48.0f);
  EXPECT_EQ(CncState.CutterMeshesPending, 1);
}

// From 48 the approach steps by 0.001, 0.002, ... whatever the pass time and
// ends on pass 189, at the approach height; the next pass cuts at the
// cutting height (H 25, R 5, D 2).
TEST_F(CncMotion, SingleCutterApproachAndCuttingHeight) {
  // approach_end is the height at which Approaching clears, and cutting is the height after one
  // more pass. The end mill's heights are 5 lower than the other kinds'.
  struct Case {
    CutterKind kind;
    float approach_end, cutting;
  };
  for (const Case& c : {Case{CutterKind::AlignedBit, 30.2f, 28.0f}, Case{CutterKind::BallMill, 30.2f, 28.0f},
                        Case{CutterKind::RotatedBit, 30.2f, 28.0f}, Case{CutterKind::EndMill, 25.2f, 23.0f}}) {
    SCOPED_TRACE(int(c.kind));
    cnc_testing::ResetSimulator();
    Cutting(c.kind);
    CncState.Approaching = 1;
    int passes = 0;
    while (CncState.Approaching && passes < 1000) {
      // Alternating 0 ms and 500 ms passes shows that the approach step does not depend on the
      // pass time. After 188 passes the steps sum to 17.766, leaving Y at 30.234, and pass 189
      // ends at the approach height.
      SimulationPass(passes % 2 ? 500.0f : 0.0f);
      ++passes;
    }
    EXPECT_EQ(passes, 189);
    EXPECT_FLOAT_EQ(CncState.Cutter1Y, c.approach_end);
    EXPECT_EQ(CncState.StepAccumulator, 0.0f);
    EXPECT_EQ(CncParameters.Cutter1X, -10.0f) << "nothing else moves during the approach";
    SimulationPass(0.0f);
    EXPECT_FLOAT_EQ(CncState.Cutter1Y, c.cutting);
  }
}

// 1000 ms at FeedRate 1 moves X from -10 to -9. SpindleSpeed 0.5 turns the piece 180 degrees,
// taking the corner (0, 1, 0) to (0, -1, 0). The shown position uses cutting height 28 and Z -5.
TEST_F(CncMotion, OneSecondFeedsOneMillimetreAndTurnsHalfARevolution) {
  LoadModel(OnePointTriangle(Vec3f(0, 1, 0)));
  Cutting(CutterKind::AlignedBit);
  std::vector<Vec3f> shown;
  CncHooks.show_cutter1_position = [&](const Vec3f& p) { shown.push_back(p); };
  SimulationPass(1000.0f);
  EXPECT_FLOAT_EQ(CncParameters.Cutter1X, -9.0f);
  EXPECT_FLOAT_EQ(CncState.RotationStepDegrees, 180.0f);
  EXPECT_NEAR(MeshRecord.Positions[0].y, -1.0f, 1e-6);
  EXPECT_NEAR(MeshRecord.Positions[0].z, 0.0f, 1e-6);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], Vec3f(-9.0f, 28.0f, -5.0f));
}

// X becomes 145.5, which passes 150 - 5 = 145. X restarts at R = 5 and Y returns to the approach
// height 30.2, while the run stays on.
TEST_F(CncMotion, PassEndRestartsAtTheRadiusAboveTheWorkPiece) {
  Cutting(CutterKind::BallMill);
  CncParameters.Cutter1X = 144.5f;
  SimulationPass(1000.0f);  // 145.5 > 150 - 5
  EXPECT_FLOAT_EQ(CncParameters.Cutter1X, 5.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 30.2f);
  EXPECT_EQ(CncState.SimulationOn, 1);
}

// "Stop After 1 Finish Round" ends the run once X passes ModelLength - R - 1,
// and also when one step jumps over the pass end (where the restart at X = R
// would hide it).
TEST_F(CncMotion, StopAfterOneRound) {
  // The threshold is 150 - 5 - 1 = 144. 143.5 + 0.4 stays below it; 143.9 + 0.2 crosses it; 140 +
  // 10 = 150 jumps past the pass end in one step; 100 + 10 stays below.
  struct Case {
    float x, dt;
    bool stops;
  };
  for (const Case& c : {Case{143.5f, 400.0f, false}, Case{143.9f, 200.0f, true},
                        Case{140.0f, 10000.0f, true}, Case{100.0f, 10000.0f, false}}) {
    SCOPED_TRACE(c.x);
    cnc_testing::ResetSimulator();
    Cutting(CutterKind::AlignedBit);
    CncState.StopAfterOneRound = 1;
    CncParameters.Cutter1X = c.x;
    SimulationPass(c.dt);
    EXPECT_EQ(CncState.SimulationOn, c.stops ? 0 : 1);
    EXPECT_EQ(CncState.Retracting, c.stops ? 1 : 0);
  }
}

// The retract ends on the first pass that lifts TwoToolY to 55.2 or more. All three heights rise
// by the same amount, so their offsets from the start values stay equal.
TEST_F(CncMotion, RetractLiftsAllCuttersUntilTheFirstOfTwoIsHighEnough) {
  CncState.Retracting = 1;
  CncState.TwoToolY = 48.0f;
  CncState.Cutter1Y = 28.0f;
  CncState.Cutter2Y = 23.0f;
  float before = 0;
  int passes = 0;
  while (CncState.Retracting && passes < 1000) {
    before = CncState.TwoToolY;
    RetractPass();
    ++passes;
  }
  EXPECT_LT(before, 55.2f);
  EXPECT_GE(CncState.TwoToolY, 55.2f);
  EXPECT_EQ(CncState.StepAccumulator, 0.0f);
  EXPECT_NEAR(CncState.Cutter1Y - 28.0f, CncState.TwoToolY - 48.0f, 1e-4);
  EXPECT_NEAR(CncState.Cutter2Y - 23.0f, CncState.TwoToolY - 48.0f, 1e-4);
}

// Without a kind nothing moves but the retract of the run before.
TEST_F(CncMotion, NoKindMovesNothingButTheRetract) {
  // After the pass and the retract, both heights stand one 0.001 step up at 48.001, while X and
  // the mesh are unchanged.
  LoadModel(OnePointTriangle(Vec3f(0, 1, 0)));
  CncState.SimulationOn = 1;
  CncState.Approaching = 1;
  CncState.Retracting = 1;
  SimulationPass(1000.0f);
  RetractPass();
  EXPECT_EQ(MeshRecord.Positions[0], Vec3f(0, 1, 0));
  EXPECT_EQ(CncParameters.Cutter1X, -10.0f);
  EXPECT_FLOAT_EQ(CncState.Cutter1Y, 48.001f);
  EXPECT_FLOAT_EQ(CncState.TwoToolY, 48.001f);
}

// TwoToolY's approach ends at 28.2, as for a single cutter. Cutter 2's ends 1.2 above its cutting
// height (23.2 against 22, 28.2 against 27). Throughout, cutter 2 stays 20 (CutterOffset) behind
// TwoToolX.
TEST_F(CncMotion, TwoCuttersApproachCutAndRestart) {
  struct Case {
    CutterKind kind;
    float approach_cutter2, cutting_cutter2;
  };
  for (const Case& c : {Case{CutterKind::TwoToolsEndMill, 23.2f, 22.0f},
                        Case{CutterKind::TwoToolsBallMill, 28.2f, 27.0f}}) {
    SCOPED_TRACE(int(c.kind));
    cnc_testing::ResetSimulator();
    Cutting(c.kind);
    CncState.Approaching = 1;
    int passes = 0;
    while (CncState.Approaching && passes < 1000) {
      SimulationPass(0.0f);
      ++passes;
    }
    EXPECT_EQ(passes, 189);
    EXPECT_FLOAT_EQ(CncState.TwoToolY, 28.2f);
    EXPECT_FLOAT_EQ(CncState.Cutter2Y, c.approach_cutter2);
    EXPECT_FLOAT_EQ(CncState.Cutter2X, -30.0f);
    std::vector<Vec3f> one, two;
    CncHooks.show_cutter1_position = [&](const Vec3f& p) { one.push_back(p); };
    CncHooks.show_cutter2_position = [&](const Vec3f& p) { two.push_back(p); };
    SimulationPass(1000.0f);
    EXPECT_FLOAT_EQ(CncState.TwoToolY, 28.0f);
    EXPECT_EQ(CncState.TwoToolZ, -5.0f);
    EXPECT_FLOAT_EQ(CncState.Cutter2Y, c.cutting_cutter2);
    EXPECT_FLOAT_EQ(CncParameters.TwoToolX, -9.0f);
    EXPECT_FLOAT_EQ(CncState.Cutter2X, -29.0f);
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(one[0], Vec3f(-9.0f, 28.0f, -5.0f));
    EXPECT_EQ(two[0], Vec3f(-29.0f, c.cutting_cutter2, 0.0f));
    // The second cutter passes the end: both restart, the first at X = R1.
    CncParameters.TwoToolX = 164.5f;
    SimulationPass(1000.0f);
    EXPECT_FLOAT_EQ(CncParameters.TwoToolX, 5.0f);
    EXPECT_FLOAT_EQ(CncState.Cutter2X, -15.0f);
    EXPECT_FLOAT_EQ(CncState.TwoToolY, 28.2f);
    EXPECT_FLOAT_EQ(CncState.Cutter2Y, 28.2f);
  }
}

// With ToolPathOn, a recorder receives the pass time instead of the simulator setting the cutting
// height. The single-cutter recorder runs only once an offset surface exists, and the two-cutter
// pass leaves TwoToolZ at 0.
TEST_F(CncMotion, RecordersRunWhileTheToolPathIsOn) {
  std::vector<float> single, pair;
  CncHooks.record_tool_path = [&](float dt) { single.push_back(dt); };
  CncHooks.record_two_tool_path = [&](float dt) { pair.push_back(dt); };
  LoadModel(OnePointTriangle(Vec3f(0, 1, 0)));
  Cutting(CutterKind::EndMill);
  CncState.ToolPathOn = 1;
  CncState.Cutter1Y = 40.0f;
  SimulationPass(16.0f);  // no offset surface: no single-cutter record
  EXPECT_TRUE(single.empty());
  EXPECT_EQ(CncState.Cutter1Y, 40.0f) << "the tool path sets the height itself";
  // A zero-filled offset surface, one entry per vertex, is enough to enable the single-cutter
  // record.
  MeshRecord.OffsetSurface = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  SimulationPass(16.0f);
  EXPECT_EQ(single, std::vector<float>{16.0f});
  Cutting(CutterKind::TwoToolsEndMill);
  CncState.TwoToolZ = -5.0f;
  SimulationPass(20.0f);
  EXPECT_EQ(pair, std::vector<float>{20.0f});
  EXPECT_EQ(CncState.TwoToolZ, 0.0f);
}

// Face normals follow every moving pass; vertex normals too while "Shading"
// is on.
TEST_F(CncMotion, NormalsFollowTheTurn) {
  LoadModel(testing_support::Icosphere(1));
  Cutting(CutterKind::AlignedBit);
  bool shading = false;
  CncHooks.toggle_on = [&](int toggle) { return toggle == kToggleShading && shading; };
  std::vector<Vec3f> normals_before(MeshRecord.VertexNormals,
                                    MeshRecord.VertexNormals + MeshRecord.VertexCount);
  // 500 ms at 0.5 revolutions per second is a 90-degree turn.
  SimulationPass(500.0f);  // 90 degrees
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    const Vec3f expected = FaceNormal(MeshRecord.Positions[tri[0]], MeshRecord.Positions[tri[1]],
                                      MeshRecord.Positions[tri[2]]);
    EXPECT_NEAR(Length(MeshRecord.FaceNormals[t] - expected), 0.0f, 1e-6) << t;
  }
  // Flat: the vertex normals only turn with the work piece.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) {
    const Vec3f& n = normals_before[size_t(v)];
    // A 90-degree step maps (x, y, z) to (x, z, -y), the same direction seen in the
    // RotateWorkpiece test.
    EXPECT_NEAR(Length(MeshRecord.VertexNormals[v] - Vec3f(n.x, n.z, -n.y)), 0.0f, 1e-6);
  }
  shading = true;
  // Filling with 9s first ensures the shading pass recomputes each vertex normal rather than
  // turning the old ones. The result must equal ComputeVertexNormalsNelsonMax bit for bit.
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.VertexNormals[v] = Vec3f(9, 9, 9);
  SimulationPass(500.0f);
  std::vector<Vec3f> got(MeshRecord.VertexNormals, MeshRecord.VertexNormals + MeshRecord.VertexCount);
  ComputeVertexNormalsNelsonMax();
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v)
    EXPECT_EQ(got[size_t(v)], MeshRecord.VertexNormals[v]) << v;
}

// One 90-degree step turns positions, offset surface and vertex normals alike: (3, 1, 0) goes to
// (3, 0, -1) with X exact. It requests a single upload with all three buffer bits and rebuilds the
// normal lines once.
TEST_F(CncMotion, TurnAboutXTurnsPositionsOffsetSurfaceAndNormalsAndUploads) {
  LoadModel(OnePointTriangle(Vec3f(3, 1, 0)));
  MeshRecord.OffsetSurface = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  MeshRecord.OffsetSurface[0] = Vec3f(3, 2, 0);
  MeshRecord.VertexNormals[0] = Vec3f(0, 1, 0);
  std::vector<unsigned> uploads;
  Hooks().upload_buffers = [&](unsigned b) { uploads.push_back(b); };
  int line_rebuilds = 0;
  CncHooks.rebuild_normal_lines = [&] { ++line_rebuilds; };
  CncState.RotationStepDegrees = 90.0f;
  RotateWorkpiece();
  EXPECT_EQ(MeshRecord.Positions[0].x, 3.0f);
  EXPECT_NEAR(MeshRecord.Positions[0].y, 0.0f, 1e-7);
  EXPECT_NEAR(MeshRecord.Positions[0].z, -1.0f, 1e-7);
  EXPECT_NEAR(MeshRecord.OffsetSurface[0].z, -2.0f, 1e-7);
  EXPECT_NEAR(MeshRecord.VertexNormals[0].y, 0.0f, 1e-7);
  EXPECT_NEAR(MeshRecord.VertexNormals[0].z, -1.0f, 1e-7);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferVertexNormals | kBufferPositions | kBufferOffsetSurface});
  EXPECT_EQ(line_rebuilds, 1);
}

// The turn is computed in double precision: many small steps keep the radius
// (in single precision 25 grows to 25.05 after these steps).
TEST_F(CncMotion, ManySmallTurnsKeepTheRadius) {
  // The three corners lie on the radius-25 circle at different angles. 100000 steps of 2.88
  // degrees make exactly 800 full turns.
  MeshData m = OnePointTriangle(Vec3f(0, 25, 0));
  m.positions[1] = Vec3f(1, 17.67767f, 17.67767f);
  m.positions[2] = Vec3f(2, -3.0f, 24.81935f);
  LoadModel(m);
  CncState.RotationStepDegrees = 2.88f;
  for (int i = 0; i < 100000; ++i) RotateWorkpiece();
  for (int v = 0; v < 3; ++v) {
    const Vec3f& p = MeshRecord.Positions[v];
    EXPECT_NEAR(std::sqrt(double(p.y) * p.y + double(p.z) * p.z), 25.0, 1e-4) << v;
  }
}

// Count is set apart from the allocation, so it can exceed the records actually allocated (count
// 10, capacity 3). Record i has X 100 + i, Y 30 + i, Z -i and cutter 2 Y 40 + i. Each record has a
// 1000 ms step, feed 2, spindle 0.25 and offset 10.
void FillRecords(int32_t count, int32_t capacity) {
  ASSERT_TRUE(AllocateGCodeRecords(capacity));
  GCodeBuffer.Count = count;
  for (int32_t i = 0; i < capacity; ++i) {
    GCodeRecord& r = GCodeBuffer.Records[i];
    r.Cutter1X = 100.0f + float(i);
    r.Cutter1Y = 30.0f + float(i);
    r.Cutter1Z = -float(i);
    r.Cutter2Y = 40.0f + float(i);
    r.Cutter2Z = 1.0f;
    r.StepTimeMs = 1000.0f;
    r.FeedRate = 2.0f;
    r.SpindleSpeed = 0.25f;
    r.CutterOffset = 10.0f;
  }
}

// Records 0 to n - 2 replay, one per pass; the run then ends and retracts.
// With fewer than two records nothing replays and nothing past the records
// is read (the arrays are exactly as long as the count).
TEST_F(CncMotion, ReplayStopsBeforeTheLastRecord) {
  struct Case {
    int32_t count, capacity;
  };
  // The case with count above capacity checks that only min(count, capacity) records are read.
  // Each replayed pass leaves Y at its record's 30 + i. With fewer than two readable records, one
  // pass ends the run and Y stays at 48.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{10, 3}}) {
    SCOPED_TRACE(c.count);
    cnc_testing::ResetSimulator();
    Cutting(CutterKind::AlignedBit);
    CncParameters.LiveMode = 0;
    FillRecords(c.count, c.capacity);
    std::vector<float> heights;
    while (CncState.SimulationOn && heights.size() < 20) {
      SimulationPass(0.0f);
      heights.push_back(CncState.Cutter1Y);
    }
    const int32_t readable = std::min(c.count, c.capacity);
    std::vector<float> expected;
    for (int32_t i = 0; i + 1 < readable; ++i) expected.push_back(30.0f + float(i));
    if (expected.empty()) expected.push_back(48.0f);  // one pass that replays nothing
    EXPECT_EQ(heights, expected);
    EXPECT_EQ(CncState.SimulationOn, 0);
    EXPECT_EQ(CncState.Retracting, 1);
    EXPECT_EQ(CncState.ReplayIndex, 0);
  }
}

// Record 0 runs 1000 ms at feed 2, moving X from -10 to -8. Spindle 0.25 for one second is 90
// degrees, taking (0, 1, 0) to (0, 0, -1). Y and Z are copied from the record.
TEST_F(CncMotion, ReplayMovesTheCuttersByTheRecords) {
  LoadModel(OnePointTriangle(Vec3f(0, 1, 0)));
  FillRecords(3, 3);
  Cutting(CutterKind::AlignedBit);
  CncParameters.LiveMode = 0;
  SimulationPass(0.0f);
  EXPECT_FLOAT_EQ(CncParameters.Cutter1X, -8.0f);  // + 2 mm/s for 1 s
  EXPECT_EQ(CncState.Cutter1Y, 30.0f);
  EXPECT_EQ(CncParameters.Cutter1Z, -0.0f);
  EXPECT_FLOAT_EQ(CncState.RotationStepDegrees, 90.0f);
  EXPECT_NEAR(MeshRecord.Positions[0].z, -1.0f, 1e-6);

  Cutting(CutterKind::TwoToolsBallMill);
  std::vector<Vec3f> one, two;
  CncHooks.show_cutter1_position = [&](const Vec3f& p) { one.push_back(p); };
  CncHooks.show_cutter2_position = [&](const Vec3f& p) { two.push_back(p); };
  // With three records only records 0 and 1 replay, so the run is off after this pass. Cutter2X
  // ends 10 below TwoToolX.
  SimulationPass(0.0f);  // record 1
  EXPECT_EQ(CncParameters.TwoToolX, 96.0f);
  EXPECT_EQ(CncState.TwoToolY, 31.0f);
  EXPECT_EQ(CncState.TwoToolZ, -1.0f);
  EXPECT_EQ(CncState.Cutter2X, 86.0f);
  EXPECT_EQ(CncState.Cutter2Y, 39.0f);
  EXPECT_EQ(CncState.Cutter2Z, 1.0f);
  EXPECT_EQ(CncState.SimulationOn, 0);
  EXPECT_EQ(one, std::vector<Vec3f>{Vec3f(96, 31, -1)});
  EXPECT_EQ(two, std::vector<Vec3f>{Vec3f(86, 39, 1)});
}

// In replay mode cutter 2's approach ends at 30.2 with TwoToolY, unlike live mode, where it ends
// at 23.2 or 28.2.
TEST_F(CncMotion, ReplayApproachEndsAboveTheWorkPiece) {
  CncState.Kind = CutterKind::TwoToolsBallMill;
  CncState.SimulationOn = 1;
  CncState.Approaching = 1;
  CncParameters.LiveMode = 0;
  int passes = 0;
  while (CncState.Approaching && passes < 1000) {
    SimulationPass(0.0f);
    ++passes;
  }
  EXPECT_EQ(passes, 189);
  EXPECT_FLOAT_EQ(CncState.TwoToolY, 30.2f);
  EXPECT_FLOAT_EQ(CncState.Cutter2Y, 30.2f);
}

TEST_F(CncMotion, TurningOnStartsFromThePositionAndTheFirstRecord) {
  CncState.ReplayIndex = 7;
  ::testing::internal::CaptureStdout();
  // The banner goes to stdout and is captured so that it can be compared exactly.
  TurnSimulationOn(Vec3f(12, 40, -3));
  const std::string banner = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(banner,
            "\n\n-------------------------------------\n   Simulation has been turned on.\n"
            "-------------------------------------\n\n\n");
  EXPECT_EQ(CncState.SimulationOn, 1);
  EXPECT_EQ(CncState.Approaching, 1);
  EXPECT_EQ(CncState.ReplayIndex, 0);
  EXPECT_EQ(CncParameters.Cutter1X, 12.0f);
  EXPECT_EQ(CncParameters.TwoToolX, 12.0f);
  EXPECT_EQ(CncState.Cutter1Y, 40.0f);
  EXPECT_EQ(CncParameters.Cutter1Z, -3.0f);

  FillRecords(2, 2);
  // With G-code loaded, record 0's X of 100 replaces the given X for both cutters, and record 0's
  // Z gives TwoToolZ.
  CncState.GCodeLoaded = 1;
  ::testing::internal::CaptureStdout();
  TurnSimulationOn(Vec3f(12, 40, -3));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(CncParameters.TwoToolX, 100.0f);
  EXPECT_EQ(CncParameters.Cutter1X, 100.0f);
  EXPECT_EQ(CncState.Cutter2X, 80.0f);
  EXPECT_EQ(CncState.TwoToolZ, -0.0f);
}

// A new model sets the work-piece size from its bounds and the start
// positions, and shows them in the dialog's spinners.
TEST_F(CncMotion, SetUpAfterANewModel) {
  // The box is 100 long in X and 40 by 30 in Y and Z. The expected size is length 100 and diameter
  // 40.
  LoadModel(testing_support::Box(Vec3f(-60, -15, -15), Vec3f(40, 25, 15)));
  std::vector<Vec3f> one, two;
  CncHooks.show_cutter1_position = [&](const Vec3f& p) { one.push_back(p); };
  CncHooks.show_cutter2_position = [&](const Vec3f& p) { two.push_back(p); };
  CncState.BitSelected = 1;
  CncState.MillSelected = 0;
  // Starts from Z 7 so the check shows SetupViewAfterImport resets it: to -5 with the bit
  // selected, and to 0 once the mill is selected.
  CncParameters.Cutter1Z = 7;
  SetupViewAfterImport(false);
  EXPECT_EQ(CncParameters.ModelDiameter, 40.0f);
  EXPECT_EQ(CncParameters.ModelLength, 100.0f);
  EXPECT_EQ(CncParameters.Cutter1X, -10.0f);
  EXPECT_EQ(CncState.Cutter1Y, 23.0f);  // 5 + 20 - 2, no clearance
  EXPECT_EQ(CncParameters.Cutter1Z, -5.0f);
  EXPECT_EQ(CncParameters.TwoToolX, -10.0f);
  EXPECT_EQ(CncState.TwoToolY, 23.0f);
  EXPECT_EQ(CncState.TwoToolZ, -5.0f);
  EXPECT_EQ(CncState.Cutter2X, -30.0f);
  EXPECT_EQ(CncState.Cutter2Y, 23.0f);
  EXPECT_EQ(CncState.Cutter2Z, 0.0f);
  EXPECT_EQ(one, std::vector<Vec3f>{Vec3f(-10, 23, -5)});
  EXPECT_EQ(two, std::vector<Vec3f>{Vec3f(-30, 23, 0)});
  CncState.MillSelected = 1;  // tested second: the mill wins
  SetupViewAfterImport(false);
  EXPECT_EQ(CncParameters.Cutter1Z, 0.0f);
}

TEST_F(CncMotion, TheCylinderHandsOverTheWorkPieceSize) {
  // The size goes straight into the parameters, with no model loaded.
  HookSetWorkpieceSize(40.0f, 200.0f);
  EXPECT_EQ(CncParameters.ModelDiameter, 40.0f);
  EXPECT_EQ(CncParameters.ModelLength, 200.0f);
}

TEST_F(CncMotion, TheSystemResetClearsTheRunAndKeepsParametersAndPositions) {
  CncState.Kind = CutterKind::EndMill;
  CncState.BitSelected = 1;
  CncState.SimulationOn = CncState.Approaching = CncState.Retracting = 1;
  CncState.StopAfterOneRound = CncState.ToolPathOn = CncState.GCodeLoaded = 1;
  CncState.ShowCutters = CncState.OffsetSurfaceShown = 1;
  CncState.CutterMeshesPending = 0;
  CncState.Cutter1Y = 33.0f;
  CncParameters.LiveMode = 0;
  CncParameters.FeedRate = 3.0f;
  FillRecords(4, 4);
  // Clears the run flags and the records and restores LiveMode and CutterMeshesPending to their
  // defaults. Selections, heights and other parameters are kept.
  ResetSystem(true);
  EXPECT_EQ(CncState.Kind, CutterKind::None);
  EXPECT_EQ(CncState.SimulationOn + CncState.Approaching + CncState.Retracting +
                CncState.StopAfterOneRound + CncState.ToolPathOn + CncState.GCodeLoaded +
                CncState.ShowCutters + CncState.OffsetSurfaceShown,
            0);
  EXPECT_EQ(CncParameters.LiveMode, 1);
  EXPECT_EQ(CncState.CutterMeshesPending, 1);
  EXPECT_EQ(GCodeBuffer.Count, 0);
  EXPECT_EQ(GCodeBuffer.Records, nullptr) << "released with the model arrays";
  EXPECT_EQ(CncState.BitSelected, 1);
  EXPECT_EQ(CncState.Cutter1Y, 33.0f);
  EXPECT_EQ(CncParameters.FeedRate, 3.0f);
}

TEST_F(CncMotion, RecordsAreReleasedWithTheModelArrays) {
  FillRecords(4, 4);
  // Freeing the mesh arrays also releases the records, after which ReadableGCodeRecords reports 0.
  FreeMeshArrays();
  EXPECT_EQ(GCodeBuffer.Records, nullptr);
  EXPECT_EQ(ReadableGCodeRecords(), 0);
}

}  // namespace
