// The mouse, drag and key tables of the 3D view, driven without a display.
#include "settings/state.h"
#include "app/view/view_input.h"

#include <gtest/gtest.h>

#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "app/view/camera.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "support/model_fixtures.h"

namespace {

// Loads a box and resets every piece of view and settings state the handlers read, then swaps the
// cursor, redraw, pick and toggle hooks for recorders, so tests check what the handlers asked for.
class ViewInput : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::LoadModel(testing_support::Box({-1, -2, -3}, {1, 2, 3}));  // S = 12
    ViewState = ViewStateRecord();
    DragState = DragStateRecord();
    Settings = SettingsRecord();
    SelectionRect = SelectionRectangle();
    SelectionDragging = 0;
    // The selection rectangle flips rows with this height: window row y becomes 300 - y - 1.
    ViewHeight = 300;
    CutPickPoint = Vec3f();
    for (int i = 0; i < kToggleCount; ++i) ToolbarToggles[i] = 0;
    // Copies taken before the recorders go in; TearDown assigns them back, so no hook capturing
    // this fixture stays installed after it is destroyed.
    hooks_ = ViewHooks();
    model_hooks_ = Hooks();
    ViewHooks().set_cursor = [this](ViewCursor c) { cursors.push_back(c); };
    ViewHooks().redraw = [this] { ++redraws; };
    // Returns a fixed point so the stored pick can be compared exactly.
    ViewHooks().pick_model_point = [this](int x, int y) {
      picked_at.push_back({x, y});
      return Vec3f(0.5f, -0.25f, 3.0f);
    };
    Hooks().set_toggle = [this](int index, bool on) { toggles.push_back({index, on}); };
  }
  void TearDown() override {
    ViewHooks() = hooks_;
    Hooks() = model_hooks_;
  }

  std::vector<ViewCursor> cursors;
  std::vector<std::pair<int, int>> picked_at;
  std::vector<std::pair<int, bool>> toggles;
  int redraws = 0;
  ViewHooksRecord hooks_;
  ModelHooks model_hooks_;
};

TEST_F(ViewInput, LeftDragRotatesRightToTheRightAndDownAboutX) {
  HandleMouse(kLeftButton, kButtonDown, 100, 100, 0);
  EXPECT_EQ(DragState.Rotating, 1);
  HandleMotion(150, 90);
  HandleMotion(160, 100);
  // The net move is 160 - 100 = 60 columns at 0.2 each, added to the default 15; the rows went up
  // 10 and back, so RotX is unchanged.
  EXPECT_FLOAT_EQ(ViewState.RotY, 15.0f + 60 * 0.2f);
  EXPECT_FLOAT_EQ(ViewState.RotX, 0.0f);
  HandleMouse(kLeftButton, kButtonUp, 160, 100, 0);
  EXPECT_EQ(DragState.Rotating, 0);
  HandleMotion(200, 200);  // no button: nothing turns
  EXPECT_FLOAT_EQ(ViewState.RotY, 27.0f);
  EXPECT_EQ(DragState.MotionLastX, 200);
  EXPECT_EQ(cursors, (std::vector<ViewCursor>{ViewCursor::WestEast, ViewCursor::Default}));
  // Five calls, five redraws: the buttonless move redraws too.
  EXPECT_EQ(redraws, 5);
}

TEST_F(ViewInput, MiddleDragPansByModelSizeAndCtrlMiddleZooms) {
  HandleMouse(kMiddleButton, kButtonDown, 10, 10, kModShift);
  HandleMotion(30, 0);
  // The pan per pixel is the model size 12 times 0.001.
  const float k = 12.0f * 0.001f;
  // The move is +20 columns and -10 rows; Shift does not turn the middle drag into a zoom, only
  // Ctrl does below.
  EXPECT_FLOAT_EQ(ViewState.PanX, 20 * k);
  EXPECT_FLOAT_EQ(ViewState.PanY, 10 * k);  // up is positive
  HandleMouse(kMiddleButton, kButtonUp, 30, 0, 0);
  EXPECT_EQ(DragState.Panning, 0);

  HandleMouse(kMiddleButton, kButtonDown, 0, 0, kModCtrl);
  EXPECT_EQ(DragState.Zooming, 1);
  HandleMotion(0, 5);  // down zooms out
  // DragZoom gets the start zoom, the size, the 5-row move and the rate, so the handler must use
  // the same formula.
  EXPECT_FLOAT_EQ(ViewState.Zoom, DragZoom(0.0f, 12.0, 5, 0.006f));
  EXPECT_GT(ViewState.Zoom, 0.0f);
  HandleMouse(kMiddleButton, kButtonUp, 0, 5, kModCtrl);
  EXPECT_EQ(DragState.Zooming, 0);
}

