// The frame's render state, status line, information texts, frame-rate
// counter and idle pass, without a display.
#include "settings/state.h"
#include "app/view/render_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "platform/clock.h"
#include "support/model_fixtures.h"

namespace {

class RenderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadModel(testing_support::UnitCube());
    ModelLoaded = 1;
    RemovingDuplicates = 0;
    AdjacencyBusy = 0;
    BusyFlags = BusyFlagSet();
    RenderState = RenderStateRecord();
    FlatMode = 1;
    for (int i = 0; i < kToggleCount; ++i) ToolbarToggles[i] = 0;
    saved_view_ = ViewHooks();
    saved_model_ = Hooks();
    Hooks().set_toggle = [this](int i, bool on) { toggles.push_back({i, on}); };
  }
  void TearDown() override {
    ViewHooks() = saved_view_;
    Hooks() = saved_model_;
  }
  std::vector<std::pair<int, bool>> toggles;
  ViewHooksRecord saved_view_;
  ModelHooks saved_model_;
};

TEST_F(RenderStateTest, WireframeSwitchesMeshOffEveryFrame) {
  SetRenderToggle(kToggleWireframe, true);
  SetRenderToggle(kToggleMesh, true);
  const RenderToggleResult r = UpdateRenderStateFromToggles();
  EXPECT_TRUE(r.wireframe);
  EXPECT_FALSE(RenderToggle(kToggleMesh));
  EXPECT_EQ(RenderState.MeshEdgesShown, 0);
  EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>>{{kToggleMesh, false}}));
  SetRenderToggle(kToggleMesh, true);  // the user ticks it again
  UpdateRenderStateFromToggles();
  EXPECT_FALSE(RenderToggle(kToggleMesh));
}

TEST_F(RenderStateTest, CopiesFollowTheToggles) {
  const int on[] = {kToggleBBox, kToggleVNorm, kToggleFNorm, kToggleMesh, kToggleInfo, kToggleEdges};
  for (int i : on) SetRenderToggle(i, true);
  UpdateRenderStateFromToggles();
  EXPECT_EQ(RenderState.BoxShown, 1);
  EXPECT_EQ(RenderState.VertexNormalsShown, 1);
  EXPECT_EQ(RenderState.FaceNormalsShown, 1);
  EXPECT_EQ(RenderState.MeshEdgesShown, 1);
  EXPECT_EQ(RenderState.InfoShown, 1);
  EXPECT_EQ(RenderState.BorderEdgesShown, 1);
  EXPECT_EQ(RenderState.CullBackFaces, 1);  // HLines off
}

TEST_F(RenderStateTest, HiddenLinesTakeEffectOneFrameLater) {
  SetRenderToggle(kToggleHLines, true);
  EXPECT_FALSE(UpdateRenderStateFromToggles().cull_back_faces);
  SetRenderToggle(kToggleHLines, false);
  EXPECT_FALSE(UpdateRenderStateFromToggles().cull_back_faces);
  EXPECT_TRUE(UpdateRenderStateFromToggles().cull_back_faces);
}

TEST_F(RenderStateTest, ShadingSelectsModeAndStatus) {
  int flat_entries = 0;
  ViewHooks().flat_mode_entered = [&] { ++flat_entries; };
  SetRenderToggle(kToggleShading, true);
  UpdateRenderStateFromToggles();
  EXPECT_EQ(FlatMode, 0);
  EXPECT_EQ(StatusText, "Smooth shading is running.");
  EXPECT_EQ(flat_entries, 0);

  SetRenderToggle(kToggleShading, false);
  const struct {
    int loaded, removing;
    const char* text;
  } cases[] = {{1, 1, "Flat shading is running."},
               {0, 1, "Removing duplicate vertices..."},
               {0, 0, "Reading file..."}};
  for (const auto& c : cases) {
    ModelLoaded = c.loaded;
    RemovingDuplicates = c.removing;
    UpdateRenderStateFromToggles();
    EXPECT_EQ(FlatMode, 1);
    EXPECT_EQ(StatusText, c.text);
  }
  EXPECT_EQ(flat_entries, 3);

  testing_support::LoadModel({});  // no vertices: nothing changes
  StatusText = "kept";
  SetRenderToggle(kToggleShading, true);
  UpdateRenderStateFromToggles();
  EXPECT_EQ(FlatMode, 1);
  EXPECT_EQ(StatusText, "kept");
}

