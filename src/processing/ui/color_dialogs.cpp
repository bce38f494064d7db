/*
 * Builds the FLTK tool windows for mesh colouring: a Colorize window of buttons that run
 * registered commands by name, a two-button window for colouring the old and new appended parts,
 * and a Color Intensity window with four sliders. The Colorize and intensity windows are held in
 * globals: when Quorvel::ActivateIfOpen reports one as open, its builder returns without building
 * another, and its close callback hides it, deletes it and resets the global. The slider callbacks
 * read IntensitySliders, which is cleared on close. Each builder saves and restores
 * Fl_Group::current so a new window never joins a group that is still being built.
 */
#include "processing/ui/color_dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_refresh.h"
#include "processing/vertex_coloring.h"

// Null while the window is closed.
Fl_Double_Window* ColorizeWindow = nullptr;
Fl_Double_Window* ColorIntensityWindow = nullptr;
// Index 0 is the RGB slider and 1 to 3 are red, green and blue; all are null while the dialog is
// closed.
Fl_Value_Slider* IntensitySliders[4] = {nullptr, nullptr, nullptr, nullptr};

namespace {

// A window of 230 x 360 with its engraved frame, not a child of whatever
// group is being built; the caller adds the widgets and calls Finish.
Fl_Double_Window* BeginWindow(const char* title, int frame_height) {
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(230, 360, title);
  w->color(fl_rgb_color(240, 240, 240));
  // The new window made itself the current group, so this frame and every widget the caller
  // creates next become its children.
  auto* frame = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 210, frame_height, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  return w;
}

void Finish(Fl_Double_Window* w, Fl_Callback* close, bool place) {
  w->end();
  // Cleared again so that later widgets are not added to this window.
  Fl_Group::current(nullptr);
  // Without a close callback, closing falls back to FLTK's default, which only hides the window.
  if (close) w->callback(close);
  // Placed 10 px right of and 60 px below the main window's corner when there is one.
  if (place && MainWindow) w->position(MainWindow->x() + 10, MainWindow->y() + 60);
  w->set_non_modal();
  w->show();
}

// Runs the core command named by the button's user data.
void RunNamedCallback(Fl_Widget*, void* name) { RunCommand(static_cast<const char*>(name)); }

Fl_Button* ResetButton(const char* tooltip, Fl_Callback* callback) {
  auto* b = new Fl_Button(10, 330, 210, 20, "Reset");
  b->color(fl_rgb_color(235, 235, 235));
  b->labelsize(12);
  b->tooltip(tooltip);
  b->callback(callback);
  return b;
}

void HideAndForget(Fl_Double_Window*& window) {
  if (!window) return;
  window->hide();
  // delete_widget defers the deletion, so this can run from the window's own close callback.
  Fl::delete_widget(window);
  window = nullptr;
}

struct ModuleButton {
  const char* label;
  const char* command;
  const char* tooltip;
};

// Table order is button order: 13 rows at a 22 px pitch from y=20 put the last button at 284 to
// 304, inside the 310 px frame.
const ModuleButton kModuleButtons[] = {
    {"Apply Selected Color to Mesh", "ApplyColorToMeshCallback", "Apply any color to mesh."},
    {"Gradient From Min to Max", "GradientMinToMaxCallback",
     "Apply color gradient to mesh from minimum bounding box to maximum bounding box."},
    {"Gradient From -X to X", "GradientXCallback",
     "Apply color gradient to mesh from minimum X to maximum X."},
    {"Gradient From -Y to Y", "GradientYCallback",
     "Apply color gradient to mesh from minimum Y to maximum Y."},
    {"Gradient From -Z to Z", "GradientZCallback",
     "Apply color gradient to mesh from minimum Z to maximum Z."},
    {"2 Colors Gradient From -X to X", "TwoColorGradientXCallback",
     "Apply two colors gradient to mesh from minimum X to maximum X."},
    {"2 Colors Gradient From -Y to Y", "TwoColorGradientYCallback",
     "Apply two colors gradient to mesh from minimum Y to maximum Y."},
    {"2 Colors Gradient From -Z to Z", "TwoColorGradientZCallback",
     "Apply two colors gradient to mesh from minimum Z to maximum Z."},
    {"Rainbow Gradient From -X to X", "RainbowGradientXCallback",
     "Apply color gradient to mesh from minimum X to maximum X."},
    {"Rainbow Gradient From -Y to Y", "RainbowGradientYCallback",
     "Apply color gradient to mesh from minimum Y to maximum Y."},
    {"Rainbow Gradient From -Z to Z", "RainbowGradientZCallback",
     "Apply color gradient to mesh from minimum Z to maximum Z."},
    {"Change Color Intensity", "ShowColorIntensityDialog", "Adjust the colors intensity."},
    {"Change Contrast", "ChangeContrastCallback", "Adjust contrast of the colors."},
};

}  // namespace

