// The shell's logic without a display: label dispatch, number check, window
// placement, dropped and handed-over files, and the progress bar's texts.
#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Progress.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/progress.h"
#include "app/ui/bottom_toggles.h"
#include "app/ui/file_open.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/menu_dispatch.h"
#include "app/ui/progress_bar.h"
#include "app/ui/shell_state.h"
#include "app/ui/themes.h"
#include "support/model_fixtures.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::ScopedScriptedDialogs;

// The strip's widgets in a window that is never shown.
class Shell : public ::testing::Test {
 protected:
  // The toggles are created before the progress bar so they become the window's first fifteen
  // children, which BottomTogglesStartAsTheTableSays checks by child index. The hooks are
  // installed only after the widgets exist, because set_toggle dereferences ToolbarButtons
  // directly.
  void SetUp() override {
    window_ = new Fl_Window(1024, 768);
    CreateBottomToggles();
    ProgressBar = new Fl_Progress(2, 748, 100, 20);
    window_->end();
    InstallFltkHooksForTest();
    InstallProgressBarSink();
  }
  // Deleting the window also deletes its child widgets. The global ToolbarButtons and ProgressBar
  // pointers are cleared so that no later test reaches freed buttons. The hooks and the model are
  // also reset here, so each test starts from an empty system.
  void TearDown() override {
    delete window_;
    for (auto& b : ToolbarButtons) b = nullptr;
    InstallProgressSink(nullptr);
    ProgressBar = nullptr;
    Hooks() = ModelHooks();
    ResetSystem(true);
  }
  // Each hook records into a static vector, so a test can check what a dispatch asked for without
  // any OpenGL or menu bar. The vectors are static and outlive each test, so they are cleared on
  // every set-up.
  static void InstallFltkHooksForTest() {
    // The hook writes straight into the button, so Toggle() reads exactly the state the dispatch
    // requested.
    Hooks().set_toggle = [](int i, bool on) { ToolbarButtons[i]->value(on); };
    Hooks().set_menu_check = [](const std::string& path, bool on) {
      // Entries read like "Rendering/Render/Colors off".
      menu_checks.push_back(path + (on ? " on" : " off"));
    };
    Hooks().upload_buffers = [](unsigned bits) { uploads.push_back(bits); };
    Hooks().apply_material = [](const std::string& name) { materials.push_back(name); };
    menu_checks.clear();
    uploads.clear();
    materials.clear();
  }
  static bool Toggle(int i) { return ToolbarButtons[i]->value() != 0; }

  Fl_Window* window_ = nullptr;
  // These are static so the capture-less hook lambdas above can reach them.
  static inline std::vector<std::string> menu_checks;
  static inline std::vector<unsigned> uploads;
  static inline std::vector<std::string> materials;
};

TEST_F(Shell, BottomTogglesStartAsTheTableSays) {
  const char* labels[15] = {"VNorm", "FNorm", "Points", "3DAxis", "Shading", "BBox", "Wireframe",
                            "Mesh", "HLines", "Info", "Grids", "Edges", "BBdim", "Animate", "Dots"};
  const int xs[15] = {560, 505, 900, 330, 265, 395, 775, 670, 720, 105, 150, 615, 450, 200, 850};
  // Each toggle has its table label and x position, and all share y 750 and height 16.
  for (int i = 0; i < 15; ++i) {
    ASSERT_NE(ToolbarButtons[i], nullptr);
    EXPECT_STREQ(ToolbarButtons[i]->label(), labels[i]);
    EXPECT_EQ(ToolbarButtons[i]->x(), xs[i]) << labels[i];
    EXPECT_EQ(ToolbarButtons[i]->y(), 750);
    EXPECT_EQ(ToolbarButtons[i]->h(), 16);
    // Only 3DAxis, HLines and Info start ticked.
    EXPECT_EQ(Toggle(i), i == 3 || i == 8 || i == 9) << labels[i];
  }
  // Creation order is the widget order in the window.
  const char* created[] = {"Points", "Dots", "Wireframe", "HLines", "Mesh",  "Edges",
                           "VNorm",  "FNorm", "BBdim",   "BBox",  "3DAxis", "Shading",
                           "Animate", "Grids", "Info"};
  // The creation order differs from the index order: child 0 is Points, which is
  // ToolbarButtons[2].
  for (int k = 0; k < 15; ++k) EXPECT_STREQ(window_->child(k)->label(), created[k]);
}

