#pragma once
// Tools > Background Color: two colour choosers for the top and the bottom of
// the view's gradient (acting on every change), "Set An Image" (the texturing
// command LoadBackgroundImage, inactive while that command does not exist) and
// Reset. One dialog at a time; the next one starts from the current settings.
class Fl_Button;
class Fl_Color_Chooser;
class Fl_Double_Window;

struct BackgroundDialogWidgets {
  Fl_Double_Window* window = nullptr;
  Fl_Color_Chooser* top = nullptr;
  Fl_Color_Chooser* bottom = nullptr;
  Fl_Button* set_image = nullptr;
  Fl_Button* reset = nullptr;
};
// The open dialog's widgets (window null while none is open).
const BackgroundDialogWidgets& BackgroundDialog();

void ShowBackgroundColorDialog();
void CloseBackgroundColorDialog();
// Reset: the default gradient, the widgets' default colour, and the
// background image (if any) deleted. The choosers keep their colours.
void ResetBackground();
