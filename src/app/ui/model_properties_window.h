#pragma once
// Rendering > Model Properties: a small non-modal window listing the model's
// counts, surface area, enclosed volume, centre of mass and bounding box,
// filled from the model store when Apply is pressed. It changes nothing.
class Fl_Double_Window;
class Fl_Widget;

// The open window, null while none is open.
Fl_Double_Window* ModelPropertiesWindow();

// Menu callback: builds and shows the window beside the main window (the
// widget's window, else the active one); while it is open, brings it to
// the front with the focus.
void ShowModelProperties(Fl_Widget* widget = nullptr, void* data = nullptr);
// The Apply button: fills the fields from the model as it is now.
void UpdateModelProperties(Fl_Widget* widget = nullptr, void* data = nullptr);
// The OK button and the close box: closes the window, so that the next pick
// builds a fresh one with empty fields.
void CloseModelPropertiesCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers ShowModelProperties under its menu callback name.
void RegisterModelPropertiesCommand();
