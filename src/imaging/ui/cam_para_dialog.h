#pragma once
// "Camera Settings": one slider for each of 22 driver properties of the
// capture open when the dialog was built, and "Driver Config Dialog", which
// opens "Camera Driver Settings" with the driver's own controls. A dialog
// acts only on the capture it was built for: once that capture is released
// its sliders do nothing. GUI thread only.
#include <FL/Fl_Double_Window.H>

#include <vector>

#include "imaging/camera_source.h"

class Fl_Value_Slider;
class Fl_Widget;

namespace Quorvel {

class vxeCamParaDialog : public Fl_Double_Window {
 public:
  static constexpr int kSliderCount = 22;
  // Built for the capture open now (none: the sliders show fixed values).
  vxeCamParaDialog(int x, int y);

  Fl_Value_Slider* slider(int index) const { return sliders_[index]; }
  // The capture's generation this dialog acts on (0: none).
  int generation() const { return generation_; }

 private:
  static void SliderCallback(Fl_Widget* widget, void* dialog);
  static void DriverConfigCallback(Fl_Widget* widget, void* dialog);
  static void OkCallback(Fl_Widget* widget, void* dialog);

  int generation_;
  Fl_Value_Slider* sliders_[kSliderCount] = {};
};

}  // namespace Quorvel

// A new settings dialog at (x, y), shown, as "Cam Settings" makes it; it
// deletes itself once hidden.
Quorvel::vxeCamParaDialog* ShowCamParaDialog(int x, int y);

// The property, label and value without a capture of slider `index`.
struct CamParaRow {
  const char* label;
  int y;
  double minimum, maximum;
  int property;
  double fallback;
};
extern const CamParaRow kCamParaRows[Quorvel::vxeCamParaDialog::kSliderCount];

// "Camera Driver Settings" for a capture generation: the editable controls
// as sliders (integers), check buttons (booleans) and choices (menus), each
// applied as it changes; a line of text when the capture has no driver
// controls. Shown; deletes itself once hidden.
Fl_Double_Window* ShowDriverSettingsWindow(int generation);