void ShowColorizeDialog(Fl_Widget*, void*) {
  if (Quorvel::ActivateIfOpen(ColorizeWindow)) return;
  Fl_Group* building = Fl_Group::current();
  ColorizeWindow = BeginWindow("Colorize Mesh", 310);
  int y = 20;
  for (const ModuleButton& m : kModuleButtons) {
    auto* b = new Fl_Button(20, y, 190, 20, m.label);
    b->labelsize(11);
    b->down_box(FL_DOWN_BOX);
    b->tooltip(m.tooltip);
    // const_cast only because FLTK's user data is void*; RunNamedCallback only reads it.
    b->callback(RunNamedCallback, const_cast<char*>(m.command));
    y += 22;
  }
  ResetButton("Reset to default.", [](Fl_Widget*, void*) { ResetColors(); });
  Finish(ColorizeWindow, CloseColorizeDialogCallback, true);
  // Restores whatever group was being built before this call.
  Fl_Group::current(building);
}

void CloseColorizeDialogCallback(Fl_Widget*, void*) { HideAndForget(ColorizeWindow); }

// Not kept in a global, so each call opens a new window, and closing it only hides it.
void ShowColorizePartsDialog(Fl_Widget*, void*) {
  Fl_Group* building = Fl_Group::current();
  Fl_Double_Window* w = BeginWindow("Colorize", 300);
  const char* tip =
      "When a new triangular model or point cloud is appended into the already imported model, "
      "then there can be needed to colorize both models separately.";
  const struct {
    int y;
    const char* label;
    const char* command;
  } parts[] = {{40, "Old Mesh/Point cloud", "ApplyColorToOldPartCallback"},
               {100, "New Mesh/Point cloud", "ApplyColorToNewPartCallback"}};
  for (const auto& p : parts) {
    auto* b = new Fl_Button(20, p.y, 190, 40, p.label);
    b->labelsize(11);
    b->selection_color(fl_rgb_color(0, 235, 0));
    b->tooltip(tip);
    b->callback(RunNamedCallback, const_cast<char*>(p.command));
  }
  Finish(w, nullptr, false);
  Fl_Group::current(building);
}

void ShowColorIntensityDialog(Fl_Widget*, void*) {
  // When PrepareColorIntensity fails, the window is neither built nor raised.
  if (!PrepareColorIntensity()) return;
  if (Quorvel::ActivateIfOpen(ColorIntensityWindow)) return;
  Fl_Group* building = Fl_Group::current();
  ColorIntensityWindow = BeginWindow("Color Intensity", 310);
  const struct {
    int y;
    const char* label;
    Fl_Color colour;
    Fl_Callback* callback;
  } rows[] = {{30, "RGB Intensity", FL_WHITE, RgbIntensitySliderCallback},
              {70, "RED Intensity", FL_RED, ChannelIntensitySliderCallback},
              {110, "GREEN Intensity", FL_GREEN, ChannelIntensitySliderCallback},
              {150, "BLUE Intensity", FL_BLUE, ChannelIntensitySliderCallback}};
  for (int i = 0; i < 4; ++i) {
    auto* s = new Fl_Value_Slider(20, rows[i].y, 160, 20, rows[i].label);
    s->type(FL_HOR_SLIDER);
    s->box(FL_FLAT_BOX);
    s->color(fl_rgb_color(235, 235, 235));
    s->selection_color(rows[i].colour);
    s->labelsize(11);
    // Range -1 to 0 in steps of 0.01, starting at 0.
    s->bounds(-1, 0);
    s->step(0.01);
    s->value(0);
    s->tooltip("Change the intensity of colors.");
    // The three channel rows share one callback, which reads all three channel sliders at once.
    s->callback(rows[i].callback);
    IntensitySliders[i] = s;
  }
  ResetButton("Reset to original colors.", ResetColorIntensityCallback);
  Finish(ColorIntensityWindow, CloseColorIntensityDialogCallback, true);
  Fl_Group::current(building);
}

void CloseColorIntensityDialogCallback(Fl_Widget*, void*) {
  HideAndForget(ColorIntensityWindow);
  // Cleared so a slider callback that runs after close returns early.
  for (auto*& s : IntensitySliders) s = nullptr;
}

void RgbIntensitySliderCallback(Fl_Widget*, void*) {
  if (!IntensitySliders[0]) return;
  ApplyRgbIntensity(float(IntensitySliders[0]->value()));
}

void ChannelIntensitySliderCallback(Fl_Widget*, void*) {
  // Sliders 1 to 3 are set in the same loop and cleared together, so checking the first stands for
  // all three.
  if (!IntensitySliders[1]) return;
  ApplyChannelIntensity(float(IntensitySliders[1]->value()), float(IntensitySliders[2]->value()),
                        float(IntensitySliders[3]->value()));
}

void ResetColorIntensityCallback(Fl_Widget*, void*) {
  ResetColorIntensity();
  // The RGB slider keeps its value.
  for (int i = 1; i < 4; ++i)
    if (IntensitySliders[i]) IntensitySliders[i]->value(0);
}

void RegisterColorDialogs() {
  RegisterColoringCommands();
  // The wrappers call the dialogs with no arguments, using the default arguments declared in the
  // header.
  RegisterCommand("ShowColorizeDialog", [] { ShowColorizeDialog(); });
  RegisterCommand("ShowColorizePartsDialog", [] { ShowColorizePartsDialog(); });
  RegisterCommand("ShowColorIntensityDialog", [] { ShowColorIntensityDialog(); });
}