TEST_F(Shell, RenderItemsMirrorIntoTheBottomToggles) {
  // Several menu labels differ from their button labels: "Hidden Lines" drives HLines (8), "Border
  // Edges" drives Edges (11) and "Cube" drives Info (9).
  struct Case {
    const char* label;
    int toggle;
  } cases[] = {{"Points", 2},        {"Dots", 14},         {"Wireframe", 6},
               {"Hidden Lines", 8},  {"Border Edges", 11}, {"Bounding Box Dimensions", 12},
               {"Bounding Box", 5},  {"3D Axis", 3},       {"Mesh", 7},
               {"Grids", 10},        {"Cube", 9}};
  // Each item is ticked and then unticked, to show the toggle follows in both directions.
  for (const Case& c : cases) {
    DispatchMenuLabel(c.label, true);
    EXPECT_TRUE(Toggle(c.toggle)) << c.label;
    DispatchMenuLabel(c.label, false);
    EXPECT_FALSE(Toggle(c.toggle)) << c.label;
  }
  // Ticked means flat shading: the Shading toggle is its opposite.
  DispatchMenuLabel("Flat/Smooth Shade", false);
  EXPECT_TRUE(Toggle(4));
  DispatchMenuLabel("Flat/Smooth Shade", true);
  EXPECT_FALSE(Toggle(4));
  // A label that is not dispatched (or spelled otherwise) does nothing.
  DispatchMenuLabel("points", true);
  // Matching is exact, so a lower-case spelling or a window-size label leaves the Points toggle
  // off.
  DispatchMenuLabel("1024 x 768 - Default", true);
  EXPECT_FALSE(Toggle(2));
}

TEST_F(Shell, TogglesWithCallbacksRunThem) {
  // Each command records the toggle's state at the moment it runs. This shows the toggle is set
  // before the command is called, e.g. "V1" after ticking Vertex Normal.
  std::vector<std::string> runs;
  RegisterCommand("VertexNormalToggleCallback", [&] { runs.push_back("V" + std::to_string(Toggle(0))); });
  RegisterCommand("FaceNormalToggleCallback", [&] { runs.push_back("F" + std::to_string(Toggle(1))); });
  RegisterCommand("AnimateToggleCallback", [&] { runs.push_back("A" + std::to_string(Toggle(13))); });
  RegisterCommand("ReverseAnimationDirection", [&] { runs.push_back("R"); });
  DispatchMenuLabel("Vertex Normal", true);
  DispatchMenuLabel("Face Normal", true);
  DispatchMenuLabel("Face Normal", false);
  // Both "Animation" items invert the toggle whatever their own tick.
  DispatchMenuLabel("Animation", false);
  // The second Animation call, also with tick false, flips the toggle back off, giving "A0" after
  // "A1".
  DispatchMenuLabel("Animation", false);
  // The direction item only runs ReverseAnimationDirection ("R") and leaves the Animate toggle
  // alone.
  DispatchMenuLabel("Animation Direction - Right/Left", false);
  // Clicking the button itself runs the same command, which now sees the value 0 and records "V0".
  ToolbarButtons[0]->value(0);
  ToolbarButtons[0]->do_callback();
  EXPECT_EQ(runs, (std::vector<std::string>{"V1", "F1", "F0", "A1", "A0", "R", "V0"}));
  // The commands are unregistered because their lambdas capture this test's local vector, which is
  // gone once the test ends.
  for (const char* n : {"VertexNormalToggleCallback", "FaceNormalToggleCallback",
                        "AnimateToggleCallback", "ReverseAnimationDirection"})
    RegisterCommand(n, nullptr);
}