TEST_F(RenderStateTest, AdjacencyComputationOverridesTheStatus) {
  AdjacencyBusy = 1;
  MeshRecord.TriangleAdjacencyStale = 1;
  UpdateRenderStateFromToggles();
  EXPECT_EQ(StatusText,
            "Computation of adjacent info is running. This is One-Time process. (Please wait...)");
}

TEST_F(RenderStateTest, InformationLinesAndBusyTexts) {
  ViewHooks().removed_triangle_count = [] { return 4; };
  ViewHooks().picked_vertex_count = [] { return 2; };
  ViewHooks().mesh_object_count = [] { return 0; };
  ViewHooks().scene_object_count = [] { return 3; };
  RenderState.InfoShown = 1;
  StatusText = "Flat shading is running.";
  BusyFlags.Smoothing = 1;
  BusyFlags.Generating = 1;  // earlier in the order: Smoothing wins
  std::vector<OverlayLine> lines = InfoOverlayLines();
  std::vector<std::pair<std::string, int>> got;
  for (auto& l : lines) got.push_back({l.text, l.y});
  EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{
                     {"Removed Triangles: 4", 215},
                     {"Picked Vertices: 2", 170},
                     {"Vertices: 8", 155},
                     {"Faces: 12", 140},
                     {"Objects: 3", 125},
                     {"Smoothing meshes (Please wait...)", 5}}));
  BusyFlags = BusyFlagSet();  // the text stays until the render state writes another
  EXPECT_EQ(InfoOverlayLines().back().text, "Smoothing meshes (Please wait...)");

  RenderState.InfoShown = 0;
  BusyFlags.ReadingFiles = 1;
  EXPECT_TRUE(InfoOverlayLines().empty());
  EXPECT_EQ(StatusText, "Smoothing meshes (Please wait...)");  // not evaluated
  BusyFlags = BusyFlagSet();
}

TEST(FpsCounter, ReportsFramesPerSecondOnceASecond) {
  FpsCounter = FpsCounterRecord();
  AdvanceFpsCounter(10.0f, true);  // first frame starts the clock
  for (int i = 1; i <= 9; ++i) AdvanceFpsCounter(10.0f + 0.1f * i, true);
  EXPECT_EQ(FpsCounter.Text, "");
  AdvanceFpsCounter(11.25f, true);  // 11 frames since the last update, this one included
  EXPECT_EQ(FpsCounter.Text, "FPS: 8.80");
  EXPECT_EQ(FpsCounter.Frames, 0);
}

// Frames drawn at rest (one per change) are no rate: the text keeps the last
// figure, and the time at rest never enters the next figure.
TEST(FpsCounter, FramesAtRestKeepTheLastFigureAndRestartTheCount) {
  FpsCounter = FpsCounterRecord();
  for (int i = 0; i <= 5; ++i) AdvanceFpsCounter(10.0f + 0.25f * i, true);
  ASSERT_EQ(FpsCounter.Text, "FPS: 4.80");  // 6 frames in 1.25 s
  // At rest: a frame now and then, far apart.
  AdvanceFpsCounter(20.0f, false);
  AdvanceFpsCounter(40.0f, false);
  EXPECT_EQ(FpsCounter.Text, "FPS: 4.80");
  // Moving again at 10 frames/s from t = 60: the figure is of those frames only.
  for (int i = 0; i <= 10; ++i) AdvanceFpsCounter(60.0f + 0.1f * i, true);
  EXPECT_EQ(FpsCounter.Text, "FPS: 4.80");  // not a second yet
  AdvanceFpsCounter(61.1f, true);
  EXPECT_EQ(FpsCounter.Text, "FPS: 10.91");  // 12 frames in 1.1 s, as the first run counts
}

