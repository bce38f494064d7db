#pragma once
// The menu bar's default callback: items without a command of their own are
// dispatched by their label.
#include <string>

#include "platform/text_helpers.h"  // IsPositiveNumber, which the prompts here use

class Fl_Widget;

// The default callback of MenuBar.
void MenuBarCallback(Fl_Widget* menu_bar, void* data);

// Performs the action of a label (the first exact match); ticked is the item's
// check value after the pick. An unknown label does nothing.
void DispatchMenuLabel(const std::string& label, bool ticked);

// The sizes of View > Set Current Window Size: label, width, height and the
// index stored as the start-up size.
struct WindowSizeChoice {
  const char* label;
  int width;
  int height;
  int index;
};
const WindowSizeChoice* WindowSizeChoices(int* count);

// Recompute Vertex Normals with Feature Angle: asks for the angle and runs
// the feature-angle weighting.
void RecomputeVertexNormalsWithFeatureAngle();
