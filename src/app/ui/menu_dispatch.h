#pragma once
// The menu bar's default callback: items without a command of their own are
// dispatched by their label.
#include <string>

class Fl_Widget;

// The default callback of MenuBar.
void MenuBarCallback(Fl_Widget* menu_bar, void* data);

// Performs the action of a label (the first exact match); ticked is the item's
// check value after the pick. An unknown label does nothing.
void DispatchMenuLabel(const std::string& label, bool ticked);

// 1 when the typed text is a non-negative number made of digits and points
// (the empty text included); 0 with an "Error" box for any other character,
// and 0 silently for no text (a cancelled prompt).
int IsPositiveNumber(const char* text);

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
