#pragma once
// The program's start: colour theme, single-instance hand-over, the GUI
// implementations of the seams, the main window and its event loop.

// Everything main does after the subsystems registered their commands.
// Returns the exit code (0 after handing the file to a running instance).
int SorvaneMain(int argc, char** argv);

// The dialogs are laid out for Arial's widths. Where Liberation Sans (of the
// same metrics) is installed, the toolkit's four sans faces (Helvetica and
// its bold, italic and bold italic) are drawn in it; elsewhere they stay the
// toolkit's default, the desktop's sans.
void UseArialMetricFonts();

// The GUI implementations of the dialog, progress and model seams.
void InstallShellSeams();
// The FLTK side of the model hooks: title, menu checks, toggles, redraw.
void InstallFltkModelHooks();

// Registers the menu commands the shell and the model store provide
// (New Project, Exit, barycentre, colour reset, backup and revert, themes).
void RegisterShellCommands();
