#pragma once
// The windows of Rendering > Colorize: the "Colorize Mesh" module, the parts
// dialog "Colorize" (for an appended model) and "Color Intensity".
#include <FL/Fl_Widget.H>

class Fl_Double_Window;
class Fl_Value_Slider;

extern Fl_Double_Window* ColorizeWindow;
extern Fl_Double_Window* ColorIntensityWindow;
// The sliders of the last "Color Intensity" dialog built: RGB, RED, GREEN, BLUE.
extern Fl_Value_Slider* IntensitySliders[4];

void ShowColorizeDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseColorizeDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
// A new window on every pick; nothing keeps it.
void ShowColorizePartsDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void ShowColorIntensityDialog(Fl_Widget* widget = nullptr, void* data = nullptr);
void CloseColorIntensityDialogCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void RgbIntensitySliderCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void ChannelIntensitySliderCallback(Fl_Widget* widget = nullptr, void* data = nullptr);
void ResetColorIntensityCallback(Fl_Widget* widget = nullptr, void* data = nullptr);

// Registers the core's colouring commands and the three windows.
void RegisterColorDialogs();
