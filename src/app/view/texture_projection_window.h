#pragma once
// The "Translate Projector/Light Source" window of Apply Texture Projection:
// one vertical slider "Near/Far" (-1000 to 1000) that moves the projector
// along its axis (ViewState.ProjectorZoom). Every pick opens another window.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Value_Slider.H>

class TextureProjectionWindow : public Fl_Double_Window {
 public:
  TextureProjectionWindow();
  Fl_Value_Slider* slider;
};

// Builds and shows a new window; returns it (the toolkit owns it, and closing
// it deletes it).
TextureProjectionWindow* ShowTextureProjectionWindow();