TEST_F(ViewInput, RightDragUpStopsBeforeTheTarget) {
  HandleMouse(kRightButton, kButtonDown, 0, 500, kModAlt);  // any modifier
  for (int y = 490; y > -5000; y -= 10) HandleMotion(0, y);
  // The zoom stops at 0.99 of the size, leaving 0.12 between the camera and the target however far
  // the drag goes.
  EXPECT_FLOAT_EQ(ViewState.Zoom, -0.99f * 12.0f);
  EXPECT_GT(ViewState.Zoom + 12.0f, 0.0f);
  HandleMouse(kRightButton, kButtonUp, 0, 0, 0);
  EXPECT_EQ(cursors.front(), ViewCursor::NorthSouth);
  EXPECT_EQ(cursors.back(), ViewCursor::Default);
}

TEST_F(ViewInput, WheelStepsAboutASixteenthOfTheDistance) {
  HandleMouse(kWheelDown, kButtonDown, 0, 0, 0);
  const float after_out = ViewState.Zoom;
  // One wheel step out equals WheelZoomStep from zoom 0 with size 12.
  EXPECT_FLOAT_EQ(after_out, WheelZoomStep(0.0f, 12.0));
  HandleMouse(kWheelUp, kButtonDown, 0, 0, 0);
  HandleMouse(kWheelUp, kButtonDown, 0, 0, 0);
  EXPECT_LT(ViewState.Zoom, 0.0f);
  for (int i = 0; i < 2000; ++i) HandleMouse(kWheelUp, kButtonDown, 0, 0, 0);
  // After 2000 steps in, the distance left stays at the 1% floor, 0.12, allowing for float
  // rounding.
  EXPECT_GE(ViewState.Zoom + 12.0f, 0.12f - 1e-5f);  // never through the target
}

TEST_F(ViewInput, WheelOnAnEmptyViewNeverMakesNaN) {
  // A model with no vertices; wheel and right-drag steps must still leave Zoom finite.
  testing_support::LoadModel({});
  ViewState.Zoom = 0.0f;
  for (int i = 0; i < 50; ++i) HandleMouse(kWheelUp, kButtonDown, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(ViewState.Zoom));
  for (int i = 0; i < 50; ++i) HandleMouse(kWheelDown, kButtonDown, 0, 0, 0);
  EXPECT_TRUE(std::isfinite(ViewState.Zoom));
  HandleMouse(kRightButton, kButtonDown, 0, 0, 0);
  HandleMotion(0, 40);
  HandleMotion(0, -400);
  EXPECT_TRUE(std::isfinite(ViewState.Zoom));
}

TEST_F(ViewInput, CtrlClickPicksThenRotates) {
  int picked = 0;
  ViewHooks().cut_point_picked = [&] { ++picked; };
  // A Ctrl-only press asks the pick hook at the press position, stores its point, calls
  // cut_point_picked once and still starts rotating, so the cursor goes Cross then WestEast.
  HandleMouse(kLeftButton, kButtonDown, 40, 60, kModCtrl);
  EXPECT_EQ(picked_at, (std::vector<std::pair<int, int>>{{40, 60}}));
  EXPECT_EQ(CutPickPoint, Vec3f(0.5f, -0.25f, 3.0f));
  EXPECT_EQ(picked, 1);
  EXPECT_EQ(DragState.Rotating, 1);
  EXPECT_EQ(cursors, (std::vector<ViewCursor>{ViewCursor::Cross, ViewCursor::WestEast}));
  // Ctrl with Shift is not "Ctrl only": no pick.
  HandleMouse(kLeftButton, kButtonDown, 1, 1, kModCtrl | kModShift);
  EXPECT_EQ(picked_at.size(), 1u);
}

