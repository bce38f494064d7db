#pragma once
// A slider that shows its value in a small tip window below the pointer while
// it is dragged (the main window's detail slider).
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Slider.H>

// A borderless tip that shows one value with two decimals.
class TipWin : public Fl_Menu_Window {
 public:
  TipWin();
  void draw() override;
  // Shows the value as "%.2f" and fits the window to the text.
  void SetValue(float value);
  const char* Text() const { return tip_; }

 private:
  char tip_[40];
};

class MyValueSlider : public Fl_Slider {
 public:
  // A 70 x 20 horizontal slider at (x, y) with its hidden tip.
  MyValueSlider(int x, int y);
  ~MyValueSlider() override;
  // Push shows the tip 20 pixels below the pointer; release, leave and hide
  // hide it; every event then goes to the slider.
  int handle(int event) override;
  TipWin* Tip() const { return tip_; }

 private:
  TipWin* tip_;
};

// Updates the tip while the value changes (data: the slider).
void MyValueSliderCallback(Fl_Widget* widget, void* slider);
