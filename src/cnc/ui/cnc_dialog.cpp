/*
 * Builds the CNC dialog and turns its widget events into changes of CncParameters, CncState, the
 * view and the G-code buffer. ShowCncSimulationDialog creates the window and stores its spinners
 * in CncDialog; most buttons call CncDialogCallback. That callback refuses everything without a
 * triangular model, then applies view and cutter choices, copies every spinner into CncParameters,
 * and runs the action matching the label. Closing only hides the window, so the spinners outlive
 * it and the position hooks from RegisterCncDialog can keep writing into them; the hidden window
 * is deleted at the next opening.
 */
#include "cnc/ui/cnc_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Round_Button.H>
#include <FL/Fl_Spinner.H>

#include <cstring>
#include <string>

#include "app/view/camera.h"
#include "app/view/view_hooks.h"
#include "app/view/view_input.h"
#include "app/view/view_state.h"
#include "cnc/motion.h"
#include "cnc/offset_surface.h"
#include "cnc/state.h"
#include "cnc/tool_path.h"
#include "cnc/ui/cutting_tools.h"
#include "cnc/ui/graphs_dialog.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "processing/ui/tool_dialog.h"

// The single live set of widget pointers. Window is null while the dialog is closed, but the
// spinner pointers keep naming the hidden window's spinners until the next opening replaces them.
CncDialogWidgets CncDialog;

