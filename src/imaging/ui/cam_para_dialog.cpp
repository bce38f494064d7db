/*
 * Builds two camera windows over the capture that is open when each is made, identified by a
 * generation number. vxeCamParaDialog turns each row of kCamParaRows into a slider, reads that
 * capture property once at construction and writes it back when the slider is released. Its driver
 * button opens DriverSettingsWindow, which lists the capture's editable controls as check buttons,
 * menus or sliders; each widget has a Binding that carries the control's id and kind to Changed,
 * which writes the control. Both windows use DeleteWhenHidden, so hiding one deletes it after the
 * current event.
 */
#include "imaging/ui/cam_para_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Scroll.H>
#include <FL/Fl_Value_Slider.H>

#include <algorithm>
#include <memory>
#include <string>

#include "imaging/camera_capture.h"
#include "platform/clock.h"

// Each row gives a slider's label, y position, range, capture property and a fallback value, which
// is used when there is no capture or the read fails.
const CamParaRow kCamParaRows[Quorvel::vxeCamParaDialog::kSliderCount] = {
    {"Brightness:  ", 15, 0, 255, 10, 128},
    {"Contrast:  ", 40, 0, 255, 11, 32},
    {"Gain:  ", 65, 0, 255, 14, 100},
    {"Saturation:  ", 90, 0, 100, 12, 64},
    {"Hue:  ", 115, -180, 180, 13, 0},
    {"Exposure:  ", 140, -11, -3, 15, 0},
    {"Gamma:  ", 165, 90, 150, 22, 120},
    {"Temperature:  ", 190, 0, 255, 23, 100},
    {"Sharpness:  ", 215, 0, 7, 20, 2},
    {"Set Monochrome:  ", 260, 0, 1, 19, 0},
    {"Set RGB:  ", 285, 0, 1, 16, 0},
    {"WhiteBalance Blue:  ", 310, 0, 10000, 17, 0},
    {"WhiteBalance Red:  ", 335, 0, 100, 26, 0},
    {"Backlight:  ", 360, 0, 2, 32, 1},
    {"Rectification:  ", 385, 0, 2, 18, 0},
    {"Auto-Exposure:  ", 410, 0, 1, 21, 0},
    {"ISO Speed:  ", 435, 0, 100, 30, 0},
    {"Zoom:  ", 480, 100, 400, 27, 100},
    {"Pan:  ", 505, -16, 16, 33, 0},
    {"Tilt:  ", 530, -16, 16, 34, 0},
    {"Roll:  ", 555, -90, 90, 35, 0},
    {"Focus:  ", 580, 0, 360, 28, 0},
};

namespace {

// Property calls share the capture with the capture thread's grab.
void PropertyPause() { platform::SleepMilliseconds(2); }

// Hidden windows of these kinds go away once the event in hand is done.
void DeleteWhenHidden(Fl_Widget* window, void*) {
  window->hide();
  Fl::delete_widget(window);
}

// A sunken frame drawn behind a block of sliders, only for looks.
void Frame(int x, int y, int w, int h) {
  auto* box = new Fl_Box(x, y, w, h);
  box->box(FL_THIN_DOWN_FRAME);
}

class DriverSettingsWindow : public Fl_Double_Window {
 public:
  explicit DriverSettingsWindow(int generation);

