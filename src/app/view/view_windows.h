#pragma once
// Where the view's tool windows appear: beside the main window that holds the
// 3D view, 10 pixels right of its left edge and 60 below its top.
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

// Registers the commands of the Lighting dialog, the Controls window, the
// background dialog and the material menu under the menu table's names
// (ShowLightingDialog, ShowControlsWindow, ShowBackgroundColorDialog,
// ApplyMaterialPresetCallback, AddOptimizedShines).
void RegisterViewWindowCommands();