// The pass advances the animation, turns the cube and runs the registered
// steps in their order, each with the time since the last pass that moved.
TEST(IdleUpdateTest, AdvancesAnimationCubeAndRegisteredStepsThenRedraws) {
  ViewState = ViewStateRecord();
  Settings = SettingsRecord();
  RenderState = RenderStateRecord();
  IdleClock = IdleClockRecord();
  ViewState.Animating = 1;
  ViewState.AnimationAngle = 359.9f;
  RenderState.InfoShown = 0;
  std::vector<std::string> order;
  float cnc_dt = -1.0f;
  auto note = [&](const char* what) {
    return [&order, what](float) {
      order.push_back(what);
      return false;
    };
  };
  RegisterIdleStep(IdleSlot::RealTimeScanner, "t scan", note("scan"));
  RegisterIdleStep(IdleSlot::Recorder, "t recorder", note("recorder"));
  RegisterIdleStep(IdleSlot::Retract, "t retract", note("retract"));
  RegisterIdleStep(IdleSlot::CuttingSimulation, "t cnc", [&](float dt) {
    order.push_back("cnc");
    cnc_dt = dt;
    return false;
  });
  RegisterIdleStep(IdleSlot::VirtualScanner, "t virtual", note("virtual"));
  int redraws = 0;
  const ViewHooksRecord saved = ViewHooks();
  ViewHooks().redraw = [&] { ++redraws; };
  EXPECT_TRUE(IdleUpdate());
  EXPECT_NEAR(ViewState.AnimationAngle, 359.9f + 0.2f - 360.0f, 1e-4);
  EXPECT_EQ(ViewState.CubeAngle, 0.0f);  // Info off
  EXPECT_EQ(order, (std::vector<std::string>{"cnc", "retract", "virtual", "scan", "recorder"}));
  EXPECT_EQ(cnc_dt, 0.0f);  // the first pass after a rest
  EXPECT_EQ(redraws, 1);
  RenderState.InfoShown = 1;
  EXPECT_TRUE(IdleUpdate());
  EXPECT_FLOAT_EQ(ViewState.CubeAngle, 0.1f);
  EXPECT_GE(cnc_dt, 0.0f);
  for (const char* n : {"t scan", "t recorder", "t retract", "t cnc", "t virtual"})
    RemoveIdleStep(n);
  ViewHooks() = saved;
}

// A pass asks for a frame only when it moved something (the animation or a
// step that says so), and then not while a frame source brings frames of its
// own; the cube turns by the pass either way but is no reason for a frame. A
// pass that moved nothing leaves the clock standing: a step that starts
// after a rest gets 0 ms, not the time the view rested.
TEST(IdleUpdateTest, RedrawsOnlyWhatMovesAndUnlessAFrameSourceBringsFrames) {
  ViewState = ViewStateRecord();
  Settings = SettingsRecord();
  RenderState = RenderStateRecord();
  IdleClock = IdleClockRecord();
  const ViewHooksRecord saved = ViewHooks();
  int redraws = 0;
  ViewHooks().redraw = [&] { ++redraws; };
  bool bringing = false, stepping = false;
  float step_dt = -1.0f;
  RegisterFrameSource("t frames", [&] { return bringing; });
  RegisterIdleStep(IdleSlot::CuttingSimulation, "t step", [&](float dt) {
    step_dt = dt;
    return stepping;
  });
  struct Case {
    const char* what;
    bool info, bringing, animating, stepping;
    bool moved;
    int redraws;
  };
  const Case cases[] = {
      {"still, Info off", false, false, false, false, false, 0},
      {"still, the cube turns", true, false, false, false, false, 0},
      {"a step moves", false, false, false, true, true, 1},
      {"the scene animates", false, false, true, false, true, 1},
      {"the cube turns, a scanner brings frames", true, true, false, false, false, 0},
      {"the scene animates, a scanner brings frames", false, true, true, false, true, 0},
  };
  for (const Case& c : cases) {
    RenderState.InfoShown = c.info;
    bringing = c.bringing;
    ViewState.Animating = c.animating;
    stepping = c.stepping;
    ViewState.CubeAngle = 0.0f;
    redraws = 0;
    EXPECT_EQ(IdleUpdate(), c.moved) << c.what;
    EXPECT_EQ(redraws, c.redraws) << c.what;
    EXPECT_EQ(IdleClock.Running, c.moved) << c.what;
    EXPECT_EQ(ViewInMotion(), c.moved || c.bringing) << c.what;
    EXPECT_FLOAT_EQ(ViewState.CubeAngle, c.info ? 0.1f : 0.0f) << c.what;
  }

  // The clock: at rest it stands still.
  bringing = false;
  ViewState.Animating = 0;
  stepping = false;
  IdleUpdate();
  platform::SleepMilliseconds(60);
  stepping = true;
  IdleUpdate();
  EXPECT_EQ(step_dt, 0.0f) << "the rest counted";
  platform::SleepMilliseconds(60);
  IdleUpdate();
  EXPECT_GE(step_dt, 50.0f) << "the time between moving passes";

  RemoveIdleStep("t step");
  RemoveFrameSource("t frames");
  EXPECT_FALSE(AnyFrameSource());
  ViewHooks() = saved;
}

}  // namespace