namespace {

// ChooseView maps the first six labels by index to presets 1 to 6; the seventh, "Default", takes
// its fallback. kViewTips holds one tip per label in the same order.
const char* const kViewLabels[] = {"Top", "Bottom", "Front", "Back", "Right", "Left", "Default"};
const char* const kViewTips[] = {"Top View",   "Bottom View", "Front View",  "Back View",
                                 "Right View", "Left View",   "Default View"};

// Every numeric field is built here: a 75 by 24 float spinner, labelled above, taking -1,000,000
// to 1,000,000 in steps of 0.001. Like any FLTK widget, it joins whatever group is current when it
// is created.
Fl_Spinner* MakeSpinner(int x, int y, const char* label, double value, const char* tip) {
  auto* s = new Fl_Spinner(x, y, 75, 24, label);
  s->align(FL_ALIGN_TOP);
  s->labelsize(11);
  s->textsize(11);
  s->type(FL_FLOAT_INPUT);
  s->format("%.*f");
  s->range(-1000000, 1000000);
  s->step(0.001);
  s->value(value);
  s->tooltip(tip);
  return s;
}

// Check buttons all go to CncDialogCallback, which tells them apart by label; `on` sets the first
// tick, and a null tip leaves no tooltip.
Fl_Check_Button* MakeCheck(int x, int y, int w, const char* label, const char* tip, int on) {
  auto* b = new Fl_Check_Button(x, y, w, 20, label);
  b->labelsize(11);
  b->down_box(FL_DOWN_BOX);
  b->value(on ? 1 : 0);
  b->callback(CncDialogCallback);
  if (tip) b->tooltip(tip);
  return b;
}

// FLTK clears the other radio siblings in the same parent group when one is set, so the Tools
// group and the Views group each keep their own single choice.
void MakeRadio(int x, int y, int w, const char* label, const char* tip) {
  auto* b = new Fl_Round_Button(x, y, w, 20, label);
  b->type(FL_RADIO_BUTTON);
  b->labelsize(11);
  b->callback(CncDialogCallback);
  b->tooltip(tip);
}

// Takes its own callback, so the same maker serves export, import, the graph buttons and the reset
// buttons routed to CncDialogCallback.
void MakeSmallButton(int x, int y, const char* label, Fl_Callback* cb, const char* tip) {
  auto* b = new Fl_Button(x, y, 13, 13, label);
  b->align(FL_ALIGN_RIGHT);
  b->labelsize(11);
  b->color(FL_DARK3);
  b->callback(cb);
  b->tooltip(tip);
}

Fl_Box* MakePanel(int x, int y, int w, int h, Fl_Color colour = fl_rgb_color(235, 235, 235)) {
  auto* b = new Fl_Box(FL_ENGRAVED_BOX, x, y, w, h, nullptr);
  b->color(colour);
  b->labelfont(FL_BOLD);
  return b;
}

// Depth-first search by exact label text, descending into child groups; the first match in child
// order wins, so with duplicate labels only the earliest is found.
Fl_Widget* FindIn(Fl_Group* g, const char* label) {
  for (int i = 0; i < g->children(); ++i) {
    Fl_Widget* w = g->child(i);
    if (w->label() && std::strcmp(w->label(), label) == 0) return w;
    if (Fl_Group* inner = w->as_group())
      if (Fl_Widget* found = FindIn(inner, label)) return found;
  }
  return nullptr;
}

// Treats the widget as a button; does nothing when the dialog is closed or no widget has that
// label.
void SetCheck(const char* label, int on) {
  if (auto* b = static_cast<Fl_Button*>(FindCncDialogWidget(label))) b->value(on ? 1 : 0);
}

// The check buttons show the flags in force.
void ShowFlags() {
  const CncStateRecord& s = CncState;
  SetCheck("Load Tools", s.ShowCutters);
  SetCheck("Generate Tool Path", s.ToolPathOn);
  SetCheck("Surfaces - On/Off", s.OffsetSurfaceShown);
  SetCheck("Run Gc", CncParameters.LiveMode == 0);
  SetCheck("Smooth/Flat Rendering", RenderToggle(kToggleShading));
  SetCheck("Stop After 1 Finish Round", s.StopAfterOneRound);
  SetCheck("Simulation - ON/OFF", s.SimulationOn);
}

// Both accept a null spinner: ShowValue then does nothing and Read returns the fallback, so
// callers keep the stored value.
void ShowValue(Fl_Spinner* s, float v) {
  if (s) s->value(double(v));
}
float Read(Fl_Spinner* s, float fallback) { return s ? float(s->value()) : fallback; }

// Pushes the stored values back into the spinners. CL1Y and the cutter-2 position come from
// CncState; the offset, model length and model diameter fields are not refreshed.
void ShowAllValues() {
  const CncParameterRecord& p = CncParameters;
  const CncStateRecord& s = CncState;
  CncDialogWidgets& d = CncDialog;
  ShowValue(d.C1Radius, p.Cutter1Radius);
  ShowValue(d.C1CutDepth, p.Cutter1CutDepth);
  ShowValue(d.CL1X, p.Cutter1X);
  ShowValue(d.CL1Y, s.Cutter1Y);
  ShowValue(d.CL1Z, p.Cutter1Z);
  ShowValue(d.C2Radius, p.Cutter2Radius);
  ShowValue(d.C2CutDepth, p.Cutter2CutDepth);
  ShowValue(d.CL2X, s.Cutter2X);
  ShowValue(d.CL2Y, s.Cutter2Y);
  ShowValue(d.CL2Z, s.Cutter2Z);
  ShowValue(d.CAngle, p.CutterAngle);
  ShowValue(d.Feedrate, p.FeedRate);
  ShowValue(d.SpindleSpeed, p.SpindleSpeed);
}

// A usable model needs positions, triangles, at least three vertices and a non-zero triangle
// count; without one, the callback refuses every action.
bool HasTriangularModel() {
  const MeshRecordState& m = MeshRecord;
  return m.Positions && m.Triangles && m.VertexCount > 2 && m.TriangleCount != 0;
}

void ClearViewPresets() {
  for (auto& f : ViewState.PresetFlags) f = 0;
}

void ChooseView(const std::string& label) {
  for (int i = 0; i < 6; ++i)
    if (label == kViewLabels[i]) {
      SelectViewPreset(static_cast<ViewPreset>(i + 1));
      return;
    }
  // "Default": the start turn without tilt; zoom and pan stay.
  ClearViewPresets();
  ViewState.RotX = 0.0f;
  ViewState.RotY = 15.0f;
}

// Places the first cutter, or both, for the chosen kind; for any label that is not a cutter radio
// it returns false and changes nothing. Heights put the tool 20 above the stock: with diameter 40
// (h = 20), radius 5 and depth 2, Cutter1Y = 20 + 5 - 2 + 20 = 43. An accepted choice empties the
// G-code buffer and clears the view presets.
bool ChooseCutter(const std::string& label, float r1, float d1, float r2, float d2, float h) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  if (label == "Ball Mill" || label == "End Mill") {
    // Only End Mill reads its cut depth from the spinner here, because ReadParameters runs after
    // this choice; the other kinds use the depth stored before the click.
    if (label == "End Mill") d1 = p.Cutter1CutDepth = Read(CncDialog.C1CutDepth, d1);
    s.Cutter1Y = h + r1 - d1 + 20.0f;
    s.Kind = label == "Ball Mill" ? CutterKind::BallMill : CutterKind::EndMill;
    p.Cutter1Z = 0.0f;
    ShowValue(CncDialog.CL1Z, 0.0f);
    s.BitSelected = 0;
    s.MillSelected = 1;
  } else if (label == "Aligned Bit" || label == "Rotated Bit") {
    s.Kind = label == "Aligned Bit" ? CutterKind::AlignedBit : CutterKind::RotatedBit;
    s.Cutter1Y = h + r1 - d1 + 20.0f;
    p.Cutter1Z = -5.0f;
    ShowValue(CncDialog.CL1Z, -5.0f);
    s.BitSelected = 1;
    s.MillSelected = 0;
  } else if (label == "2-Tools - End Mill" || label == "2-Tools - Ball Mill") {
    s.Kind = label == "2-Tools - End Mill" ? CutterKind::TwoToolsEndMill
                                           : CutterKind::TwoToolsBallMill;
    s.TwoToolY = r1 + h - d1 + 20.0f;
    s.TwoToolZ = -5.0f;
    s.Cutter2Y = r2 + h - d2 + 20.0f;
    s.Cutter2Z = 0.0f;
    s.BitSelected = s.MillSelected = 1;
  } else {
    return false;
  }
  GCodeBuffer.Count = 0;
  ClearViewPresets();
  return true;
}

