#pragma once
// The "View Cross-sections" dialog and the section planes in the 3D view:
// up to three clip planes applied around the drawn mesh and their
// translucent rectangles near the end of the frame.
class Fl_Double_Window;
class Fl_Widget;

void ShowCrossSectionsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseCrossSectionsDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
Fl_Double_Window* CrossSectionsDialogWindow();
// The dialog's child of that label and kind (slider, dial, check button or
// button; null when closed or absent). The dials share their labels with
// the check buttons.
Fl_Widget* FindCrossSectionsWidget(const char* label, bool dial = false);

// Display steps: before the mesh, after it, and near the end of the frame.
void ApplySectionClipPlanes();
void DisableSectionClipPlanes();
void DrawSectionPlanes();

// The menu command "ShowCrossSectionsDialog" and the display steps.
void RegisterCrossSectionsDialog();
