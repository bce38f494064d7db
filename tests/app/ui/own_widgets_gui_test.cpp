// The program's own widgets in real windows under Xvfb: the slider's value
// tip, the slider-input pairs and the width-and-height box.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input.H>

#include <memory>
#include <string>

#include "app/ui/ask_width_height.h"
#include "app/ui/slider_input.h"
#include "app/ui/value_slider.h"
#include "gui_harness.h"

namespace {

using gui_harness::Click;
using gui_harness::Pump;
using gui_harness::TypeInto;
using gui_harness::WaitUntil;
using gui_harness::Xdo;

std::string At(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

TEST(OwnWidgets, ValueSliderShowsItsTipBelowThePointerWhileDragged) {
  Fl_Double_Window window(200, 200, 300, 100, "Slider");
  MyValueSlider slider(20, 40);
  slider.bounds(1, 100);
  slider.step(1);
  slider.value(1);
  window.end();
  gui_harness::ShowAndWait(&window);
  EXPECT_EQ(slider.w(), 70);
  EXPECT_EQ(slider.h(), 20);
  TipWin* tip = slider.Tip();
  EXPECT_FALSE(tip->shown());
  EXPECT_EQ(tip->parent(), nullptr);  // a window of its own

  int x = 0, y = 0;
  gui_harness::ScreenCentre(&slider, x, y);
  Xdo("mousemove " + At(x - 30, y) + " mousedown 1");
  ASSERT_TRUE(WaitUntil([&] { return tip->visible() != 0; }));
  EXPECT_EQ(tip->x(), x - 30);
  EXPECT_EQ(tip->y(), y + 20);
  EXPECT_EQ(std::string(tip->Text()), "1.00");

  // Dragging updates the value and moves the tip along.
  Xdo("mousemove " + At(x + 30, y));
  ASSERT_TRUE(WaitUntil([&] { return slider.value() > 50; }));
  char expected[16];
  std::snprintf(expected, sizeof expected, "%.2f", slider.value());
  EXPECT_EQ(std::string(tip->Text()), expected);
  EXPECT_EQ(tip->x(), x + 30);
  EXPECT_EQ(tip->y(), y + 20);

  Xdo("mouseup 1");
  EXPECT_TRUE(WaitUntil([&] { return !tip->visible(); }));
}

TEST(OwnWidgets, IntegerSliderInputKeepsFieldAndSliderInStep) {
  Fl_Double_Window window(200, 200, 300, 400, "Int");
  FL_SliderInput pair(20, "Exposure");
  window.end();
  gui_harness::ShowAndWait(&window);
  EXPECT_EQ(pair.slider->value(), 5);
  EXPECT_STREQ(pair.input->value(), "5");
  EXPECT_EQ(pair.y(), 325);

  TypeInto(pair.input, "7");
  Xdo("key Return");
  EXPECT_EQ(pair.slider->value(), 7);

  // Moving the knob to 3.6 shows the nearest integer.
  pair.slider->value(3.6);
  pair.slider->do_callback();
  EXPECT_STREQ(pair.input->value(), "4");

  // Beyond the range: the value is taken as typed, the knob rests at the end.
  TypeInto(pair.input, "50");
  Xdo("key Return");
  EXPECT_EQ(pair.slider->value(), 50);

  // Text that is no number gives 0 (Enter commits even unchanged text).
  pair.input->value("abc");
  Click(pair.input);
  Xdo("key Return");
  EXPECT_EQ(pair.slider->value(), 0);

  pair.SetValue(9);
  EXPECT_STREQ(pair.input->value(), "9");
}

TEST(OwnWidgets, DecimalSliderInputShowsTwoDecimals) {
  Fl_Double_Window window(200, 200, 300, 200, "Float");
  FL_SliderInputFloat pair(40, "Skew");
  pair.slider->bounds(-100, 100);
  pair.slider->step(0.1);
  window.end();
  gui_harness::ShowAndWait(&window);
  EXPECT_STREQ(pair.input->value(), "5.00");
  EXPECT_EQ(pair.x(), 20);
  EXPECT_EQ(pair.w(), 160);

  TypeInto(pair.input, "2.5");
  Xdo("key Return");
  EXPECT_EQ(pair.slider->value(), 2.5);

  pair.slider->value(3.14159);
  pair.slider->do_callback();
  EXPECT_STREQ(pair.input->value(), "3.14");

  pair.input->value("x1");
  Click(pair.input);
  Xdo("key Return");
  EXPECT_EQ(pair.slider->value(), 0);
}

// Drives the modal box from inside its own event loop.
struct BoxScript {
  enum Action { TypeAndOk, Cancel, CloseBox } action;
  bool ok_under_pointer = false;
};

void RunScript(void* data) {
  auto* script = static_cast<BoxScript*>(data);
  Fl_Window* box = Fl::modal();
  if (!box || !box->visible()) {
    Fl::repeat_timeout(0.05, RunScript, data);
    return;
  }
  EXPECT_STREQ(box->label(), "Specify width and height!");
  Fl_Input* width = static_cast<Fl_Input*>(box->child(0));
  Fl_Widget* cancel = box->child(2);
  Fl_Widget* ok = box->child(3);
  int x = 0, y = 0;
  gui_harness::ScreenCentre(ok, x, y);
  int mx = 0, my = 0;
  Fl::get_mouse(mx, my);
  script->ok_under_pointer = (x == mx && y == my);
  switch (script->action) {
    case BoxScript::TypeAndOk:
      TypeInto(width, "1280");
      Click(ok);
      break;
    case BoxScript::Cancel:
      TypeInto(width, "1");
      Click(cancel);
      break;
    case BoxScript::CloseBox:
      box->do_callback();  // what the window manager's close box does
      break;
  }
}

TEST(OwnWidgets, WidthAndHeightBox) {
  // Connected first: a server without clients forgets the pointer position.
  Fl::w();  // opens the display
  Xdo("mousemove 600 500");
  for (const auto action : {BoxScript::TypeAndOk, BoxScript::Cancel, BoxScript::CloseBox}) {
    std::string width = "640", height = "480";
    BoxScript script{action};
    Fl::add_timeout(0.1, RunScript, &script);
    const bool result = AskWidthAndHeight(width, height);
    EXPECT_TRUE(script.ok_under_pointer) << action;
    if (action == BoxScript::TypeAndOk) {
      EXPECT_TRUE(result);
      EXPECT_EQ(width, "1280");
      EXPECT_EQ(height, "480");
    } else {
      EXPECT_FALSE(result);
      EXPECT_EQ(width, "640");
      EXPECT_EQ(height, "480");
    }
    Xdo("mousemove 600 500");
  }
  EXPECT_EQ(Fl::modal(), nullptr);

  // Caller buffers: a longer text is cut to the buffer.
  char width[8] = "64", height[8] = "48";
  BoxScript script{BoxScript::TypeAndOk};
  Fl::add_timeout(0.1, RunScript, &script);
  ASSERT_TRUE(AskWidthAndHeight(width, height, 4));
  EXPECT_STREQ(width, "128");
  EXPECT_STREQ(height, "48");
}

}  // namespace
