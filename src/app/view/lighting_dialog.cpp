/*
 * Builds and runs the lighting dialog: for each of five lights a toggle and a colour button, plus
 * a two-sided lighting toggle and a reset. Callbacks write the LightEnabled and TwoSidedLighting
 * flags, send GL light calls only when the view's context can be made current, and request a
 * redraw. The widgets live in one file-level struct; RefreshLightingDialog copies the flags back
 * into them after changes made elsewhere, such as ResetLights.
 */
#include "app/view/lighting_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>

#include <cstdint>

#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "app/view/view_windows.h"
#include "platform/dialogs.h"
#include "imaging/ui/quorvel_window_hints.h"

namespace {

LightingDialogWidgets dialog;

const char* const kLightLabels[5] = {"Light-1", "Light-2", "Light-3", "Light-4", "Light-5"};
const char* const kColorLabels[5] = {"Color-1", "Color-2", "Color-3", "Color-4", "Color-5"};
// Null entries get no tooltip.
const char* const kLightTips[5] = {"If it is checked, 1st light will be on.",
                                   "If it is checked, 2nd light will be on.",
                                   "If it is checked, 3rd light will be on.",
                                   "If it is checked, 4th light will be on.", nullptr};
const char* const kColorTips[5] = {"Apply color to Light-1.", "Apply color to Light-2.",
                                   "Apply color to Light-3.", "Apply color to Light-4.", nullptr};
constexpr int kLabelSize = 11;

// The light index travels in the callback's user data pointer: DataOf(3) stores 3 and IndexOf
// gives it back.
int IndexOf(void* data) { return static_cast<int>(reinterpret_cast<intptr_t>(data)); }
void* DataOf(int i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i)); }

void LightButtonCallback(Fl_Widget* w, void* data) {
  const int i = IndexOf(data);
  // Indices outside 0 to 4 are ignored.
  if (i < 0 || i >= 5) return;
  LightEnabled[i] = static_cast<Fl_Light_Button*>(w)->value() ? 1 : 0;
  RequestViewRedraw();
}

void ColorButtonCallback(Fl_Widget*, void* data) { ChooseLightColor(IndexOf(data)); }

void TwoSidedCallback(Fl_Widget* w, void*) {
  const int on = static_cast<Fl_Light_Button*>(w)->value() ? 1 : 0;
  // The flag is stored even when there is no view; the GL setting is applied only when the context
  // is current.
  if (MakeViewCurrent()) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, on ? GL_TRUE : GL_FALSE);
  TwoSidedLighting = on;
  RequestViewRedraw();
}

void ResetCallback(Fl_Widget*, void*) { ResetLights(); }
void CloseCallback(Fl_Widget*, void*) { CloseLightingDialog(); }

}  // namespace

const LightingDialogWidgets& LightingDialog() { return dialog; }

void ShowLightingDialog() {
  // When the dialog is already open, the existing window is used and nothing is built.
  if (Quorvel::ActivateIfOpen(dialog.window)) return;
  TopLevelBuild top_level;
  auto* w = new Fl_Double_Window(210, 205, "Lighting");
  w->color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_ENGRAVED_BOX, 5, 5, 200, 195, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  for (int i = 0; i < 5; ++i) {
    auto* light = new Fl_Light_Button(10, 10 + 25 * i, 90, 20, kLightLabels[i]);
    light->labelsize(kLabelSize);
    // Each toggle starts from the current flag rather than a fixed default.
    light->value(LightEnabled[i] ? 1 : 0);
    if (kLightTips[i]) light->tooltip(kLightTips[i]);
    light->callback(LightButtonCallback, DataOf(i));
    auto* color = new Fl_Button(110, 10 + 25 * i, 90, 20, kColorLabels[i]);
    color->labelsize(kLabelSize);
    if (kColorTips[i]) color->tooltip(kColorTips[i]);
    color->callback(ColorButtonCallback, DataOf(i));
    dialog.lights[i] = light;
    dialog.colors[i] = color;
  }
  dialog.two_sided = new Fl_Light_Button(10, 175, 115, 20, "Two-sided Lighting");
  dialog.two_sided->labelsize(kLabelSize);
  dialog.two_sided->value(TwoSidedLighting ? 1 : 0);
  dialog.two_sided->tooltip("Turn on/off Two Sided Lighting.");
  dialog.two_sided->callback(TwoSidedCallback);
  dialog.reset = new Fl_Button(130, 175, 70, 20, "Reset");
  dialog.reset->labelsize(kLabelSize);
  dialog.reset->color(fl_rgb_color(235, 235, 235));
  dialog.reset->tooltip("Reset to default.");
  dialog.reset->callback(ResetCallback);
  dialog.window = w;
  ShowToolWindow(w, CloseCallback);
}

void RefreshLightingDialog() {
  // Does nothing while the dialog is closed, because the widget pointers are null then.
  if (!dialog.window) return;
  for (int i = 0; i < 5; ++i) dialog.lights[i]->value(LightEnabled[i] ? 1 : 0);
  dialog.two_sided->value(TwoSidedLighting ? 1 : 0);
}

void CloseLightingDialog() {
  DestroyToolWindow(dialog.window);
  // Resetting the struct nulls the window pointer, so the next Show builds a new dialog.
  dialog = LightingDialogWidgets();
}

void ChooseLightColor(int light) {
  if (light < 0 || light >= 5) return;
  platform::ColorRequest request;
  request.title = "New color:";
  request.mode = platform::ColorChooserMode::Hsv;
  // The chooser starts white for the first light and mid-grey (76) for the others, whatever colour
  // the light has now.
  request.r = request.g = request.b = light == 0 ? 255 : 76;
  const auto chosen = platform::ChooseColor(request);
  // A cancelled chooser changes nothing.
  if (!chosen) return;
  // Channels 0 to 255 become 0 to 1: 128 gives about 0.502.
  const float diffuse[4] = {chosen->r / 255.0f, chosen->g / 255.0f, chosen->b / 255.0f, 1.0f};
  if (MakeViewCurrent()) glLightfv(GL_LIGHT0 + light, GL_DIFFUSE, diffuse);
  RequestViewRedraw();
}

void ResetLights() {
  LightEnabled[0] = 1;
  // Only the first light stays on.
  for (int i = 1; i < 5; ++i) LightEnabled[i] = 0;
  // The dialog is refreshed before any GL call, so its toggles match the flags even when there is
  // no view.
  RefreshLightingDialog();
  static const float diffuse[5][4] = {{1, 1, 1, 1},
                                      {0.3f, 0.3f, 0.3f, 1},
                                      {0.3f, 0.3f, 0.3f, 1},
                                      {0.1f, 0.1f, 0.1f, 1},
                                      {0.1f, 0.1f, 0.1f, 1}};
  if (MakeViewCurrent())
    for (int i = 0; i < 5; ++i) glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, diffuse[i]);
  RequestViewRedraw();
}
