#pragma once
// The "CNC Cutting Simulation Module" dialog: the simulator's control panel.
// Its check buttons, radio buttons and most buttons share CncDialogCallback,
// which branches on the label of the widget that fired.
class Fl_Double_Window;
class Fl_Spinner;
class Fl_Widget;

// The open dialog (null when closed) and its spinners, which the simulation
// pass and the set-up after a new model write the positions into.
struct CncDialogWidgets {
  Fl_Double_Window* Window = nullptr;
  Fl_Spinner *C1Radius = nullptr, *C1CutDepth = nullptr, *CL1X = nullptr, *CL1Y = nullptr,
             *CL1Z = nullptr;
  Fl_Spinner *C2Radius = nullptr, *C2CutDepth = nullptr, *CL2X = nullptr, *CL2Y = nullptr,
             *CL2Z = nullptr;
  Fl_Spinner *CAngle = nullptr, *COffset = nullptr, *Feedrate = nullptr, *SpindleSpeed = nullptr,
             *ModelLength = nullptr, *ModelDia = nullptr;
};
extern CncDialogWidgets CncDialog;

void ShowCncSimulationDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CncDialogCallback(Fl_Widget* widget, void* data = nullptr);
void CloseCncDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// The dialog's child of that label (null when closed or absent).
Fl_Widget* FindCncDialogWidget(const char* label);

// The menu command "ShowCncSimulationDialog", the spinner hooks of the
// simulator, and the re-tick of the check buttons after a system reset.
void RegisterCncDialog();
