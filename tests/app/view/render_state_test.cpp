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
  AdvanceFpsCounter(10.0f);  // first frame starts the clock
  for (int i = 1; i <= 9; ++i) AdvanceFpsCounter(10.0f + 0.1f * i);
  EXPECT_EQ(FpsCounter.Text, "");
  AdvanceFpsCounter(11.25f);  // 11 frames since the last update, this one included
  EXPECT_EQ(FpsCounter.Text, "FPS: 8.80");
  EXPECT_EQ(FpsCounter.Frames, 0);
}

TEST(IdleUpdateTest, AdvancesAnimationCubeAndRegisteredStepsThenRedraws) {
  ViewState = ViewStateRecord();
  Settings = SettingsRecord();
  RenderState = RenderStateRecord();
  ViewState.Animating = 1;
  ViewState.AnimationAngle = 359.9f;
  RenderState.InfoShown = 0;
  std::vector<std::string> order;
  float cnc_dt = -1.0f;
  RegisterIdleStep(IdleSlot::RealTimeScanner, "t scan", [&](float) { order.push_back("scan"); });
  RegisterIdleStep(IdleSlot::Retract, "t retract", [&](float) { order.push_back("retract"); });
  RegisterIdleStep(IdleSlot::CuttingSimulation, "t cnc", [&](float dt) {
    order.push_back("cnc");
    cnc_dt = dt;
  });
  RegisterIdleStep(IdleSlot::VirtualScanner, "t virtual", [&](float) { order.push_back("virtual"); });
  int redraws = 0;
  const ViewHooksRecord saved = ViewHooks();
  ViewHooks().redraw = [&] { ++redraws; };
  IdleUpdate();
  EXPECT_NEAR(ViewState.AnimationAngle, 359.9f + 0.2f - 360.0f, 1e-4);
  EXPECT_EQ(ViewState.CubeAngle, 0.0f);  // Info off
  EXPECT_EQ(order, (std::vector<std::string>{"cnc", "retract", "virtual", "scan"}));
  EXPECT_GE(cnc_dt, 0.0f);
  EXPECT_EQ(redraws, 1);
  RenderState.InfoShown = 1;
  IdleUpdate();
  EXPECT_FLOAT_EQ(ViewState.CubeAngle, 0.1f);
  for (const char* n : {"t scan", "t retract", "t cnc", "t virtual"}) RemoveIdleStep(n);
  ViewHooks() = saved;
}

// Every pass redraws, except while a frame source brings frames of its own
// (the real-time scanner, one per processed set); the cube turns either way.
TEST(IdleUpdateTest, RedrawsEveryPassUnlessAFrameSourceBringsFrames) {
  ViewState = ViewStateRecord();
  Settings = SettingsRecord();
  RenderState = RenderStateRecord();
  const ViewHooksRecord saved = ViewHooks();
  int redraws = 0;
  ViewHooks().redraw = [&] { ++redraws; };
  bool bringing = false;
  RegisterFrameSource("t frames", [&] { return bringing; });
  struct Case {
    const char* what;
    bool info, bringing, animating;
    int redraws;
  };
  const Case cases[] = {
      {"still, Info off", false, false, false, 1},
      {"still, the cube turns", true, false, false, 1},
      {"the cube turns, a scanner brings frames", true, true, false, 0},
      {"the scene animates, a scanner brings frames", false, true, true, 0},
      {"the scene animates", false, false, true, 1},
  };
  for (const Case& c : cases) {
    RenderState.InfoShown = c.info;
    bringing = c.bringing;
    ViewState.Animating = c.animating;
    ViewState.CubeAngle = 0.0f;
    redraws = 0;
    IdleUpdate();
    EXPECT_EQ(redraws, c.redraws) << c.what;
    EXPECT_EQ(AnyFrameSource(), c.bringing) << c.what;
    // The cube turns by the pass, drawn or not.
    EXPECT_FLOAT_EQ(ViewState.CubeAngle, c.info ? 0.1f : 0.0f) << c.what;
  }
  RemoveFrameSource("t frames");
  EXPECT_FALSE(AnyFrameSource());
  ViewHooks() = saved;
}

}  // namespace