TEST_F(Shell, SwitchItemsPassTheirState) {
  std::vector<std::string> calls;
  auto record = [&](const char* name) {
    // Value commands receive an int, which is appended to the command name.
    RegisterValueCommand(name, [&calls, name](int v) { calls.push_back(name + std::to_string(v)); });
  };
  for (const char* n : {"SetViewPreset", "SetParallelProjection", "ShowOffsetSurface",
                        "ShowTriangleIds", "ShowSilhouetteEdges", "TranslateExtremeToOrigin"})
    record(n);
  // View presets pass an index: "Reset View" gives 0 and "Left" gives 6.
  DispatchMenuLabel("Reset View", true);
  DispatchMenuLabel("Left", true);
  DispatchMenuLabel("Perspective/Parallel View", false);  // unticked: parallel
  DispatchMenuLabel("Perspective/Parallel View", true);
  DispatchMenuLabel("Show/Hide Offset Surface", true);
  // Switch items pass their tick, so unticked Triangle IDs gives 0.
  DispatchMenuLabel("Triangle IDs", false);
  DispatchMenuLabel("Silhouette Edges", true);
  // Translate items pass the item's index whatever their tick: MinX gives 0 and MaxZ gives 5.
  DispatchMenuLabel("Translate MinX to Origin", false);
  DispatchMenuLabel("Translate MaxZ to Origin", false);
  EXPECT_EQ(calls, (std::vector<std::string>{
                       "SetViewPreset0", "SetViewPreset6", "SetParallelProjection1",
                       "SetParallelProjection0", "ShowOffsetSurface1", "ShowTriangleIds0",
                       "ShowSilhouetteEdges1", "TranslateExtremeToOrigin0",
                       "TranslateExtremeToOrigin5"}));
  for (const char* n : {"SetViewPreset", "SetParallelProjection", "ShowOffsetSurface",
                        "ShowTriangleIds", "ShowSilhouetteEdges", "TranslateExtremeToOrigin"})
    RegisterValueCommand(n, nullptr);
}

TEST_F(Shell, ColorsItemActsOnlyOnAModelWithColours) {
  // The unit cube has no colour array, so the Colors item must leave ColorsShown, the material and
  // the menu untouched.
  testing_support::LoadModel(testing_support::UnitCube());
  ColorsShown = 1;
  DispatchMenuLabel("Colors", false);
  EXPECT_EQ(ColorsShown, 1) << "no colour array: nothing";
  EXPECT_TRUE(materials.empty());
  // Once every vertex has a colour, unticking Colors sets ColorsShown to 0, applies the "Diffused"
  // material and reports the menu check as off.
  MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(MeshRecord.VertexCount, ColorRGBA{1, 0, 0, 1});
  menu_checks.clear();
  DispatchMenuLabel("Colors", false);
  EXPECT_EQ(ColorsShown, 0);
  EXPECT_EQ(materials, std::vector<std::string>{"Diffused"});
  EXPECT_EQ(menu_checks, std::vector<std::string>{"Rendering/Render/Colors off"});
  DispatchMenuLabel("Colors", true);
  EXPECT_EQ(ColorsShown, 1);
}

TEST_F(Shell, TransparencyGivesGreyColoursFirst) {
  testing_support::LoadModel(testing_support::UnitCube());
  std::vector<std::string> steps;
  // This registered command gives the model grey colours, so the second tick finds colours already
  // present and skips it.
  RegisterCommand("EnsureGreyVertexColors", [&] {
    steps.push_back("grey");
    MeshRecord.Colors = ModelAllocateFilled<ColorRGBA>(MeshRecord.VertexCount, ColorRGBA{0.6f, 0.6f, 0.6f, 1});
  });
  RegisterCommand("PromptColorAlpha", [&] { steps.push_back("alpha"); });
  RegisterValueCommand("SetTransparency", [&](int on) { steps.push_back("transparency" + std::to_string(on)); });
  DispatchMenuLabel("Transparency", true);
  DispatchMenuLabel("Transparency", true);  // colours exist now: no second grey
  // Unticking asks for no alpha and goes straight to SetTransparency with 0.
  DispatchMenuLabel("Transparency", false);
  EXPECT_EQ(steps, (std::vector<std::string>{"grey", "alpha", "transparency1", "alpha",
                                             "transparency1", "transparency0"}));
  RegisterCommand("EnsureGreyVertexColors", nullptr);
  RegisterCommand("PromptColorAlpha", nullptr);
  RegisterValueCommand("SetTransparency", nullptr);
}

