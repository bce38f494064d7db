#pragma once
// "Sinusoidal Fringe Pattern Generation": the non-modal dialog from which the
// user generates the fringe patterns, looks at the first one and its profile,
// and saves the set.
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

// The open dialog, null while none is open; its spinners.
extern Fl_Double_Window* FringePatternDialog;
extern Fl_Spinner* FringePitchSpinner;
extern Fl_Spinner* FringeWidthSpinner;
extern Fl_Spinner* FringeHeightSpinner;
extern Fl_Spinner* FringeAverageSpinner;
extern Fl_Spinner* FringeModulationSpinner;

// The menu item and "Gen Patterns": builds and shows the dialog unless it is
// open.
void ShowFringePatternDialog();

void FringeTypeChoiceCallback(Fl_Widget* widget, void* data);
void GenerateFringePatternsCallback(Fl_Widget* widget, void* data);
void ShowFringePatternCallback(Fl_Widget* widget, void* data);
void ShowFringePlotCallback(Fl_Widget* widget, void* data);
void CloseFringePatternDialogCallback(Fl_Widget* widget, void* data);
// A wake-up handler: redraws the widget it is given (null is ignored).
void RedrawWidgetCallback(void* data);

// Registers "ShowFringePatternDialog".
void RegisterFringePatternDialogCommands();
