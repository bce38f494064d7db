#pragma once
// The "Graphs Module": six cross-section profiles of the model, each shown
// as a line chart in a window of its own and saved as a text file.
#include "cnc/profile_graphs.h"

class Fl_Double_Window;
class Fl_Widget;

void ShowGraphsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseGraphsDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
// A chart window of one profile with n samples at the row's offset.
Fl_Double_Window* ShowProfileGraph(ProfileKind kind, int n, float offset);
// The open "Graphs Module" window (null when closed).
Fl_Double_Window* GraphsDialogWindow();

// The menu command "ShowGraphsDialog".
void RegisterGraphsDialog();