// Copies every spinner into CncParameters and keeps the old value for a missing one. It runs on
// every accepted click, Apply included, before the labelled action.
void ReadParameters() {
  CncParameterRecord& p = CncParameters;
  const CncDialogWidgets& d = CncDialog;
  p.Cutter1Radius = Read(d.C1Radius, p.Cutter1Radius);
  p.Cutter1CutDepth = Read(d.C1CutDepth, p.Cutter1CutDepth);
  p.FeedRate = Read(d.Feedrate, p.FeedRate);
  p.SpindleSpeed = Read(d.SpindleSpeed, p.SpindleSpeed);
  p.CutterAngle = Read(d.CAngle, p.CutterAngle);
  p.ModelLength = Read(d.ModelLength, p.ModelLength);
  p.ModelDiameter = Read(d.ModelDia, p.ModelDiameter);
  p.CutterOffset = Read(d.COffset, p.CutterOffset);
  p.Cutter2Radius = Read(d.C2Radius, p.Cutter2Radius);
  p.Cutter2CutDepth = Read(d.C2CutDepth, p.Cutter2CutDepth);
}

// Turned on, the simulation starts from the spinner position. Turned off, the stored cutter-1
// position is shown, then read back, so the stored and shown values agree.
void SimulationSwitch(int on) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  CncDialogWidgets& d = CncDialog;
  if (on) {
    TurnSimulationOn(Vec3f(Read(d.CL1X, p.TwoToolX), Read(d.CL1Y, s.Cutter1Y),
                           Read(d.CL1Z, p.Cutter1Z)));
  } else {
    s.SimulationOn = 0;
    ShowValue(d.CL1X, p.Cutter1X);
    ShowValue(d.CL1Y, s.Cutter1Y);
    ShowValue(d.CL1Z, p.Cutter1Z);
    p.Cutter1X = Read(d.CL1X, p.Cutter1X);
    s.Cutter1Y = Read(d.CL1Y, s.Cutter1Y);
    p.Cutter1Z = Read(d.CL1Z, p.Cutter1Z);
    PrintCncBanner("\n\n----------------------------------", "   Simulation has been stopped.",
                   "----------------------------------\n\n");
  }
  RequestViewRedraw();
}

