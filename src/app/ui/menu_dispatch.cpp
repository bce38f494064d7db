/*
 * Turns a menu-bar pick into an action by matching the picked item's label against fixed tables
 * and literal strings. MenuBarCallback reads the chosen item and its check state and hands both to
 * DispatchMenuLabel inside RunShellCommand. DispatchMenuLabel does one of three things: it sets a
 * bottom toggle through the set_toggle hook, runs a named command from the registry, or works on
 * the shared MeshRecord arrays and then asks for a buffer upload.
 */
#include "app/ui/menu_dispatch.h"

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Menu_.H>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_refresh.h"
#include "model/progress.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "platform/dialogs.h"
#include "platform/window_hints.h"

// Last: the X11 headers define names such as None and Bool.
#include <FL/x.H>

namespace {

// Each entry is label, width, height and start-up index; the index equals the entry's position, 0
// to 19, and "Maximum" reuses 1920 x 1080. A pick resizes the window only if the menu item's text
// equals one of these labels exactly.
const WindowSizeChoice kWindowSizes[] = {
    {"256 x 256", 256, 256, 0},
    {"300 x 300", 300, 300, 1},
    {"320 x 240", 320, 240, 2},
    {"352 x 288", 352, 288, 3},
    {"400 x 400", 400, 400, 4},
    {"512 x 512", 512, 512, 5},
    {"640 x 360", 640, 360, 6},
    {"640 x 480", 640, 480, 7},
    {"800 x 600", 800, 600, 8},
    {"832 x 608", 832, 608, 9},
    {"1024 x 768 - Default             ", 1024, 768, 10},
    {"1152 x 864", 1152, 864, 11},
    {"1280 x 720", 1280, 720, 12},
    {"1280 x 800", 1280, 800, 13},
    {"1280 x 1024", 1280, 1024, 14},
    {"1400 x 900", 1400, 900, 15},
    {"1600 x 900", 1600, 900, 16},
    {"1680 x 1050", 1680, 1050, 17},
    {"1920 x 1080", 1920, 1080, 18},
    {"Maximum", 1920, 1080, 19},
};

// Check items that mirror a bottom toggle without running its callback.
const struct {
  const char* label;
  int toggle;
} kToggleItems[] = {
    {"Points", 2},        {"Dots", 14},          {"Wireframe", 6},
    {"Hidden Lines", 8},  {"Border Edges", 11},  {"Bounding Box Dimensions", 12},
    {"Bounding Box", 5},  {"3D Axis", 3},        {"Mesh", 7},
    {"Grids", 10},        {"Cube", 9},
};

// An entry's position is the value sent to SetViewPreset, so Reset View sends 0 and Left sends 6.
const char* const kViewPresets[] = {"Reset View", "Top", "Bottom", "Front", "Back", "Right", "Left"};

// An entry's position is the value sent to TranslateExtremeToOrigin: the Min entries send 0 to 2
// and the Max entries send 3 to 5.
const char* const kTranslations[] = {"Translate MinX to Origin", "Translate MinY to Origin",
                                     "Translate MinZ to Origin", "Translate MaxX to Origin",
                                     "Translate MaxY to Origin", "Translate MaxZ to Origin"};

// True only when face normals, positions and triangles all exist and both counts are above zero.
bool ModelHasNormalsToRecompute() {
  return MeshRecord.FaceNormals && MeshRecord.Positions && MeshRecord.VertexCount > 0 &&
         MeshRecord.Triangles && MeshRecord.TriangleCount > 0;
}

void SetToggle(int index, bool on) { Hooks().set_toggle(index, on); }

// An index outside 0 to 14, or a missing button, reads as off.
bool ToggleValue(int index) {
  return index >= 0 && index < 15 && ToolbarButtons[index] && ToolbarButtons[index]->value();
}

}  // namespace