TEST_F(ViewInput, AltDragSpansTheSelectionRectangleInGlRows) {
  HandleMouse(kLeftButton, kButtonDown, 20, 30, kModAlt);
  EXPECT_EQ(SelectionDragging, 1);
  EXPECT_EQ(SelectionRect.AnchorX, 20);
  // Window row 30 becomes GL row 300 - 30 - 1 = 269; row 90 gives 209.
  EXPECT_EQ(SelectionRect.AnchorY, 300 - 30 - 1);
  HandleMotion(80, 90);
  EXPECT_EQ(SelectionRect.CornerX, 80);
  EXPECT_EQ(SelectionRect.CornerY, 300 - 90 - 1);
  EXPECT_EQ(DragState.Rotating, 0);
  HandleMouse(kLeftButton, kButtonUp, 80, 90, kModAlt);
  EXPECT_EQ(SelectionDragging, 0);
}

// Behind a long frame the toolkit folds the moves it reads together with the
// release into the release: the release then ends each drag where a move to
// its position would have.
TEST_F(ViewInput, AReleaseAwayFromTheLastMoveEndsTheDragThere) {
  // One row per drag kind: the button and modifiers that start it.
  struct Case {
    const char* drag;
    int button, modifiers;
  };
  const Case cases[] = {{"left rotates", kLeftButton, 0},
                        {"middle pans", kMiddleButton, 0},
                        {"Ctrl + middle zooms", kMiddleButton, kModCtrl},
                        {"right zooms", kRightButton, 0},
                        {"Alt + left selects", kLeftButton, kModAlt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.drag);
    // What the drag leaves, with its last move sent or folded into the release.
    auto drag = [&](bool last_move_sent) {
      ViewState = ViewStateRecord();
      DragState = DragStateRecord();
      SelectionRect = SelectionRectangle();
      HandleMouse(c.button, kButtonDown, 100, 100, c.modifiers);
      HandleMotion(110, 95);
      if (last_move_sent) HandleMotion(160, 130);
      HandleMouse(c.button, kButtonUp, 160, 130, c.modifiers);
      // Every kind of drag is over after the release.
      EXPECT_EQ(DragState.Rotating + DragState.Zooming + DragState.Panning + SelectionDragging, 0);
      return std::vector<float>{ViewState.RotX, ViewState.RotY, ViewState.Zoom,
                                ViewState.PanX, ViewState.PanY, float(SelectionRect.CornerX),
                                float(SelectionRect.CornerY)};
    };
    const std::vector<float> sent = drag(true);
    const int redraws_before = redraws;
    const std::vector<float> folded = drag(false);
    // The release at (160, 130) must apply the move it carries, so both runs leave the same
    // rotation, zoom, pan and corner.
    EXPECT_EQ(folded, sent);
    // The folded run makes three calls: press, one move, release.
    EXPECT_EQ(redraws - redraws_before, 3);  // one per call
  }
  // Two buttons down: the rotation leads; letting go of both (the toolkit
  // releases them together) turns to the release and zooms nothing.
  ViewState = ViewStateRecord();
  HandleMouse(kLeftButton, kButtonDown, 100, 100, 0);
  HandleMouse(kRightButton, kButtonDown, 100, 100, 0);
  HandleMotion(150, 120);
  HandleMouse(kLeftButton, kButtonUp, 170, 130, 0);
  HandleMouse(kRightButton, kButtonUp, 170, 130, 0);
  // 70 = 170 - 100 columns over the move and the release at 0.2 each, and 30 = 130 - 100 rows; the
  // right press during the rotation started no zoom.
  EXPECT_FLOAT_EQ(ViewState.RotY, 15.0f + 70 * 0.2f);
  EXPECT_FLOAT_EQ(ViewState.RotX, 30 * 0.2f);
  EXPECT_EQ(ViewState.Zoom, 0.0f);
  EXPECT_EQ(DragState.Rotating + DragState.Zooming, 0);
}