TEST_F(Shell, NormalItemsRecomputeAndUpload) {
  // Nothing without a model, and nothing said.
  ScopedScriptedDialogs dialogs;
  DispatchMenuLabel("Recompute Face Normals", false);
  DispatchMenuLabel("Flip Mesh with Normals", false);
  EXPECT_TRUE(uploads.empty());

  testing_support::LoadModel(testing_support::UnitCube());
  // Flipping negates every component of each face normal and uploads the mesh buffer once.
  const Vec3f before = MeshRecord.FaceNormals[0];
  DispatchMenuLabel("Flip Mesh with Normals", false);
  EXPECT_FLOAT_EQ(MeshRecord.FaceNormals[0].x, -before.x);
  EXPECT_FLOAT_EQ(MeshRecord.FaceNormals[0].y, -before.y);
  EXPECT_FLOAT_EQ(MeshRecord.FaceNormals[0].z, -before.z);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferMesh});

  // Spoil the face normals; the item brings them back from the triangles.
  MeshRecord.FaceNormals[3] = Vec3f{0, 0, 0};
  uploads.clear();
  // The recomputed normal has unit length again. The upload uses the vertex-normals buffer bit,
  // not the mesh bit.
  DispatchMenuLabel("Recompute Face Normals", false);
  EXPECT_NEAR(std::sqrt(MeshRecord.FaceNormals[3].x * MeshRecord.FaceNormals[3].x +
                        MeshRecord.FaceNormals[3].y * MeshRecord.FaceNormals[3].y +
                        MeshRecord.FaceNormals[3].z * MeshRecord.FaceNormals[3].z),
              1.0, 1e-5);
  EXPECT_EQ(uploads, std::vector<unsigned>{kBufferVertexNormals});

  // After the angle-weighted recompute, the zeroed vertex normal is rebuilt with a non-zero x.
  MeshRecord.VertexNormals[0] = Vec3f{0, 0, 0};
  DispatchMenuLabel("Recompute Vertex Normals - Angle Weighted", false);
  EXPECT_NE(MeshRecord.VertexNormals[0].x, 0.0f);
  EXPECT_TRUE(dialogs->boxes.empty());
}

TEST_F(Shell, FeatureAngleFallsBackTo70DegreesOnABadAngle) {
  testing_support::LoadModel(testing_support::UnitCube());
  int builds = 0;
  RegisterCommand("RebuildVertexAdjacency", [&] { ++builds; });  // builds nothing: stops early
  ScopedScriptedDialogs dialogs;
  // "abc" fails the number check. That gives two boxes: the prompt with default "70.0", then the
  // error message.
  dialogs->prompt_answers.push_back(std::string("abc"));
  DispatchMenuLabel("Recompute Vertex Normals with Feature Angle", false);
  ASSERT_EQ(dialogs->boxes.size(), 2u);
  EXPECT_EQ(dialogs->boxes[0].text, "Specify the angle that defines a sharp edge.");
  EXPECT_EQ(dialogs->boxes[0].default_value, "70.0");
  EXPECT_EQ(dialogs->MessageLog(),
            std::vector<std::string>{"Error|Why don't you insert a positive numerical number?"});
  EXPECT_EQ(builds, 1);
  EXPECT_TRUE(uploads.empty()) << "without an adjacency table the normals stay";
  RegisterCommand("RebuildVertexAdjacency", nullptr);
}

TEST(IsPositiveNumberTest, AcceptsDigitsAndPointsOnly) {
  ScopedScriptedDialogs dialogs;
  // A null string is rejected silently. The empty string, several points and a backspace character
  // are all accepted without any box.
  EXPECT_EQ(IsPositiveNumber(nullptr), 0);
  EXPECT_EQ(IsPositiveNumber(""), 1);
  EXPECT_EQ(IsPositiveNumber("70.5"), 1);
  EXPECT_EQ(IsPositiveNumber("1.2.3"), 1);
  EXPECT_EQ(IsPositiveNumber("12\b"), 1);
  EXPECT_TRUE(dialogs->boxes.empty());
  // Each rejected string ('-', 'e' and a leading space) shows one error box, three in all.
  EXPECT_EQ(IsPositiveNumber("-1"), 0);
  EXPECT_EQ(IsPositiveNumber("1e3"), 0);
  EXPECT_EQ(IsPositiveNumber(" 1"), 0);
  EXPECT_EQ(dialogs->boxes.size(), 3u);
}

