#pragma once
// Rendering > Shaders > "Module": the non-modal "OpenGL Shaders" window with
// one button per effect, "Default", the two "Make Transparent" buttons and
// "Reset". One at a time; closing it hides it and forgets it.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include <string>

class ShadersWindowRecord : public Fl_Double_Window {
 public:
  ShadersWindowRecord(int x, int y);
  // "Transparent" ... "Shiny" in the window's order (the seventh is "Default").
  static constexpr int kEffectButtonCount = 11;
  Fl_Button* effect_buttons[kEffectButtonCount];
  Fl_Button* transparent_button;  // "Make Transparent", one minus source alpha
  Fl_Button* additive_button;     // "Make Transparent", additive
  Fl_Button* reset_button;
};

// The open window, null while none is open.
extern ShadersWindowRecord* ShadersWindow;

// Builds and shows the window at the main window's corner plus (10, 60),
// unless it is open already.
void ShowShadersWindow();
// The close box: hides the window and forgets it.
void CloseShadersWindow();

// The effect buttons' tooltip, naming the folder the effect files are read from.
std::string ShaderButtonTooltip();
