#pragma once
// "Real-time Virtual 3D Scanner": the dialog with its set-up sliders and
// scanning controls, and the OpenGL window inside it in which a simulated
// projector lights the reference plane and the imported model with the
// fringe patterns and a simulated camera renders them. Every frame of that
// window runs a step of the capture cycle; the idle pass turns the phases
// into the live scan.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Gl_Window.H>
#include <FL/Fl_Multiline_Output.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>

#include "app/ui/slider_input.h"
#include "scanning/virtual_scanner.h"

// The GL window: its draw is DrawVirtualScanner.
class VirtualScannerGlWindow : public Fl_Gl_Window {
 public:
  VirtualScannerGlWindow(int x, int y, int w, int h);
  void draw() override;
};

class VirtualScannerDialog : public Fl_Double_Window {
 public:
  VirtualScannerDialog();

  // Camera x, y, z, projector x, y, z, object x, y, z, light intensity.
  FL_SliderInputFloat* sliders[10];
  Fl_Choice* steps;
  Fl_Spinner* residue;
  Fl_Spinner* range;
  Fl_Spinner* pitch;         // "P: "
  Fl_Spinner* distance;      // "L: "
  Fl_Spinner* baseline;      // "D: "
  Fl_Spinner* focal;         // "f: "
  Fl_Spinner* plane_width;   // "W: "
  Fl_Spinner* plane_height;  // "H: "
  Fl_Spinner* x_factor;
  Fl_Spinner* y_factor;
  Fl_Spinner* z_factor;
  Fl_Choice* setup;
  Fl_Choice* unwrapping;
  Fl_Choice* phase_display;
  Fl_Choice* view;
  Fl_Spinner* delay;
  Fl_Button* scale;
  Fl_Button* save;
  Fl_Value_Slider* render;
  Fl_Multiline_Output* original;
  Fl_Multiline_Output* scanned;
  Fl_Button* triangulation_on;
  Fl_Button* scanning_off;
  Fl_Check_Button* start_stop;
  Fl_Check_Button* remove_ref;  // "On-Off RP"
  Fl_Check_Button* barycenter;
  Fl_Check_Button* flat_smooth;
  Fl_Check_Button* mesh_filter;
  Fl_Choice* export_choice;
  // Made by the start ("Step-2").
  Fl_Box* frame = nullptr;
  VirtualScannerGlWindow* gl = nullptr;
};

// The open dialog, null while none is open.
extern VirtualScannerDialog* VirtualScannerWindow;
// The four pattern textures of the GL window (0 = none).
extern unsigned PatternTextures[4];

// The menu item: builds and shows the dialog unless one is open.
void ShowVirtualScannerDialog();
// " Step-2: Create Scanning Window".
void StartVirtualScanner();
// Replaces the GL window by one of the image size and runs its set-up.
void CreateVirtualScannerWindow();
void InitVirtualScannerGl();
void VirtualScannerReshape(int w, int h);
// One frame of the GL window (its context current).
void DrawVirtualScanner();
// The plane at z = 0, half height h, half width h times the aspect.
void DrawReferencePlane(float h, float r, float g, float b);
void DrawVirtualModelArrays(bool smooth);
// " Step-3: Import 3D Model and Select Start/Stop Scanning".
void ImportVirtualScanModel();
void ShowScalingDialog();
void RotateVirtualModelCallback(Fl_Widget* widget, void* data);
void CloseVirtualScannerCallback(Fl_Widget* widget, void* data);

void VirtualStartStopCallback(Fl_Widget* widget, void* data);
void VirtualSaveCallback();
void SaveVirtualPhasesCallback();
void VirtualViewChoiceCallback(Fl_Widget* widget, void* data);
void VirtualModelChoiceCallback(Fl_Widget* widget, void* data);
void VirtualTriangulationOnCallback();

// The dialog's values as the point update reads them (defaults without it).
VirtualScanValues ReadVirtualScanValues();
// The idle step: the point update while VirtualScanActive, and the next
// frame of the GL window. True while a scan runs in the window: its capture
// cycle runs by the frame, so the scan keeps the view moving; a window left
// open without a scan rests between events.
bool VirtualScannerIdle();

// Registers "ShowVirtualScannerDialog" and the dialog's other commands, its
// close as a New Project step and the idle step.
void RegisterVirtualScannerCommands();
