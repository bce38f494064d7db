#include "meshio/ui/meshio_gui_hooks.h"

#include <FL/Fl.H>

#include <algorithm>
#include <iterator>

#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "meshio/state.h"

namespace {

// While a library reader works, the user's input is dropped: the program is
// busy with one file, and neither a second one nor an edit of the model may
// start meanwhile (files handed over by a second start wait in their queue).
// Drawing, the window manager's events and the close box go on, and so
// does a box that something else shows meanwhile (it holds the input itself).
int DropInput(int event, Fl_Window* window) {
  if (Fl::modal()) return Fl::handle_(event, window);
  switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_RELEASE:
    case FL_PASTE:
      return 1;
    default:
      return Fl::handle_(event, window);
  }
}

void Readable(int, void*) {}

void WaitForInput(int fd, double seconds) {
  Fl::add_fd(fd, FL_READ, Readable);
  const Fl_Event_Dispatch previous = Fl::event_dispatch();
  Fl::event_dispatch(DropInput);
  Fl::wait(seconds);
  Fl::event_dispatch(previous);
  Fl::remove_fd(fd, FL_READ);
}

}  // namespace

void InstallMeshioGuiHooks() {
  // The information overlay's "Objects: %d".
  ViewHooks().mesh_object_count = [] { return int(MeshObjectCount); };
  // The status text of the reading is drawn before the reading starts.
  MeshioGuiHooks.process_events = [] {
    RequestViewRedraw();
    Fl::check();
  };
  MeshioGuiHooks.wait_for_input = WaitForInput;
  MeshioGuiHooks.keep_view = [] {
    // The camera: distances, pan, rotations and the view-preset flags.
    const ViewStateRecord saved = ViewState;
    return std::function<void()>([saved] {
      ViewState.Zoom = saved.Zoom;
      ViewState.ProjectorZoom = saved.ProjectorZoom;
      ViewState.PanX = saved.PanX;
      ViewState.PanY = saved.PanY;
      ViewState.RotX = saved.RotX;
      ViewState.RotY = saved.RotY;
      ViewState.RotZ = saved.RotZ;
      std::copy(std::begin(saved.PresetFlags), std::end(saved.PresetFlags),
                std::begin(ViewState.PresetFlags));
    });
  };
}
