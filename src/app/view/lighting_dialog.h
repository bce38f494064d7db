#pragma once
// Rendering > Render > Lighting: switches the five lights on and off, colours
// them through the toolkit's colour chooser, turns two-sided lighting on and
// off, and resets the lights. One dialog at a time; closing it forgets it.
class Fl_Button;
class Fl_Double_Window;
class Fl_Light_Button;

struct LightingDialogWidgets {
  Fl_Double_Window* window = nullptr;
  Fl_Light_Button* lights[5] = {};
  Fl_Button* colors[5] = {};
  Fl_Light_Button* two_sided = nullptr;
  Fl_Button* reset = nullptr;
};
// The open dialog's widgets (window null while none is open).
const LightingDialogWidgets& LightingDialog();

void ShowLightingDialog();
// The open dialog's buttons show LightEnabled and TwoSidedLighting again
// (after a material or a reset changed them); nothing while none is open.
void RefreshLightingDialog();
void CloseLightingDialog();

// Each colour button: "New color:" in HSV from white (light 1) or (76, 76, 76);
// OK sets that light's diffuse colour.
void ChooseLightColor(int light);
// Reset: light 1 on, the others off; diffuse white, 0.3, 0.3, 0.1, 0.1.
void ResetLights();