TEST(WindowPlacement, FollowsTheScreen) {
  struct Case {
    int sw, sh;
    WindowBox box;
  } startup[] = {
      {1920, 1080, {448, 156, 1024, 768}},
      {1280, 1024, {128, 128, 1024, 768}},
      {1024, 866, {12, 30, 1000, 826}},
      {1280, 800, {5, 30, 1270, 770}},
  };
  // On large screens the 1024 x 768 window is centred: (1920 - 1024) / 2 = 448 and (1080 - 768) /
  // 2 = 156. Smaller screens get the boxes listed above.
  for (const Case& c : startup) EXPECT_EQ(StartupWindowBox(c.sw, c.sh), c.box) << c.sw << "x" << c.sh;
  // Height is passed before width. A request as large as the screen gives the screen less 24 by 40
  // at (12, 30), e.g. 1896 x 1040.
  EXPECT_EQ(MainWindowSizeBox(1920, 1080, 1080, 1920), (WindowBox{12, 30, 1896, 1040}));
  EXPECT_EQ(MainWindowSizeBox(1366, 768, 1080, 1920), (WindowBox{12, 30, 1342, 728}));
  // An 800 x 600 request fits and is centred: (1280 - 800) / 2 = 240 and (1024 - 600) / 2 = 212.
  EXPECT_EQ(MainWindowSizeBox(1280, 1024, 600, 800), (WindowBox{240, 212, 800, 600}));
  int count = 0;
  const WindowSizeChoice* sizes = WindowSizeChoices(&count);
  // There are twenty choices, each carrying its own position as index. Labels keep their trailing
  // spaces, so they are compared exactly.
  ASSERT_EQ(count, 20);
  for (int i = 0; i < count; ++i) EXPECT_EQ(sizes[i].index, i);
  EXPECT_STREQ(sizes[10].label, "1024 x 768 - Default             ");
}

// The widgets below the view take the background's bottom colour, each
// channel truncated to a byte; all zero is the toolkit's black.
TEST(WidgetColours, FromTheBottomColourTruncatedToBytes) {
  // Each channel is multiplied by 255 and truncated. For example 0.999 gives 254.7, so 254; 0.5
  // gives 127.5, so 127; 0.25 gives 63.75, so 63; 0.003 gives 0.765, so 0.
  struct Case {
    float rgb[3];
    int r, g, b;
  } cases[] = {
      {{0.999f, 0.5f, 0.25f}, 254, 127, 63},
      {{0.45f, 0.5f, 0.9f}, 114, 127, 229},
      {{1.0f, 1.0f, 1.0f}, 255, 255, 255},
      {{0.0f, 0.0f, 0.003f}, 0, 0, 0},  // below one level: black as well
  };
  for (const Case& c : cases) {
    // The bytes start at 1 so that a channel left unwritten would show up as a mismatch.
    unsigned char r = 1, g = 1, b = 1;
    Fl::get_color(BackgroundWidgetColor(c.rgb), r, g, b);
    EXPECT_EQ(r, c.r) << c.rgb[0];
    EXPECT_EQ(g, c.g) << c.rgb[1];
    EXPECT_EQ(b, c.b) << c.rgb[2];
  }
  const float black[3] = {0, 0, 0};
  // All zero returns FL_BLACK itself, not an RGB colour that merely looks black.
  EXPECT_EQ(BackgroundWidgetColor(black), FL_BLACK);

  // The progress bar's fill, the slider and the window.
  Fl_Window* window = new OpenGLRenderingWindow(0, 0);
  DetailSlider = new Fl_Value_Slider(0, 0, 70, 20);
  ProgressBar = new Fl_Progress(0, 0, 100, 20);
  window->end();
  MainWindow = static_cast<OpenGLRenderingWindow*>(window);
  // One call sets the progress bar's selection colour, the slider's colour and the window's
  // colour.
  SetWidgetsBackgroundColor(0.999f, 0.5f, 0.25f);
  EXPECT_EQ(ProgressBar->selection_color(), fl_rgb_color(254, 127, 63));
  EXPECT_EQ(DetailSlider->color(), fl_rgb_color(254, 127, 63));
  EXPECT_EQ(MainWindow->color(), fl_rgb_color(254, 127, 63));
  SetWidgetsBackgroundColor(0, 0, 0);
  EXPECT_EQ(ProgressBar->selection_color(), FL_BLACK);
  EXPECT_EQ(DetailSlider->color(), FL_BLACK);
  EXPECT_EQ(MainWindow->color(), FL_BLACK);
  delete window;
  // Deleting the window frees the slider and the progress bar, so the globals are cleared
  // afterwards.
  MainWindow = nullptr;
  DetailSlider = nullptr;
  ProgressBar = nullptr;
}

