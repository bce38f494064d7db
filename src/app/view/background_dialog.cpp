/*
 * Builds and runs the background gradient dialog. Its widgets live in one file-level struct that
 * the show function fills and the close function resets, so BackgroundDialog() reports a null
 * window while the dialog is closed. The chooser callbacks copy the chooser's colour straight into
 * Settings and request a redraw; the bottom one also recolours the shell widgets through the
 * settings hook. Reset takes the colours of a default-constructed SettingsRecord and drops the
 * background texture.
 */
#include "app/view/background_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Color_Chooser.H>
#include <FL/Fl_Double_Window.H>

#include "model/command_registry.h"
#include "settings/settings_hooks.h"
#include "settings/state.h"
#include "app/view/gl_view.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "app/view/view_windows.h"
#include "imaging/ui/quorvel_window_hints.h"

namespace {

BackgroundDialogWidgets dialog;

constexpr const char* kLoadImageCommand = "LoadBackgroundImage";

// The chooser's channels are doubles from 0 to 1; they are stored as floats in the same range.
void Store(const Fl_Color_Chooser* chooser, float* rgb) {
  rgb[0] = static_cast<float>(chooser->r());
  rgb[1] = static_cast<float>(chooser->g());
  rgb[2] = static_cast<float>(chooser->b());
}

// The progress bar, the detail slider and the main window follow the bottom.
void SetWidgetsColor(const float* rgb) {
  // Does nothing while the hook is unset.
  if (auto& set = GetSettingsHooks().set_widgets_background_color) set(rgb[0], rgb[1], rgb[2]);
}

void TopChangedCallback(Fl_Widget* w, void*) {
  Store(static_cast<Fl_Color_Chooser*>(w), Settings.BackgroundTop);
  RequestViewRedraw();
}

void BottomChangedCallback(Fl_Widget* w, void*) {
  Store(static_cast<Fl_Color_Chooser*>(w), Settings.BackgroundBottom);
  SetWidgetsColor(Settings.BackgroundBottom);
  RequestViewRedraw();
}

void SetImageCallback(Fl_Widget*, void*) {
  RunCommand(kLoadImageCommand);
  RequestViewRedraw();
}

void ResetCallback(Fl_Widget*, void*) { ResetBackground(); }
void CloseCallback(Fl_Widget*, void*) { CloseBackgroundColorDialog(); }

Fl_Color_Chooser* Chooser(int y, const float* rgb, Fl_Callback* callback) {
  auto* c = new Fl_Color_Chooser(10, y, 300, 200);
  c->box(FL_ENGRAVED_FRAME);
  c->rgb(rgb[0], rgb[1], rgb[2]);
  c->callback(callback);
  c->when(FL_WHEN_CHANGED);
  // The toolkit lays its mode choice out 2 pixels short of "byte" in bold
  // italic: they are taken from the gap left of it.
  for (int i = 0; i < c->children(); ++i)
    if (auto* mode = dynamic_cast<Fl_Choice*>(c->child(i)))
      mode->resize(mode->x() - 2, mode->y(), mode->w() + 2, mode->h());
  return c;
}

Fl_Button* Button(int x, const char* label, Fl_Callback* callback) {
  auto* b = new Fl_Button(x, 430, 150, 15, label);
  b->color(fl_rgb_color(205, 205, 205));
  b->labelsize(12);
  b->callback(callback);
  return b;
}

}  // namespace

const BackgroundDialogWidgets& BackgroundDialog() { return dialog; }

void ShowBackgroundColorDialog() {
  // When ActivateIfOpen returns true, no second dialog is built.
  if (Quorvel::ActivateIfOpen(dialog.window)) return;
  TopLevelBuild top_level;
  auto* w = new Fl_Double_Window(320, 455, "Select Background Gradient Colors");
  w->color(fl_rgb_color(240, 240, 240));
  dialog.top = Chooser(10, Settings.BackgroundTop, TopChangedCallback);
  dialog.bottom = Chooser(220, Settings.BackgroundBottom, BottomChangedCallback);
  dialog.set_image = Button(10, "Set An Image", SetImageCallback);
  // Checked once, at build time; a command registered later does not reactivate the button.
  if (!CommandExists(kLoadImageCommand)) dialog.set_image->deactivate();
  dialog.reset = Button(160, "Reset", ResetCallback);
  dialog.reset->tooltip("Reset to default color.");
  dialog.window = w;
  // dialog.window is set before ShowToolWindow, so the close callback finds the window to destroy.
  ShowToolWindow(w, CloseCallback);
}

void CloseBackgroundColorDialog() {
  DestroyToolWindow(dialog.window);
  // Clears every pointer, so the next show builds the dialog afresh.
  dialog = BackgroundDialogWidgets();
}

void ResetBackground() {
  // A default-constructed record supplies the default gradient.
  const SettingsRecord defaults;
  for (int i = 0; i < 3; ++i) {
    Settings.BackgroundTop[i] = defaults.BackgroundTop[i];
    Settings.BackgroundBottom[i] = defaults.BackgroundBottom[i];
  }
  SetWidgetsColor(Settings.BackgroundBottom);
  if (BackgroundTexture != 0) {
    // The texture is deleted only when the view's context can be made current; the handle is
    // zeroed either way.
    if (MakeViewCurrent()) DeleteTexture(BackgroundTexture);
    BackgroundTexture = 0;
  }
  RequestViewRedraw();
}
