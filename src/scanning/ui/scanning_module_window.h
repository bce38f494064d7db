#pragma once
// The "Structured Light 3D Scanning Module": the one window from which the
// user runs the scanner. Its set-up values live in its widgets (the
// per-frame update reads them); its controls run the scanning commands.
// Controls whose command another part of the program provides run it by name
// from the command registry and stay inactive while it does not exist.
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Input.H>
#include <FL/Fl_Value_Slider.H>

#include <vector>

#include "app/ui/slider_input.h"
#include "model/types.h"

class ScanningModuleWindow : public Fl_Double_Window {
 public:
  // Builds every widget with its initial value (not shown, not placed).
  ScanningModuleWindow();
  // The real-time group's controls that start inactive ("Enable RTS" aside).
  std::vector<Fl_Widget*> RealTimeControls() const;

  // "Offline - Without Ref. Images".
  Fl_Value_Input* gn;
  Fl_Spinner* residue;
  Fl_Spinner* range;
  Fl_Button* step_buttons[4];         // "3-Step", "4-Step", "5-Step", "7-Step"
  Fl_Round_Button* unwrap_radios[4];  // "Quality-G", "Flood-Fill", "MultiLevel", "Linear"
  Fl_Choice* phase_display;
  Fl_Spinner* width;
  Fl_Spinner* height;
  Fl_Button* start_rendering;
  FL_SliderInputFloat* skew;
  FL_SliderInputFloat* scale;
  Fl_Spinner* x_rotation;
  Fl_Spinner* y_rotation;
  Fl_Spinner* z_rotation;

  // "Offline - With Ref. Images".
  Fl_Choice* reference_steps;
  Fl_Choice* unwrapping;
  Fl_Spinner* reference_residue;
  Fl_Spinner* reference_range;
  Fl_Spinner* pitch;         // "P: "
  Fl_Spinner* distance;      // "L: "
  Fl_Spinner* baseline;      // "D: "
  Fl_Spinner* offset;        // "Do: "
  Fl_Spinner* focal;         // "f: "
  Fl_Spinner* plane_width;   // "W: "
  Fl_Spinner* plane_height;  // "H: "
  Fl_Spinner* x_factor;      // "X: "
  Fl_Spinner* y_factor;      // "Y: "
  Fl_Spinner* z_factor;      // "Z: "
  Fl_Choice* conversion_model;
  Fl_Button* start_rendering_reference;
  Fl_Choice* reference_phase_display;

  // Bottom row.
  Fl_Value_Slider* render;
  Fl_Check_Button* stop_start;
  Fl_Check_Button* barycenter;
  Fl_Check_Button* remove_ref;
  Fl_Check_Button* mesh_filter;
  Fl_Button* triangulation_on;
  Fl_Button* scanning_off;
  Fl_Multiline_Output* scanned;
  Fl_Choice* export_choice;

  // "Real-time Scanning".
  Fl_Light_Button* enable_rts;
  Fl_Light_Button* without_ref;
  Fl_Light_Button* with_ref;
  Fl_Choice* rts_steps;
  Fl_Button* gen_patterns;
  Fl_Light_Button* live_scan;
  Fl_Light_Button* multi_patches;
  Fl_Light_Button* align_patches;
  Fl_Light_Button* optimized_align;
  Fl_Spinner* patch_radius;
  Fl_Spinner* patch_iterations;
  Fl_Button* run_scan;
  Fl_Button* remove_last_patch;
};

// The open window, null while none is open.
extern ScanningModuleWindow* ScanModuleWindow;

// The menu item "Real-Time 3D Scanning Module": builds the window (unless one
// is open) beside the main window with the scan's size text, and shows it.
void ShowScanningModuleDialog();
// The window's close box, and New Project: the window goes, then the scan is
// handed over and the scanner's maps are released (CloseScanModule).
void CloseScanModuleCallback(Fl_Widget* widget, void* data);
// The real-time group back to its initial look: "Enable RTS" off, the rest
// inactive.
void ResetRtsControls();
// The widgets of this window and of the virtual scanner that show scanner
// state show the state in force: the unwrapping method (choices and radios),
// the conversion model, "Mesh Filter", and "Stop/Start" unticked while the
// scan updates. A choice still on its title keeps it while the default is
// in force.
void ShowScannerState();

// Writes the size text of `size` (components beyond 1e8 zeroed in place) into
// the output.
void UpdateScanSizeLabel(Vec3f& size, Fl_Multiline_Output* output);

// Control callbacks; each reads only its widget.
void ResidueValueCallback(Fl_Widget* widget, void* data);
void UnwrapRadioCallback(Fl_Widget* widget, void* data);
void UnwrapChoiceCallback(Fl_Widget* widget, void* data);
void ConversionModelChoiceCallback(Fl_Widget* widget, void* data);
void StopStartRenderingCallback(Fl_Widget* widget, void* data);
void MeshFilterCallback(Fl_Widget* widget, void* data);
void LiveScanCallback(Fl_Widget* widget, void* data);
// Runs the registry command named by `data` (a const char*).
void RunCommandCallback(Fl_Widget* widget, void* data);

// What a choice item runs: the command it names, with the item's number.
struct ScanChoiceItem {
  const char* command;  // registry command, or null: the choice's own callback decides
  long value;
};

// Registers the window's commands ("ShowScanningModuleDialog",
// "ResetRtsControls", "TakeOverRunningScan" and the commands its buttons and
// Export items run), its close as a New Project step, the scanner's idle step
// and live points in the 3D view, and the hooks through which the per-frame
// update reads the set-up.
void RegisterScanningModuleCommands();