const WindowSizeChoice* WindowSizeChoices(int* count) {
  *count = static_cast<int>(sizeof kWindowSizes / sizeof kWindowSizes[0]);
  return kWindowSizes;
}

void RecomputeVertexNormalsWithFeatureAngle() {
  // This needs more than two vertices and an allocated VertexNormals array; without them no prompt
  // is shown.
  if (!MeshRecord.FaceNormals || !MeshRecord.Positions || MeshRecord.VertexCount <= 2 ||
      !MeshRecord.Triangles || MeshRecord.TriangleCount <= 0 || !MeshRecord.VertexNormals)
    return;
  double angle = 70.0;
  std::optional<std::string> typed =
      platform::PromptText("", "Specify the angle that defines a sharp edge.", "70.0");
  // A cancelled prompt, or text that IsPositiveNumber rejects, keeps the 70 degree default.
  if (typed && IsPositiveNumber(typed->c_str())) angle = std::strtod(typed->c_str(), nullptr);
  float threshold = static_cast<float>(std::cos(angle * M_PI / 180.0));
  // Angles past 90 degrees give a negative cosine, so 120 degrees (-0.5) is clamped to 0 and acts
  // like 90; 70 degrees gives about 0.342.
  if (threshold < 0.0f) threshold = 0.0f;
  // The registered command rebuilds vertex adjacency only when it is absent.
  if (!MeshRecord.VertexAdjacencyTable) RunCommand("RebuildVertexAdjacency");
  if (!MeshRecord.VertexAdjacencyTable) return;  // the table could not be built
  // Each used vertex starts from the face normal of the last triangle using it.
  for (int32_t t = 0; t < MeshRecord.TriangleCount; ++t) {
    const Triangle& tri = MeshRecord.Triangles[t];
    for (int32_t v : {tri.v[0], tri.v[1], tri.v[2]})
      if (v >= 0 && v < MeshRecord.VertexCount) MeshRecord.VertexNormals[v] = MeshRecord.FaceNormals[t];
  }
  ComputeVertexNormalsFeatureAngle(threshold);
  // Only the vertex-normal buffer is reuploaded before the progress display is ended.
  HookUploadBuffers(kBufferVertexNormals);
  ProgressEnd();
}

