#pragma once
// The fifteen display toggles of the bottom strip, addressed by index.

struct BottomToggle {
  int index;
  const char* label;
  int x;
  int width;
  bool initial;
  const char* tooltip;
  // The registered command a click runs (null: the toggle only keeps its value).
  const char* command;
};

// In creation order (Points, Dots, Wireframe, ...), not index order.
const BottomToggle* BottomToggles(int* count);

// Creates the toggles in the current group and fills ToolbarButtons.
void CreateBottomToggles();
// The callback of the toggles that have a command.
class Fl_Widget;
void ToolbarToggleCallback(Fl_Widget* widget, void* toggle);
