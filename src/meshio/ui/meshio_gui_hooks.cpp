#include "meshio/ui/meshio_gui_hooks.h"

#include <FL/Fl.H>

#include <algorithm>
#include <iterator>

#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "meshio/state.h"

void InstallMeshioGuiHooks() {
  // The information overlay's "Objects: %d".
  ViewHooks().mesh_object_count = [] { return int(MeshObjectCount); };
  // The status text of the reading is drawn before the reading starts.
  MeshioGuiHooks.process_events = [] {
    RequestViewRedraw();
    Fl::check();
  };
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