// Each branch returns after its action, so a label never reaches the size or translation loops
// once an earlier test has matched it.
void DispatchMenuLabel(const std::string& label, bool ticked) {
  for (int i = 0; i < 7; ++i)
    if (label == kViewPresets[i]) {
      RunValueCommand("SetViewPreset", i);
      return;
    }
  if (label == "Flat/Smooth Shade") {
    // The toggle gets the opposite of the tick, so a ticked item turns toggle 4 off.
    SetToggle(4, !ticked);
    return;
  }
  if (label == "Recompute Vertex Normals - Angle Weighted" ||
      label == "Recompute Vertex Normals - Nelson Max") {
    if (!ModelHasNormalsToRecompute()) return;
    if (label == "Recompute Vertex Normals - Angle Weighted")
      ComputeVertexNormalsAngleWeighted();
    else
      ComputeVertexNormalsNelsonMax();
    HookUploadBuffers(kBufferVertexNormals);
    return;
  }
  if (label == "Recompute Vertex Normals with Feature Angle") {
    RecomputeVertexNormalsWithFeatureAngle();
    return;
  }
  if (label == "Recompute Face Normals") {
    if (!ModelHasNormalsToRecompute()) return;
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
    UpdateVertexNormals();
    HookUploadBuffers(kBufferVertexNormals);
    return;
  }
  if (label == "Flip Mesh with Normals") {
    if (!ModelHasNormalsToRecompute()) return;
    // Flipping changes the triangle winding. Both kinds of normal are rebuilt, and the mesh buffer
    // is uploaded rather than only the normals.
    FlipTriangles();
    ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                       MeshRecord.Triangles);
    UpdateVertexNormals();
    HookUploadBuffers(kBufferMesh);
    return;
  }
  if (label == "Perspective/Parallel View") {
    // Ticked sends 0 and unticked sends 1.
    RunValueCommand("SetParallelProjection", ticked ? 0 : 1);
    return;
  }
  if (label == "Make Window Always On Top") {
    // The main window, whichever window of the program happens to be first.
    if (MainWindow && MainWindow->shown())
      platform::SetWindowKeptAbove(fl_display, fl_xid(MainWindow), ticked);
    return;
  }
  if (label == "Show/Hide Offset Surface") {
    RunValueCommand("ShowOffsetSurface", ticked ? 1 : 0);
    return;
  }
  if (label == "Load/Unload Image As Background") {
    RunCommand(ticked ? "LoadBackgroundImage" : "UnloadBackgroundImageCallback");
    return;
  }
  if (label == "Triangle IDs") {
    RunValueCommand("ShowTriangleIds", ticked ? 1 : 0);
    return;
  }
  if (label == "Colors") {
    if (!MeshRecord.Colors) return;
    if (ticked) {
      ColorsShown = 1;
    } else {
      // Unticking restores the Diffused material and clears both ColorsShown and the check at
      // kColorsMenuPath; with no colours nothing changes.
      HookApplyMaterial("Diffused");
      ColorsShown = 0;
      HookSetMenuCheck(kColorsMenuPath, false);
    }
    return;
  }
  if (label == "Transparency") {
    if (ticked) {
      // Grey colours are created first when none exist, and transparency is turned on only if
      // colours exist after the alpha prompt.
      if (!MeshRecord.Colors) RunCommand("EnsureGreyVertexColors");
      RunCommand("PromptColorAlpha");
      if (MeshRecord.Colors) RunValueCommand("SetTransparency", 1);
    } else {
      RunValueCommand("SetTransparency", 0);
    }
    return;
  }
  for (const auto& item : kToggleItems)
    if (label == item.label) {
      SetToggle(item.toggle, ticked);
      return;
    }
  if (label == "Silhouette Edges") {
    RunValueCommand("ShowSilhouetteEdges", ticked ? 1 : 0);
    return;
  }
  if (label == "Vertex Normal") {
    SetToggle(0, ticked);
    RunCommand("VertexNormalToggleCallback");
    return;
  }
  if (label == "Face Normal") {
    SetToggle(1, ticked);
    RunCommand("FaceNormalToggleCallback");
    return;
  }
  if (label == "Animation") {
    // The item's tick is ignored here; toggle 13 is flipped from its current state.
    SetToggle(13, !ToggleValue(13));
    RunCommand("AnimateToggleCallback");
    return;
  }
  if (label == "Animation Direction - Right/Left") {
    RunCommand("ReverseAnimationDirection");
    return;
  }
  for (const WindowSizeChoice& size : kWindowSizes)
    if (label == size.label) {
      // Height comes first: 800 x 600 passes 600, 800. The entry's index then becomes the start-up
      // size.
      SetMainWindowSize(size.height, size.width);
      Settings.StartupWindowSize = size.index;
      return;
    }
  if (label == "Camera Module") {
    RunCommand(ticked ? "ShowCameraPanel" : "HideCameraPanel");
    return;
  }
  for (int i = 0; i < 6; ++i)
    if (label == kTranslations[i]) {
      RunValueCommand("TranslateExtremeToOrigin", i);
      return;
    }
}

// When no item is picked, NULL is printed and flushed and nothing runs; an item with a null label
// is also ignored.
void MenuBarCallback(Fl_Widget* widget, void*) {
  auto* bar = static_cast<Fl_Menu_*>(widget);
  const Fl_Menu_Item* item = bar->mvalue();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  if (!item->label()) return;
  std::string label = item->label();
  bool ticked = item->value() != 0;
  RunShellCommand([&] { DispatchMenuLabel(label, ticked); });
}
