#pragma once
// View > Controls: sliders for the zoom and the pans and dials for the three
// rotations of the camera, and a Reset. The ranges follow the model size S
// at the moment the window is built; the widgets start at 0 and do not follow
// camera changes made by other means. One window at a time.
class Fl_Button;
class Fl_Dial;
class Fl_Double_Window;
class Fl_Value_Slider;

struct ControlsWindowWidgets {
  Fl_Double_Window* window = nullptr;
  Fl_Value_Slider* zoom = nullptr;
  Fl_Value_Slider* pan_x = nullptr;
  Fl_Value_Slider* pan_y = nullptr;
  Fl_Dial* rot_x = nullptr;
  Fl_Dial* rot_y = nullptr;
  Fl_Dial* rot_z = nullptr;
  Fl_Button* reset = nullptr;
};
// The open window's widgets (window null while none is open).
const ControlsWindowWidgets& ControlsWindow();

void ShowControlsWindow();
void CloseControlsWindow();
