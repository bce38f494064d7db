/*
 * Builds the one "OpenGL Shaders" window and answers its buttons. Eleven buttons are laid out from
 * a fixed table of effect indices: -1 loads the default shader, and any other index applies that
 * effect's shader file. Two half-width buttons call MakeTransparent with either blending choice,
 * and "Reset" disables shaders; each button then asks the view to redraw. The global ShadersWindow
 * holds the open window from ShowShadersWindow until CloseShadersWindow clears it. The window's
 * close box also calls CloseShadersWindow, so the pointer never outlives the window.
 */
#include "app/view/shaders_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Gl_Window.H>

#include <string>

#include "app/view/shader_sources.h"
#include "app/view/shaders.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "platform/folders.h"

// Null means the next ShowShadersWindow builds a fresh window.
ShadersWindowRecord* ShadersWindow = nullptr;

namespace {

// The window's buttons from the top: the effects by their table index, with
// "Default" (-1) in seventh place.
const int kButtonEffects[ShadersWindowRecord::kEffectButtonCount] = {0, 1, 2, 3, 4, 5, -1, 6, 7, 8, 9};

// An effect changes how the model is drawn: the view draws it again.
void EffectButtonCallback(Fl_Widget*, void* data) {
  // The effect index travels in the callback's user-data pointer through intptr_t, so -1 survives
  // the round trip and selects the default shader.
  const int effect = static_cast<int>(reinterpret_cast<intptr_t>(data));
  if (effect < 0)
    LoadDefaultShader();
  else
    ApplyShaderFile(effect);
  RequestViewRedraw();
}

// Every button is 20 high. Widths under 190 get label size 11, so the 95-wide transparency buttons
// shrink their label and the 190-wide effect buttons keep the default size.
Fl_Button* MakeButton(int x, int y, int w, const char* label, const char* tooltip,
                      Fl_Callback* callback, void* data = nullptr) {
  auto* b = new Fl_Button(x, y, w, 20, label);
  // The half-width buttons' label fits only a little smaller.
  if (w < 190) b->labelsize(11);
  // copy_tooltip keeps the toolkit's own copy, which is needed because the constructor's tooltip
  // string is a local that ends with construction.
  b->copy_tooltip(tooltip);
  b->callback(callback, data);
  return b;
}

}  // namespace

std::string ShaderButtonTooltip() {
  return "Apply shader to 3D object. You can even create your own shader. Parameters of shader "
         "will be needed to change from two files *.vert and *.frag which can be found here " +
         platform::UserDataFolder() + "Shaders/.";
}

ShadersWindowRecord::ShadersWindowRecord(int x, int y)
    : Fl_Double_Window(x, y, 230, 360, "OpenGL Shaders") {
  color(fl_rgb_color(240, 240, 240));
  auto* frame = new Fl_Box(FL_ENGRAVED_BOX, 10, 10, 210, 310, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  const std::string tooltip = ShaderButtonTooltip();
  for (int k = 0; k < kEffectButtonCount; ++k) {
    const int effect = kButtonEffects[k];
    const char* label = effect < 0 ? "Default" : ShaderEffectAt(effect).button_label;
    // Rows step by 22 pixels: k = 0 sits at y 20 and k = 10 at y 240, which leaves y 262 free for
    // the transparency row.
    effect_buttons[k] = MakeButton(20, 20 + 22 * k, 190, label, tooltip.c_str(),
                                   EffectButtonCallback,
                                   reinterpret_cast<void*>(static_cast<intptr_t>(effect)));
  }
  // Lambdas without captures convert to Fl_Callback*. false and true pick the two blend modes that
  // the tooltips name.
  transparent_button =
      MakeButton(20, 262, 95, "Make Transparent",
                 "Apply transparency to 3D object with GL_ONE_MINUS_SRC_ALPHA.",
                 [](Fl_Widget*, void*) { MakeTransparent(false); });
  additive_button = MakeButton(115, 262, 95, "Make Transparent",
                               "Apply transparency to 3D object with GL_ONE.",
                               [](Fl_Widget*, void*) { MakeTransparent(true); });
  reset_button = new Fl_Button(10, 330, 210, 20, "Reset");
  reset_button->color(fl_rgb_color(235, 235, 235));
  reset_button->labelsize(12);
  // A string literal lives for the whole program, so the plain tooltip call is enough here.
  reset_button->tooltip("Reset to default.");
  reset_button->callback([](Fl_Widget*, void*) {
    DisableShaders();
    RequestViewRedraw();
  });
  end();
  // Replaces the default close action so the global pointer is cleared along with the window.
  callback([](Fl_Widget*, void*) { CloseShadersWindow(); });
}

void ShowShadersWindow() {
  if (Quorvel::ActivateIfOpen(ShadersWindow)) return;
  int x = 10, y = 60;
  // The view sits in the main window; its top window places the module.
  if (ViewWindow && ViewWindow->top_window()) {
    x += ViewWindow->top_window()->x();
    y += ViewWindow->top_window()->y();
  }
  ShadersWindow = new ShadersWindowRecord(x, y);
  ShadersWindow->show();
}

void CloseShadersWindow() {
  if (!ShadersWindow) return;
  ShadersWindow->hide();
  // delete_widget defers the deletion to the event loop, so this may run from inside the window's
  // own callback.
  Fl::delete_widget(ShadersWindow);
  ShadersWindow = nullptr;
}