// Restores the default cutting values from h, half the model diameter. With h = 20, cutter 1 sits
// at y = 23, and the bit and cutter 2 at y = 43. Cutter1Z is -5 for a bit and 0 for a mill; when
// both flags are set, 0 wins because the mill test runs last. Cutter 2 starts CutterOffset behind
// -10, e.g. -25 for an offset of 15.
void ResetParameters(float h) {
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  p.Cutter1Radius = 5.0f;
  p.Cutter1CutDepth = 2.0f;
  p.FeedRate = 1.0f;
  p.SpindleSpeed = 0.5f;
  p.CutterAngle = -30.0f;
  p.Cutter1X = -10.0f;
  s.Cutter1Y = h + 5.0f - 2.0f;
  if (s.BitSelected) p.Cutter1Z = -5.0f;
  if (s.MillSelected) p.Cutter1Z = 0.0f;
  GCodeBuffer.Count = 0;
  p.Cutter2Radius = 5.0f;
  p.Cutter2CutDepth = 2.0f;
  p.TwoToolX = -10.0f;
  s.TwoToolY = 5.0f + h - 2.0f + 20.0f;
  s.TwoToolZ = -5.0f;
  s.Cutter2X = -10.0f - p.CutterOffset;
  s.Cutter2Y = 5.0f + h - 2.0f + 20.0f;
  s.Cutter2Z = 0.0f;
  ShowAllValues();
  RequestViewRedraw();
  PrintCncBanner("\n\n-----------------------------------------------",
                 "   All cutting parameters have been reseted.",
                 "-----------------------------------------------\n\n");
}

// Needs a backup with vertices; otherwise it warns and changes nothing.
void ResetModel() {
  const MeshRecordState& m = MeshRecord;
  if (!m.BackupPositions || m.BackupVertexCount <= 0) {
    platform::ShowWarning("Warning", kNoBackupText);
    return;
  }
  // After reverting, smooth shading is turned off and unticked, an existing offset surface is
  // uploaded again, and the recorded tool path is discarded.
  RevertToBackup();
  ChangeRenderToggle(kToggleShading, false);
  SetCheck("Smooth/Flat Rendering", 0);
  if (m.OffsetSurface) HookUploadBuffers(kBufferOffsetSurface);
  GCodeBuffer.Count = 0;
  PrintCncBanner("\n\n---------------------------------", "   The data has been restored.",
                 "---------------------------------\n\n");
}

// Turning on needs vertex normals and a generated offset surface; if either fails, the button is
// unticked and ToolPathOn keeps its value. Only after both does the record buffer restart and
// recording begin.
void GenerateToolPath(Fl_Button* w, int on) {
  const MeshRecordState& m = MeshRecord;
  if (!m.VertexNormals || m.VertexCount <= 0) {
    w->value(0);
    return;
  }
  if (on) {
    if (!GenerateOffsetSurface()) {
      w->value(0);
      return;
    }
    StartToolPathBuffer();
    CncState.ToolPathOn = 1;
    SetCheck("Surfaces - On/Off", CncState.OffsetSurfaceShown);
    PrintCncBanner("\n\n--------------------------------------",
                   "   Tool path generation is Enabled.",
                   "-------------------------------------\n\n");
  } else {
    CncState.ToolPathOn = 0;
    PrintCncBanner("\n\n---------------------------------------",
                   "   Tool path generation is disabled.",
                   "--------------------------------------\n\n");
  }
}

void ExportCallback(Fl_Widget*, void*) { ExportGCodeCallback(); }
void ImportCallback(Fl_Widget*, void*) { ImportGCodeCallback(); }

}  // namespace

Fl_Widget* FindCncDialogWidget(const char* label) {
  return CncDialog.Window ? FindIn(CncDialog.Window, label) : nullptr;
}

