#pragma once
// The view's tool windows (Lighting, Controls, background colours): built at
// the top level, shown non-modal beside the main window that holds the 3D
// view (10 pixels right of its left edge and 60 below its top), and deleted
// when closed, so that the next pick builds a fresh one.
class Fl_Double_Window;
class Fl_Widget;
class Fl_Window;

// Builds windows at the top level even while a group is being built.
class TopLevelBuild {
 public:
  TopLevelBuild();
  ~TopLevelBuild();

 private:
  void* saved_;
};

// Moves the window to the main window's position plus (10, 60).
void PlaceBesideMainWindow(Fl_Window* window);
// Ends the window's building, places it beside the main window, gives its
// close box (and Escape) the callback and shows it non-modal.
void ShowToolWindow(Fl_Double_Window* window, void (*close)(Fl_Widget*, void*));
// Hides the window and deletes it once the toolkit is done with it.
void DestroyToolWindow(Fl_Double_Window* window);

// Registers the commands of the Lighting dialog, the Controls window, the
// background dialog and the material menu under the menu table's names
// (ShowLightingDialog, ShowControlsWindow, ShowBackgroundColorDialog,
// ApplyMaterialPresetCallback, AddOptimizedShines).
void RegisterViewWindowCommands();
