#pragma once
// Tools > Options: a non-modal dialog that edits the twelve numeric viewer
// settings (taken over only by Apply or Reset) and picks the window size the
// program opens with (stored at once). It never writes "settings.ini".
#include <FL/Fl_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

class OptionsDialog : public Fl_Double_Window {
 public:
  static constexpr int kSpinnerCount = 12;
  // Builds the dialog with every spinner loaded from Settings.
  OptionsDialog();
  // Spinners in the order of the dialog (left, right per row).
  Fl_Spinner* spinners[kSpinnerCount];
  Fl_Choice* startup_size;
  Fl_Button* reset_button;
  Fl_Button* apply_button;
  Fl_Button* ok_button;

  void LoadSpinnersFromSettings();
  void ApplySpinnersToSettings();
};

// The open dialog, null while none is open.
extern OptionsDialog* OptionsWindow;

// The main window, whose top-left corner places the dialog (10 right, 60
// down). The program sets it when it builds the main window.
void SetOptionsDialogOwner(Fl_Window* main_window);

// Menu callback (arguments ignored): builds and shows the dialog unless one is
// open already.
void ShowOptionsDialog(Fl_Widget* widget, void* data);
// Apply: the twelve spinner values become the settings.
void ApplyOptionsCallback(Fl_Widget* widget, void* data);
// Reset: the twelve settings return to their defaults, spinners reloaded.
void ResetOptionsCallback(Fl_Widget* widget, void* data);
// OK and the close box: hides the dialog without applying anything.
void CloseOptionsCallback(Fl_Widget* widget, void* data);
// An item of the start-up size choice (data: its index in StartupWindowSizes).
void StartupSizeItemCallback(Fl_Widget* widget, void* index);

// Registers "ShowOptionsDialog" (Tools > Options, Alt+P).
void RegisterOptionsDialogCommands();
