/*
 * Helpers for the view's tool windows: building them outside any open FLTK group, placing them
 * beside the main window, showing them non-modal and deleting them. The file also registers the
 * lighting, controls, background and material commands.
 */
#include "app/view/view_windows.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include "model/command_registry.h"
#include "app/view/background_dialog.h"
#include "app/view/controls_window.h"
#include "app/view/gl_view.h"
#include "app/view/lighting_dialog.h"
#include "app/view/material.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"

// While this object lives, new widgets are not added to the group that was open, so a window built
// now is top-level; the destructor reopens that group.
TopLevelBuild::TopLevelBuild() : saved_(Fl_Group::current()) { Fl_Group::current(nullptr); }

TopLevelBuild::~TopLevelBuild() { Fl_Group::current(static_cast<Fl_Group*>(saved_)); }

void PlaceBesideMainWindow(Fl_Window* window) {
  // The view is a child of the main window; its top window is the main window.
  Fl_Window* anchor = ViewWindow ? ViewWindow->top_window() : Fl::first_window();
  if (anchor && anchor != window) window->position(anchor->x() + 10, anchor->y() + 60);
}

void ShowToolWindow(Fl_Double_Window* window, void (*close)(Fl_Widget*, void*)) {
  window->end();
  PlaceBesideMainWindow(window);
  window->callback(close);
  window->set_non_modal();
  window->show();
}

void DestroyToolWindow(Fl_Double_Window* window) {
  if (!window) return;
  window->hide();
  // Fl::delete_widget defers the deletion to the event loop, so a window may be destroyed from its
  // own callback.
  Fl::delete_widget(window);
}

void RegisterViewWindowCommands() {
  RegisterCommand("ShowLightingDialog", [] { ShowLightingDialog(); });
  RegisterCommand("ShowControlsWindow", [] { ShowControlsWindow(); });
  RegisterCommand("ShowBackgroundColorDialog", [] { ShowBackgroundColorDialog(); });
  RegisterValueCommand("ApplyMaterialPresetCallback", [](int number) {
    // A preset number that ApplyMaterialPreset rejects leaves the dialog and the view untouched.
    if (!ApplyMaterialPreset(number)) return;
    RefreshLightingDialog();
    RequestViewRedraw();
  });
  RegisterCommand("AddOptimizedShines", [] {
    if (!MakeViewCurrent()) return;
    AddOptimizedShines();
    RequestViewRedraw();
  });
}