TEST(DroppedText, DecodesUriListsBeforeCounting) {
  struct Case {
    const char* text;
    std::vector<std::string> files;
  } cases[] = {
      {"/m/cup.ply", {"/m/cup.ply"}},
      {"/m/cup.ply\n", {"/m/cup.ply"}},
      {"file:///m/my%20cup.ply\r\n", {"/m/my cup.ply"}},
      {"file://localhost/m/a.ply\r\nfile:///m/b%25.stl\r\n", {"/m/a.ply", "/m/b%.stl"}},
      {"# comment\r\nfile:///a.ply\r\n", {"/a.ply"}},
      {"/a.ply\n\n/b.ply", {"/a.ply", "/b.ply"}},
      {"\n/a.ply", {""}},
      {"file:///bad%00name", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(DroppedFiles(c.text), c.files) << c.text;
}

class OpenFiles : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    // ImportFile fails for any path containing "bad". Otherwise it loads the unit cube, so
    // ModelLoaded becomes 1.
    RegisterPathCommand("ImportFile", [this](const std::string& path, int centre) {
      log.push_back("import " + path + " " + std::to_string(centre));
      if (path.find("bad") != std::string::npos) return 0;
      testing_support::LoadModel(testing_support::UnitCube());
      return 1;
    });
    RegisterPathCommand("AppendFile", [this](const std::string& path, int) {
      log.push_back("append " + path);
      return 1;
    });
    RegisterPathCommand("PushRecentFile", [this](const std::string& path, int) {
      log.push_back("recent " + path);
      return 1;
    });
  }
  void TearDown() override {
    // The path commands are unregistered before Shell's tear-down resets the hooks and the model.
    for (const char* n : {"ImportFile", "AppendFile", "PushRecentFile"}) RegisterPathCommand(n, nullptr);
    Shell::TearDown();
  }
  std::vector<std::string> log;
};

TEST_F(OpenFiles, OneDroppedFileReplacesTheModelCentred) {
  // A single dropped file is imported centred (1) and then pushed to the recent list, and the
  // progress bar ends at 100.
  OpenDroppedText("file:///m/cup.ply\r\n");
  EXPECT_EQ(log, (std::vector<std::string>{"import /m/cup.ply 1", "recent /m/cup.ply"}));
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(ProgressBar->value(), 100.0f) << "the bar is finished";
}

TEST_F(OpenFiles, SeveralDroppedFilesAppendAfterASuccessfulFirst) {
  // With several files, the first is imported uncentred (0) and only it goes to the recent list.
  // The rest are appended, and the blank line is skipped.
  OpenDroppedText("/m/a.ply\n/m/b.ply\n\n/m/c.ply\n");
  EXPECT_EQ(log, (std::vector<std::string>{"import /m/a.ply 0", "recent /m/a.ply",
                                           "append /m/b.ply", "append /m/c.ply"}));
  EXPECT_EQ(ModelLoaded, 1);
  log.clear();
  ModelLoaded = 1;
  // A failed first import stops the whole drop, with no append and no recent entry.
  OpenDroppedText("/m/bad.ply\n/m/b.ply\n");
  EXPECT_EQ(log, std::vector<std::string>{"import /m/bad.ply 0"});
  EXPECT_EQ(ModelLoaded, 1) << "the old model stays shown";
  log.clear();
  // A leading newline decodes to one empty path, and nothing is opened for it.
  OpenDroppedText("\n/m/b.ply\n");
  EXPECT_TRUE(log.empty());
}

