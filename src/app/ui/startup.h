#pragma once
// The program's start: colour theme, single-instance hand-over, the GUI
// implementations of the seams, the main window and its event loop.

// Everything main does after the subsystems registered their commands.
// Returns the exit code (0 after handing the file to a running instance).
int SorvaneMain(int argc, char** argv);

// The GUI implementations of the dialog, progress and model seams.
void InstallShellSeams();
// The FLTK side of the model hooks: title, menu checks, toggles, redraw.
void InstallFltkModelHooks();

// Registers the menu commands the shell and the model store provide
// (New Project, Exit, barycentre, colour reset, backup and revert, themes).
void RegisterShellCommands();
