/*
 * Builds the Triangle Winding Correction window on demand: a sunken frame holding one button per
 * entry of kButtons. Each button's callback data points at its own table entry, so the single
 * RunFix function runs that entry's fix. TriangleWindingWindow holds the only instance. Showing
 * refuses while scanning and brings an open window forward instead of building a second one.
 * Closing hides the window, schedules its deletion and clears the pointer.
 */
#include "processing/ui/triangle_winding_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "processing/triangle_winding.h"

Fl_Double_Window* TriangleWindingWindow = nullptr;

namespace {

// One table row: the button's y position, its label, the fix it runs and its tooltip text.
struct WindingButton {
  int y;
  const char* label;
  void (*fix)();
  const char* tooltip;
};

constexpr const char* kFlipHint =
    "\nFinal mesh triangles may wind in a clock wise direction, you can flip the whole mesh into "
    "ccw direction using Menu->Rendering->Normals->Flip Mesh With Normals.";

// The tooltips in kButtons are c_str() pointers into these strings. That works because all three
// objects share this file and are initialised in the order they are defined, so the strings exist
// before the table and outlive it.
const std::string kEdges1Tip =
    std::string("This algorithm will correct the winding orientation of triangle's edges. Type of "
                "mesh does not matter for this algorithm, mesh could be manifold, non-manifold, "
                "2D or 3D.") +
    kFlipHint;
const std::string kEdges2Tip =
    std::string("This algorithm is less efficient than the above algorithm. But if the above "
                "algorithm named 'Fix Triangle Edges Winding in 3D - 1' does not correct the "
                "winding of edges, try this one. More than one iterations can be performed if "
                "needed. Type of mesh does not matter for this algorithm, mesh could be manifold, "
                "non-manifold, 2D or 3D.") +
    kFlipHint;

// Button rows sit at y 30, 55, 80 and 105, spaced 25 pixels apart inside the frame.
const WindingButton kButtons[] = {
    {30, "Fix Triangle Winding to View Point", FixWindingToViewPointCallback,
     "All normals will be flipped to the Z-direction (0, 0, 1) and triangles will be winded into "
     "ccw direction. This algorithm will be helpful to fix 2D triangulation."},
    {55, "Fix Triangle Edges Winding in 3D - 1", FixEdgesWinding3DCallback, kEdges1Tip.c_str()},
    {80, "Fix Triangle Edges Winding in 3D - 2", FixEdgesWinding3DCallback, kEdges2Tip.c_str()},
    {105, "Fix Triangle Winding based on Normal", FixWindingByNormalsCallback,
     "This algorithm will check the direction of vertex and face normals, if they are opposite "
     "to each other then one triangle will be flipped. This algorithm will be very helpful to "
     "fix whole filled triangles. If there is one bad triangle between the one umbrella of "
     "triangles, this algorithm will fix that triangle in a fast way."},
};

// data is the table entry attached in ShowTriangleWindingDialog. Flushing right after the fix
// draws any pending redraws before control goes back to the event loop.
void RunFix(Fl_Widget*, void* data) {
  static_cast<const WindingButton*>(data)->fix();
  Fl::flush();
}

}  // namespace

void ShowTriangleWindingDialog(Fl_Widget*, void*) {
  // No window is built while a scan is running; the user only gets the stop-scanning message.
  if (ScanningActive) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kStopScanningFirstText);
    return;
  }
  // An already open window is activated and kept, so there is never more than one instance.
  if (Quorvel::ActivateIfOpen(TriangleWindingWindow)) return;
  // Not a child of whatever group is being built.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  // 210 by 205 pixels, which leaves a 5-pixel margin around the 200 by 195 frame.
  auto* w = new Fl_Double_Window(210, 205, "Triangle Winding Correction");
  w->color(fl_rgb_color(240, 240, 240));
  // 200 wide, not 220: the frame ends inside the 210-wide window, 5 pixels
  // from its right edge as from its left.
  auto* frame = new Fl_Box(FL_THIN_DOWN_BOX, 5, 5, 200, 195, nullptr);
  frame->color(fl_rgb_color(235, 235, 235));
  for (const WindingButton& spec : kButtons) {
    // 190 pixels wide starting at x 10, so each button sits 5 pixels inside the frame on both
    // sides.
    auto* b = new Fl_Button(10, spec.y, 190, 20, spec.label);
    b->labelsize(10);
    b->down_box(FL_DOWN_BOX);
    b->tooltip(spec.tooltip);
    // The callback slot takes a non-const pointer, but RunFix only reads the entry through a const
    // pointer.
    b->callback(RunFix, const_cast<WindingButton*>(&spec));
  }
  // Closes the window's group so that later widgets are not added to it.
  w->end();
  // Restores the group that was being built before this window, so that builder carries on where
  // it left off.
  Fl_Group::current(building);
  // The window's own close goes through CloseTriangleWindingDialogCallback, so the window is
  // deleted and the pointer cleared instead of the window simply being hidden.
  w->callback(CloseTriangleWindingDialogCallback);
  // Placed 10 pixels right of and 60 pixels below the main window's corner when a main window
  // exists; otherwise the toolkit picks the position.
  if (MainWindow) w->position(MainWindow->x() + 10, MainWindow->y() + 60);
  w->set_non_modal();
  TriangleWindingWindow = w;
  w->show();
}

void CloseTriangleWindingDialogCallback(Fl_Widget*, void*) {
  // A second close, or a close with no window, does nothing.
  if (!TriangleWindingWindow) return;
  TriangleWindingWindow->hide();
  // The next pick builds a new one. The close may come from inside the
  // window's own event handling: deleted later.
  Fl::delete_widget(TriangleWindingWindow);
  TriangleWindingWindow = nullptr;
}

void RegisterTriangleWindingDialog() {
  RegisterCommand("ShowTriangleWindingDialog", [] { ShowTriangleWindingDialog(); });
}
