/*
 * Defines the row of check buttons along the bottom of the main window and what a click on one
 * does. Each kToggles entry gives a slot index, label, x position, width, initial state, tooltip
 * and an optional command name. CreateBottomToggles builds one button per entry at y 750 and
 * stores it in ToolbarButtons by slot. A click first reports the slot and new state to the view's
 * toggle_changed hook, when one is installed. Then, for entries with a command, it runs that
 * command by name through the shell.
 */
#include "app/ui/bottom_toggles.h"

#include <FL/Fl_Check_Button.H>

#include "model/command_registry.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"

namespace {

// Slots 0 to 14 each appear once, so every ToolbarButtons slot gets exactly one button. The
// entries run right to left across the bar.
const BottomToggle kToggles[] = {
    {2, "Points", 900, 50, false, "ON/OFF points rendering.", nullptr},
    {14, "Dots", 850, 45, false, "Show/Hide vertex as dots.", nullptr},
    {6, "Wireframe", 775, 70, false, "ON/OFF wire-frame mode.", nullptr},
    {8, "HLines", 720, 50, true, "Show/Hide hidden triangles.", nullptr},
    {7, "Mesh", 670, 45, false, "Show/Hide mesh triangles.", nullptr},
    {11, "Edges", 615, 50, false,
     "Show/Hide border edges of the mesh. User should recompute Border Edges whenever the model "
     "is changed or updated from Menu=>Rendering=>Render=>Recompute Border Edges",
     nullptr},
    {0, "VNorm", 560, 50, false, "Show/Hide vertex normals.", "VertexNormalToggleCallback"},
    {1, "FNorm", 505, 50, false, "Show/Hide face normals.", "FaceNormalToggleCallback"},
    {12, "BBdim", 450, 50, false, "Show/Hide bounding box dimensions. BBox button should be checked.",
     nullptr},
    {5, "BBox", 395, 50, false, "Show/Hide bounding box.", nullptr},
    {3, "3DAxis", 330, 60, true,
     "Show/Hide bottom left corner 3D axes. In order to disable the Origin(0,0,0) 3D Axes, go to "
     "Menu->Tools->Options and specify zero(0) to 'Origin axes size'.",
     nullptr},
    {4, "Shading", 265, 60, false,
     "Toggle to Flat (CPU) or Smooth (GPU/VBO) Shading. VBO will greatly improve the rendering "
     "speed, it is recommended that if you have a latest graphics card which supports VBO, always "
     "turn this check button ON during 3D scanning, rendering of a large number of meshes, point "
     "clouds rendering, 2D image rendering, and all other operations that involve triangular or "
     "dense point clouds rendering.",
     nullptr},
    {13, "Animate", 200, 60, false,
     "Press to start the scene animation. Rotation speed can be adjusted from the "
     "Menu->Tools->Options.",
     "AnimateToggleCallback"},
    {10, "Grids", 150, 45, false, "Show/Hide grids.", nullptr},
    {9, "Info", 105, 40, true, "Show/Hide the cube that animating in the lower left corner.",
     nullptr},
};

}  // namespace

// count receives the number of entries, 15.
const BottomToggle* BottomToggles(int* count) {
  *count = static_cast<int>(sizeof kToggles / sizeof kToggles[0]);
  return kToggles;
}

void ToolbarToggleCallback(Fl_Widget* widget, void* data) {
  const BottomToggle* toggle = static_cast<const BottomToggle*>(data);
  if (!toggle) return;
  const bool on = static_cast<Fl_Check_Button*>(widget)->value() != 0;
  if (View().toggle_changed) View().toggle_changed(toggle->index, on);
  // The lambda keeps a pointer into kToggles, which lives for the whole run. RunCommand does
  // nothing when the name is not registered.
  if (toggle->command) RunShellCommand([toggle] { RunCommand(toggle->command); });
}

void CreateBottomToggles() {
  for (const BottomToggle& t : kToggles) {
    // FLTK adds the new button to the current group, which owns it from then on.
    auto* button = new Fl_Check_Button(t.x, 750, t.width, 16, t.label);
    button->labelsize(11);
    button->labelcolor(FL_WHITE);
    button->color(39);
    button->value(t.initial ? 1 : 0);
    button->tooltip(t.tooltip);
    // The callback data is untyped, so the const is cast away here. ToolbarToggleCallback casts it
    // back to const and only reads the entry.
    button->callback(ToolbarToggleCallback, const_cast<BottomToggle*>(&t));
    button->type(FL_TOGGLE_BUTTON);
    ToolbarButtons[t.index] = button;
  }
}