// Every labelled widget is handled by a chain of label tests, so each string here must match its
// widget's label exactly. `on` is the button's state after the click, and 0 for widgets that are
// not buttons.
void CncDialogCallback(Fl_Widget* widget, void*) {
  const std::string label = widget && widget->label() ? widget->label() : "";
  auto* button = dynamic_cast<Fl_Button*>(widget);
  const int on = button && button->value() ? 1 : 0;
  // Without a triangular model nothing is applied; only check buttons are set back, while radio
  // choices stay as clicked.
  if (!HasTriangularModel()) {
    // A refused check button keeps showing the flag in force.
    if (dynamic_cast<Fl_Check_Button*>(widget)) button->value(on ? 0 : 1);
    platform::ShowError("Error", "Why don't you import a triangular model first?");
    return;
  }
  CncParameterRecord& p = CncParameters;
  CncStateRecord& s = CncState;
  // These are captured before ReadParameters, so the cutter placement and ResetParameters use the
  // values from before this click's spinner edits.
  const float r1 = p.Cutter1Radius, d1 = p.Cutter1CutDepth, r2 = p.Cutter2Radius,
              d2 = p.Cutter2CutDepth, h = p.ModelDiameter / 2.0f;

  for (const char* v : kViewLabels)
    if (label == v) ChooseView(label);
  if (label == "Load Tools") {
    // The cutter meshes are loaded once, on the first tick while CutterMeshesPending is set; later
    // ticks only show or hide them.
    if (on && s.CutterMeshesPending) {
      LoadCuttingTools();
      s.CutterMeshesPending = 0;
    }
    s.ShowCutters = on;
  }
  // Called for every label; only the six cutter radios change anything.
  ChooseCutter(label, r1, d1, r2, d2, h);
  if (label == "Smooth/Flat Rendering") ChangeRenderToggle(kToggleShading, on != 0);

  ReadParameters();

  if (label == "Simulation - ON/OFF") {
    SimulationSwitch(on);
  } else if (label == "Stop After 1 Finish Round") {
    s.StopAfterOneRound = on;
    if (on)
      PrintCncBanner("\n\n-------------------------------------------------------",
                     "   The cutting tool will be stopped after one round.",
                     "-------------------------------------------------------\n\n");
  } else if (label == "Reset Parameters") {
    ResetParameters(h);
  } else if (label == "Reset Model") {
    ResetModel();
  } else if (label == "Generate Tool Path") {
    GenerateToolPath(button, on);
  } else if (label == "Surfaces - On/Off") {
    s.OffsetSurfaceShown = on;
  } else if (label == "Run Gc") {
    // "Run Gc" can be ticked only after G-code has been loaded; otherwise it is unticked again.
    // Ticked sets LiveMode 0 (replay), unticked sets 1.
    if (s.GCodeLoaded)
      p.LiveMode = on ? 0 : 1;
    else
      button->value(0);
  }
  // Every accepted click ends with a redraw; for Apply, ReadParameters and this redraw are its
  // whole effect.
  RequestViewRedraw();
}

void CloseCncDialogCallback(Fl_Widget*, void*) {
  if (!CncDialog.Window) return;
  CncState.ToolPathOn = 0;
  CncState.SimulationOn = 0;
  CncState.ShowCutters = 0;
  // Hidden, not destroyed: the spinners stay valid for the simulator until
  // the next dialog replaces them.
  CncDialog.Window->hide();
  // A null Window marks the dialog closed for FindCncDialogWidget, for the reset step and for the
  // next opening.
  CncDialog.Window = nullptr;
  RequestViewRedraw();  // the cutters go
}