TEST_F(ViewInput, SpecialKeysPanAndZoomByModelSize) {
  // The pan steps are 0.12, the size 12 times 0.01; Up zooms in by 0.15 and Down zooms out by the
  // same.
  struct Case {
    int key;
    float pan_x, pan_y, zoom;
  } cases[] = {
      {kKeyLeft, -0.12f, 0, 0},   {kKeyRight, 0.12f, 0, 0},  {kKeyPageUp, 0, 0.12f, 0},
      {kKeyPageDown, 0, -0.12f, 0}, {kKeyUp, 0, 0, -0.15f}, {kKeyDown, 0, 0, 0.15f},
  };
  for (const Case& c : cases) {
    ViewState = ViewStateRecord();
    HandleSpecialKey(c.key, 0, 0, 0);
    EXPECT_FLOAT_EQ(ViewState.PanX, c.pan_x) << c.key;
    EXPECT_FLOAT_EQ(ViewState.PanY, c.pan_y) << c.key;
    EXPECT_FLOAT_EQ(ViewState.Zoom, c.zoom) << c.key;
  }
  ViewState = ViewStateRecord();
  // With Shift, 200 Up presses still leave at least 0.1 between the zoom and the target.
  for (int i = 0; i < 200; ++i) HandleSpecialKey(kKeyUp, 0, 0, kModShift);
  EXPECT_GE(ViewState.Zoom, 0.1f - 12.0f - 1e-5f);

  std::vector<float> angles;
  ViewHooks().adjust_cut_plane_angle = [&](float d) { angles.push_back(d); };
  ViewState = ViewStateRecord();
  // With Ctrl, Up and Down turn the cut plane by +0.05 and -0.05 through the hook, Left calls
  // nothing, and neither zoom nor pan moves.
  HandleSpecialKey(kKeyUp, 0, 0, kModCtrl);
  HandleSpecialKey(kKeyDown, 0, 0, kModCtrl);
  HandleSpecialKey(kKeyLeft, 0, 0, kModCtrl);
  EXPECT_EQ(angles, (std::vector<float>{0.05f, -0.05f}));
  EXPECT_EQ(ViewState.Zoom, 0.0f);
  EXPECT_EQ(ViewState.PanX, 0.0f);
}

TEST_F(ViewInput, LetterKeysRotateInEitherCaseWithoutModifiers) {
  HandleKeyboard('a', 0, 0, 0);
  HandleKeyboard('A', 0, 0, 0);  // Caps Lock
  // RotY starts at 15, and 'a' and 'A' take off 1 each.
  EXPECT_FLOAT_EQ(ViewState.RotY, 13.0f);
  HandleKeyboard('A', 0, 0, kModShift);  // Shift + a: nothing
  HandleKeyboard('d', 0, 0, kModCtrl);
  EXPECT_FLOAT_EQ(ViewState.RotY, 13.0f);
  // 'w' and 's' move RotX in opposite directions: w, s, s leaves 1.0.
  HandleKeyboard('w', 0, 0, 0);
  HandleKeyboard('s', 0, 0, 0);
  HandleKeyboard('s', 0, 0, 0);
  EXPECT_FLOAT_EQ(ViewState.RotX, 1.0f);
  HandleKeyboard('o', 0, 0, 0);
  EXPECT_EQ(ViewState.Parallel, 1);
  // '2' sets the bottom preset flag and '0' clears it.
  HandleKeyboard('2', 0, 0, 0);
  EXPECT_EQ(ViewState.PresetFlags[kPresetBottom], 1);
  HandleKeyboard('0', 0, 0, 0);
  EXPECT_EQ(ViewState.PresetFlags[kPresetBottom], 0);
}

TEST_F(ViewInput, ToggleKeysFlipTheToggleAndTellTheMainWindow) {
  const struct {
    char key;
    int index;
  } cases[] = {{'p', kTogglePoints}, {'e', kToggleEdges}, {'l', kToggleWireframe},
               {'g', kToggleGrids},  {'h', kToggleHLines}, {'b', kToggleBBox},
               {'t', kToggleDots},   {'m', kToggleMesh},   {'c', kToggleInfo}};
  for (const auto& c : cases) {
    // Cleared for each key, so the check sees only that key's two reports, on then off.
    toggles.clear();
    HandleKeyboard(c.key, 0, 0, 0);
    EXPECT_TRUE(RenderToggle(c.index)) << c.key;
    HandleKeyboard(c.key, 0, 0, 0);
    EXPECT_FALSE(RenderToggle(c.index)) << c.key;
    EXPECT_EQ(toggles, (std::vector<std::pair<int, bool>>{{c.index, true}, {c.index, false}}));
  }
}