TEST_F(OpenFiles, WithoutAReaderTheUserIsTold) {
  // With no ImportFile command registered, opening shows one error box: kNoReaderText, a newline,
  // then the path.
  RegisterPathCommand("ImportFile", nullptr);
  ScopedScriptedDialogs dialogs;
  ModelLoaded = 0;
  OpenModelFile("/m/cup.ply");
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].title, "Error");
  EXPECT_EQ(dialogs->boxes[0].text, std::string(kNoReaderText) + "\n/m/cup.ply");
  EXPECT_EQ(ModelLoaded, 0);
  EXPECT_TRUE(log.empty()) << "no recent-file entry for a failed open";
}

TEST_F(OpenFiles, HandedOverPathsWaitForTheRunningCommand) {
  // Paths handed over while a shell command runs are only queued (two pending). They open after
  // the command returns, each centred and pushed to the recent list in order.
  RunShellCommand([&] {
    OpenPipedFile("/m/first.ply");
    OpenPipedFile("/m/second.ply");
    EXPECT_TRUE(log.empty()) << "nothing opens inside another command";
    EXPECT_EQ(PendingPipedFiles(), 2);
  });
  // The retry timer fires from the event loop.
  for (int i = 0; i < 50 && PendingPipedFiles() > 0; ++i) Fl::wait(0.05);
  EXPECT_EQ(log, (std::vector<std::string>{"import /m/first.ply 1", "recent /m/first.ply",
                                           "import /m/second.ply 1", "recent /m/second.ply"}));
}

TEST_F(OpenFiles, LargeModelsGetTheShaderOffer) {
  ScopedScriptedDialogs dialogs;
  // Only a count above 1000000 triangles triggers the offer. Without LoadDefaultShader the offer
  // just turns the Shading toggle on and asks nothing.
  OfferShadersForLargeModel();  // a cube: no offer
  EXPECT_FALSE(Toggle(4));
  MeshRecord.TriangleCount = 1000001;  // only the count is read
  OfferShadersForLargeModel();
  EXPECT_TRUE(Toggle(4));
  EXPECT_TRUE(dialogs->boxes.empty()) << "no question while the shader cannot be loaded";
  int loads = 0;
  RegisterCommand("LoadDefaultShader", [&] { ++loads; });
  // With the command registered, a scripted Yes to the Warning box loads the shader once.
  dialogs->answers.push_back(platform::Answer::Yes);
  OfferShadersForLargeModel();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].title, "Warning");
  EXPECT_EQ(dialogs->boxes[0].text, kLargeMeshQuestion);
  EXPECT_EQ(loads, 1);
  RegisterCommand("LoadDefaultShader", nullptr);
  // This restores the cube's triangle count.
  MeshRecord.TriangleCount = 12;
}

TEST_F(Shell, ProgressBarShowsCoarseStepsAndEnds) {
  // ProgressBegin shows "Waiting..." at value 0.
  ProgressBegin();
  EXPECT_STREQ(ProgressBar->label(), "Waiting...");
  EXPECT_EQ(ProgressBar->value(), 0.0f);
  std::vector<std::string> labels;
  // Over 20000 updates the label changes only at quarter steps, so just four distinct texts appear
  // and the value stops at 0.75.
  for (int i = 0; i < 20000; ++i) {
    ProgressUpdate(i, 20000);
    // The label may be null, so it is read as empty.
    std::string label = ProgressBar->label() ? ProgressBar->label() : "";
    if (labels.empty() || labels.back() != label) labels.push_back(label);
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"Waiting...", "25%", "50%", "75%"}));
  EXPECT_FLOAT_EQ(ProgressBar->value(), 0.75f);
  // ProgressEnd clears the label, sets the value to 100 and turns the label white.
  ProgressEnd();
  EXPECT_STREQ(ProgressBar->label(), "");
  EXPECT_EQ(ProgressBar->value(), 100.0f);
  EXPECT_EQ(ProgressBar->labelcolor(), FL_WHITE);
}

}  // namespace