 private:
  // Callback data for one widget; bindings_ owns it, so the pointer given to the widget lives as
  // long as the window.
  struct Binding {
    DriverSettingsWindow* window;
    unsigned id;
    CameraControl::Kind kind;
    std::vector<int> values;  // menus: the item values in choice order
    std::vector<std::string> labels;  // menus: the item names the choice shows
  };
  static void Changed(Fl_Widget* widget, void* data);
  int generation_;
  std::vector<std::unique_ptr<Binding>> bindings_;
};

DriverSettingsWindow::DriverSettingsWindow(int generation)
    : Fl_Double_Window(420, 100, "Camera Driver Settings"), generation_(generation) {
  std::vector<CameraControl> all;
  const bool has_driver = GetCaptureControls(generation, all);
  // Only editable controls become widgets; with no driver or none editable, the window shows a
  // message and an OK button instead.
  const std::vector<CameraControl> controls = EditableControls(all);
  if (!has_driver || controls.empty()) {
    auto* text = new Fl_Box(10, 10, 400, 50,
                            has_driver ? "The camera driver offers no settings that can be changed."
                                       : "This camera has no driver settings: it is not a video "
                                         "device (/dev/video).");
    text->align(FL_ALIGN_WRAP | FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    text->labelsize(12);
    auto* ok = new Fl_Button(310, 68, 100, 24, "OK");
    ok->labelsize(11);
    ok->callback([](Fl_Widget* w, void*) { DeleteWhenHidden(w->window(), nullptr); });
    end();
    callback(DeleteWhenHidden);
    return;
  }
  const int rows = int(controls.size());
  // Rows are 30 pixels apart, and the window grows with them up to 600 (10 rows give 320, 25 give
  // 600); the scroll shows what does not fit.
  const int height = std::min(600, 20 + rows * 30);
  size(420, height);
  auto* scroll = new Fl_Scroll(0, 0, 420, height);
  int y = 10;
  for (const CameraControl& c : controls) {
    auto binding = std::make_unique<Binding>(Binding{this, c.id, c.kind, {}, {}});
    // The toolkit keeps the label pointer: the widget copies it.
    switch (c.kind) {
      case CameraControl::Kind::Boolean: {
        auto* check = new Fl_Check_Button(150, y, 250, 22);
        check->copy_label(c.name.c_str());
        check->labelsize(11);
        check->value(c.value != 0);
        check->callback(Changed, binding.get());
        break;
      }
      case CameraControl::Kind::Menu: {
        auto* choice = new Fl_Choice(150, y, 250, 22);
        choice->copy_label(c.name.c_str());
        choice->labelsize(11);
        choice->textsize(11);
        // Exact names: added as placeholders, then labelled, so that '/'
        // or '&' in a name is not read as a submenu or a shortcut.
        for (const auto& item : c.items) {
          binding->values.push_back(item.first);
          binding->labels.push_back(item.second);
        }
        for (size_t i = 0; i < c.items.size(); ++i) {
          const int index = choice->add("x");
          const_cast<Fl_Menu_Item*>(&choice->menu()[index])->label(binding->labels[i].c_str());
          // Selects the item whose value equals the control's current value; when none matches,
          // this loop selects nothing.
          if (c.items[i].first == c.value) choice->value(index);
        }
        choice->callback(Changed, binding.get());
        break;
      }
      default: {
        auto* slider = new Fl_Value_Slider(150, y, 250, 22);
        slider->copy_label(c.name.c_str());
        slider->type(FL_HOR_NICE_SLIDER);
        slider->labelsize(11);
        slider->textsize(9);
        slider->align(FL_ALIGN_LEFT);
        slider->range(c.minimum, c.maximum);
        slider->step(c.step);
        slider->value(c.value);
        slider->when(FL_WHEN_RELEASE);
        slider->callback(Changed, binding.get());
        break;
      }
    }
    bindings_.push_back(std::move(binding));
    y += 30;
  }
  scroll->end();
  resizable(scroll);
  end();
  callback(DeleteWhenHidden);
}

void DriverSettingsWindow::Changed(Fl_Widget* widget, void* data) {
  auto* b = static_cast<Binding*>(data);
  int value = 0;
  switch (b->kind) {
    case CameraControl::Kind::Boolean: value = static_cast<Fl_Check_Button*>(widget)->value(); break;
    case CameraControl::Kind::Menu: {
      const int index = static_cast<Fl_Choice*>(widget)->value();
      // An index outside the menu sends nothing to the driver.
      if (index < 0 || index >= int(b->values.size())) return;
      value = b->values[size_t(index)];
      break;
    }
    // Slider values are truncated to int.
    default: value = int(static_cast<Fl_Value_Slider*>(widget)->value()); break;
  }
  SetCaptureControl(b->window->generation_, b->id, value);
}

}  // namespace

namespace Quorvel {

vxeCamParaDialog::vxeCamParaDialog(int x, int y)
    : Fl_Double_Window(x, y, 500, 650, "Camera Settings"), generation_(OpenCaptureGeneration()) {
  Frame(5, 5, 490, 240);
  Frame(5, 255, 490, 210);
  Frame(5, 470, 490, 136);
  for (int i = 0; i < kSliderCount; ++i) {
    const CamParaRow& row = kCamParaRows[i];
    auto* s = new Fl_Value_Slider(140, row.y, 350, 20, row.label);
    s->type(FL_HOR_NICE_SLIDER);
    s->labelsize(11);
    s->textsize(9);
    s->align(FL_ALIGN_LEFT);
    s->range(row.minimum, row.maximum);
    s->step(1);
    s->callback(SliderCallback, this);
    s->when(FL_WHEN_RELEASE);
    double value = row.fallback;
    // A failed read may still have changed value, so the fallback is set again.
    if (generation_ && !GetCaptureProperty(generation_, row.property, value)) value = row.fallback;
    // Drivers report "unsupported" as huge numbers.
    if (value > 1000000.0 || value < -1000000.0) value = 0.0;
    s->value(value);  // not clamped to the range
    sliders_[i] = s;
  }
  auto* driver = new Fl_Button(265, 615, 120, 24, "Driver Config Dialog");
  driver->labelsize(11);
  driver->callback(DriverConfigCallback, this);
  auto* ok = new Fl_Button(390, 615, 100, 24, "OK");
  ok->labelsize(11);
  ok->callback(OkCallback, this);
  end();
}

void vxeCamParaDialog::SliderCallback(Fl_Widget* widget, void* data) {
  auto* dialog = static_cast<vxeCamParaDialog*>(data);
  if (!dialog->generation_) return;
  // The widget is matched to its row by pointer, which gives the capture property to write.
  for (int i = 0; i < kSliderCount; ++i)
    if (dialog->sliders_[i] == widget) {
      PropertyPause();
      SetCaptureProperty(dialog->generation_, kCamParaRows[i].property,
                         static_cast<Fl_Value_Slider*>(widget)->value());
      return;
    }
}

// The driver's own dialog (property 37) is a Windows dialog; here the
// program shows the driver's controls itself.
void vxeCamParaDialog::DriverConfigCallback(Fl_Widget*, void* data) {
  auto* dialog = static_cast<vxeCamParaDialog*>(data);
  // Does nothing once another capture has been opened since the dialog was built, so stale
  // settings never reach a different camera.
  if (!dialog->generation_ || OpenCaptureGeneration() != dialog->generation_) return;
  PropertyPause();
  ShowDriverSettingsWindow(dialog->generation_);
}

void vxeCamParaDialog::OkCallback(Fl_Widget*, void* data) {
  DeleteWhenHidden(static_cast<vxeCamParaDialog*>(data), nullptr);
}

}  // namespace Quorvel

Quorvel::vxeCamParaDialog* ShowCamParaDialog(int x, int y) {
  Fl_Group* building = Fl_Group::current();
  // No current group, so the dialog is a top-level window and not a child of a group under
  // construction.
  Fl_Group::current(nullptr);
  auto* dialog = new Quorvel::vxeCamParaDialog(x, y);
  Fl_Group::current(building);
  dialog->color(fl_rgb_color(240, 240, 240));
  dialog->resizable(dialog);
  // Closing through the window manager deletes the dialog too, so the returned pointer is good
  // only while it is shown.
  dialog->callback(DeleteWhenHidden);
  dialog->show();
  return dialog;
}

Fl_Double_Window* ShowDriverSettingsWindow(int generation) {
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* window = new DriverSettingsWindow(generation);
  Fl_Group::current(building);
  window->show();
  return window;
}