TEST_F(ViewInput, AnimationKeyStartsAndStopsWhereTheSpinStopped) {
  ViewState.RotY = 40.0f;
  // Starting copies RotY into AnimationAngle; stopping writes the angle back to RotY, so the model
  // stays where the spin stopped.
  HandleKeyboard('r', 0, 0, 0);
  EXPECT_EQ(ViewState.Animating, 1);
  EXPECT_TRUE(RenderToggle(kToggleAnimate));
  EXPECT_FLOAT_EQ(ViewState.AnimationAngle, 40.0f);
  ViewState.AnimationAngle = 123.0f;  // the idle pass turned it
  HandleKeyboard('r', 0, 0, 0);
  EXPECT_EQ(ViewState.Animating, 0);
  EXPECT_FLOAT_EQ(ViewState.RotY, 123.0f);
  // Shift + R flips the spin axis sign and leaves the animation off.
  HandleKeyboard('R', 0, 0, kModShift);
  EXPECT_FLOAT_EQ(ViewState.SpinAxisSign, -1.0f);
  EXPECT_EQ(ViewState.Animating, 0);
}

TEST_F(ViewInput, AltAndShiftKeysRunTheMenuCommands) {
  std::vector<std::string> ran;
  const char* names[] = {"ImportCallback",         "ImportWithoutBarycenterCallback",
                         "AppendCallback",         "ReloadCallback",
                         "ExportCallback",         "SaveScreenshotCallback",
                         "ShowOptionsDialog",      "SetScreenAsWallpaperCallback",
                         "SetImageAsBackgroundCallback", "UnloadBackgroundImageCallback",
                         "SaveImageWithFilterCallback",  "WriteSettings",
                         "SetScreenAsBackgroundCallback", "RevertToOriginalImageCallback"};
  // Each recorder appends its own name, so the list shows which commands ran and in what order.
  for (const char* n : names) RegisterCommand(n, [&ran, n] { ran.push_back(n); });
  // The eleven Alt keys and three Shift keys must run the fourteen names in list order, with '9'
  // mapping to SaveImageWithFilterCallback.
  for (char k : {'i', 'o', 'a', 'r', 'x', 's', 'p', 'w', 'b', 'u', '9'}) HandleKeyboard(k, 0, 0, kModAlt);
  for (char k : {'s', 'v', 'z'}) HandleKeyboard(k, 0, 0, kModShift);
  EXPECT_EQ(ran, std::vector<std::string>(std::begin(names), std::end(names)));
  EXPECT_FLOAT_EQ(ViewState.RotY, 15.0f);  // Alt + a / Alt + s do not rotate

  // Alt + n clears the loaded flag and the mesh's vertices.
  ModelLoaded = 1;
  HandleKeyboard('n', 0, 0, kModAlt);  // New Project resets the model
  EXPECT_EQ(ModelLoaded, 0);
  EXPECT_EQ(MeshRecord.VertexCount, 0);
}

// The toolbar callback matches 'r': on copies RotY into the angle, and off copies the angle back.
TEST(AnimateToggle, OnStartsFromRotYAndOffKeepsTheAngle) {
  ViewState = ViewStateRecord();
  ViewState.RotY = 5.0f;
  AnimateToggleCallback(true);
  EXPECT_TRUE(RenderToggle(kToggleAnimate));
  EXPECT_FLOAT_EQ(ViewState.AnimationAngle, 5.0f);
  ViewState.AnimationAngle = 99.0f;
  AnimateToggleCallback(false);
  EXPECT_FALSE(RenderToggle(kToggleAnimate));
  EXPECT_FLOAT_EQ(ViewState.RotY, 99.0f);
}

}  // namespace