void ShowCncSimulationDialog(Fl_Widget*, void*) {
  if (Quorvel::ActivateIfOpen(CncDialog.Window)) return;
  if (ScanningActive) {
    platform::ShowWarning("Warning", kStopScanningFirstText);
    return;
  }
  // The hidden window of the last opening goes now that its spinners are
  // replaced.
  CncDialogWidgets old = CncDialog;
  // The old window is reached through a spinner because Window was nulled on close;
  // Fl::delete_widget defers the deletion to a safe point in the event loop.
  if (old.C1Radius && old.C1Radius->window()) Fl::delete_widget(old.C1Radius->window());
  CncDialog = CncDialogWidgets();

  const CncParameterRecord& p = CncParameters;
  const CncStateRecord& s = CncState;
  // New widgets join Fl_Group::current(). Clearing it keeps this window out of any group being
  // built, and the old value is restored at the end.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* w = new Fl_Double_Window(670, 360, "CNC Cutting Simulation Module");
  w->color(fl_rgb_color(240, 240, 240));
  auto* apply = new Fl_Button(225, 330, 90, 20, "Apply");
  apply->callback(CncDialogCallback);
  apply->tooltip("Apply current settings.");
  auto* ok = new Fl_Button(325, 330, 90, 20, "OK");
  ok->callback(CloseCncDialogCallback);
  auto* panel = new Fl_Box(FL_THIN_DOWN_BOX, 10, 10, 180, 340, nullptr);
  panel->color(fl_rgb_color(235, 235, 235));

  CncDialogWidgets& d = CncDialog;
  d.C1Radius = MakeSpinner(20, 30, "C1 Radius", p.Cutter1Radius, "Cutter Radius (mm)");
  d.C1CutDepth = MakeSpinner(20, 70, "C1 Cut Depth", p.Cutter1CutDepth, "Cutting Depth (mm)");
  d.CL1X = MakeSpinner(20, 110, "CL1-X", p.Cutter1X, "Cutter Location in x-axis (mm)");
  d.CL1Y = MakeSpinner(20, 150, "CL1-Y", s.Cutter1Y, "Cutter Location in y-axis (mm)");
  d.CL1Z = MakeSpinner(20, 190, "CL1-Z", p.Cutter1Z, "Cutter Location in z-axis (mm)");
  d.C2Radius = MakeSpinner(105, 30, "C2 Radius", p.Cutter2Radius, "Cutter Radius (mm)");
  d.C2CutDepth = MakeSpinner(105, 70, "C2 Cut Depth", p.Cutter2CutDepth, "Cutting Depth (mm)");
  d.CL2X = MakeSpinner(105, 110, "CL2-X", s.Cutter2X, "Cutter Location in x-axis (mm)");
  d.CL2Y = MakeSpinner(105, 150, "CL2-Y", s.Cutter2Y, "Cutter Location in y-axis (mm)");
  d.CL2Z = MakeSpinner(105, 190, "CL2-Z", s.Cutter2Z, "Cutter Location in z-axis (mm)");
  d.CAngle = MakeSpinner(20, 230, "C Angle", p.CutterAngle, "Cutter Tool Angle (deg)");
  d.COffset = MakeSpinner(105, 230, "C Offset", p.CutterOffset, "Offset between two cutters.");
  d.Feedrate = MakeSpinner(20, 270, "Feedrate", p.FeedRate, "Feed rate (mm/sec)");
  d.SpindleSpeed =
      MakeSpinner(105, 270, "Spindle Speed", p.SpindleSpeed, "Spindle speed (rev/sec)");
  d.ModelLength = MakeSpinner(105, 310, "Model length", p.ModelLength, "Work piece length (mm)");
  d.ModelDia = MakeSpinner(20, 310, "Model Dia", p.ModelDiameter, "Work piece diameter (mm)");

  MakePanel(200, 10, 240, 300);
  auto* tools = new Fl_Group(210, 30, 130, 160, "Tools");
  tools->box(FL_THIN_DOWN_FRAME);
  tools->labelsize(11);
  MakeCheck(210, 40, 90, "Load Tools", "Load cutting tools.", s.ShowCutters);
  MakeRadio(210, 60, 70, "Ball Mill", "Select a Ball Mill");
  MakeRadio(210, 80, 70, "End Mill", "Select a End Mill");
  MakeRadio(210, 100, 90, "Aligned Bit", "Select a Bit Tool");
  MakeRadio(210, 120, 90, "Rotated Bit", "Select a Rotatable Bit Tool");
  MakeRadio(210, 140, 120, "2-Tools - End Mill",
            "Click to select multi-tools, Aligned Horizontal Bit with Vertical End Mill.");
  MakeRadio(210, 160, 120, "2-Tools - Ball Mill",
            "Click to select multi-tools, Aligned Horizontal Bit with Vertical Ball Mill.");
  tools->end();
  auto* views = new Fl_Group(350, 30, 80, 160, "Views");
  views->box(FL_THIN_DOWN_FRAME);
  views->labelsize(11);
  for (int i = 0; i < 7; ++i) MakeRadio(350, 40 + 20 * i, 70, kViewLabels[i], kViewTips[i]);
  views->end();

  MakePanel(450, 10, 200, 60);
  MakeCheck(460, 12, 130, "Generate Tool Path",
            "Click to generate offset surfaces. After that if it is checked, it means tools will "
            "follow the offset surface profile of the model. We can export the generated G-code "
            "after completion of one round. If it is unchecked it means, normal cutting "
            "simulation mode is on.",
            s.ToolPathOn);
  MakeCheck(460, 30, 120, "Surfaces - On/Off", "On/Off offset surfaces.", s.OffsetSurfaceShown);
  MakeSmallButton(462, 52, "Exp Gc", ExportCallback,
                  "Click to export G-code. After using 'Generate Tool Path' button in which we "
                  "generate the tool path for G-code. We can export that generated G-code by "
                  "clicking on it.");
  MakeSmallButton(527, 52, "Imp Gc", ImportCallback,
                  "Click to import G-code. After exporting of generated G-code. Now if we want to "
                  "run that G-code and make a test case, then by clicking here, we can import "
                  "that generated G-code file.");
  MakeCheck(585, 50, 65, "Run Gc",
            "Run simulation using the imported file of generated G-code. If it will be checked, "
            "it means we are using the G-code tool path for simulation. But If it is unchecked, "
            "then it means normal cutting simulation mode is on.",
            p.LiveMode == 0);
  MakePanel(450, 80, 200, 60);
  MakeSmallButton(462, 90, "Show X vs Y Graph - Back View", ShowGraphsDialog,
                  "Save the data for X-vs-Y Graph.");
  MakeSmallButton(462, 110, "Save Graphs", ShowGraphsDialog, "Show cross-section as a graph.");
  MakePanel(450, 150, 200, 60);
  MakeCheck(460, 160, 155, "Smooth/Flat Rendering",
            "In order to visualize the smooth cutting surface, press the button.",
            RenderToggle(kToggleShading));
  Fl_Check_Button* threads = MakeCheck(460, 180, 280, "Enable Multi-threading", nullptr, 0);
  threads->deactivate();
  threads->labelcolor(FL_DARK3);
  MakePanel(450, 220, 200, 60);
  // Both reset buttons go to CncDialogCallback and are told apart by label.
  MakeSmallButton(462, 230, "Reset Model", CncDialogCallback, "Reset Model to its Original state.");
  MakeSmallButton(462, 250, "Reset Parameters", CncDialogCallback,
                  "Reset Cutting Simulation Parameters.");
  MakePanel(450, 290, 200, 60, fl_rgb_color(240, 235, 235));
  MakeCheck(460, 300, 170, "Stop After 1 Finish Round",
            "If it is checked the simulation will be stopped after 1 finish round.",
            s.StopAfterOneRound);
  MakeCheck(460, 320, 150, "Simulation - ON/OFF",
            "If it is checked the Simulation will be turned ON otherwise OFF.", s.SimulationOn);

  CncDialog.Window = w;
  ShowToolDialogWindow(w, CloseCncDialogCallback);
  Fl_Group::current(building);
}

// The position hooks write through ShowValue, so they do nothing before any dialog exists, and
// after a close they update the hidden spinners.
void RegisterCncDialog() {
  RegisterCommand("ShowCncSimulationDialog", [] { ShowCncSimulationDialog(); });
  CncHooks.show_cutter1_position = [](const Vec3f& q) {
    ShowValue(CncDialog.CL1X, q.x);
    ShowValue(CncDialog.CL1Y, q.y);
    ShowValue(CncDialog.CL1Z, q.z);
  };
  CncHooks.show_cutter2_position = [](const Vec3f& q) {
    ShowValue(CncDialog.CL2X, q.x);
    ShowValue(CncDialog.CL2Y, q.y);
    ShowValue(CncDialog.CL2Z, q.z);
  };
  // After a system reset, the check marks are refreshed from the flags, but only while the dialog
  // is open.
  RegisterResetStep(ResetSlot::Finish, "cnc: dialog check marks", [](bool) {
    if (CncDialog.Window) ShowFlags();
  });
}
