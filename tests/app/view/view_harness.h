#pragma once
// A small stand-in for the main window in GUI tests of the 3D view: one GLUT
// view of a fixed size created through the toolkit's emulation, the view's
// hooks and callbacks installed, frames read back from the back buffer before
// the swap, and real input through xdotool.
#include <string>
#include <vector>

#include "support/model_fixtures.h"

namespace view_harness {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// Creates the view once per process (later calls do nothing).
void OpenView();

struct Frame {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // GL rows, bottom first
  // The pixel at window (x, y), y counted from the top.
  const unsigned char* At(int x, int y) const { return &rgb[3 * ((height - 1 - y) * width + x)]; }
  bool Lit(int x, int y, int threshold = 12) const;
  int CountLit(int threshold = 12) const;
  // Mean window position of the lit pixels.
  double CentroidX(int threshold = 12) const;
  double CentroidY(int threshold = 12) const;
  // Columns spanned by lit pixels (last - first + 1).
  int LitWidth(int threshold = 12) const;
};

// Draws one frame and returns what was drawn.
Frame RenderFrame();
// Lets the toolkit handle pending events for a while.
void PumpEvents(double seconds);
// Runs xdotool once per "|"-separated step; "%W" is replaced by the view's
// window id. Each step's events are handled before the next step.
bool Xdotool(const std::string& arguments);

// A fixture as the current model, loaded and uploaded, with a neutral scene:
// black background, no axes, no information overlay, default camera and
// toggles, flat shading.
void ShowModel(const testing_support::MeshData& mesh);

}  // namespace view_harness
