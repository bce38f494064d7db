#pragma once
// A number field beside a slider, kept in step with each other: moving the
// slider writes its value into the field; Enter in the field moves the slider
// (to any number, not held to the slider's range; text that is not a number
// gives 0). Owners read the value from `slider` and may change its range and
// step after construction.
#include <FL/Fl_Float_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Int_Input.H>
#include <FL/Fl_Slider.H>

// Integers: the group (x, 325, 100 x 25), field 40 x 25, slider 60 x 25,
// range 1 to 10, value 5.
class FL_SliderInput : public Fl_Group {
 public:
  FL_SliderInput(int x, const char* label);
  // Sets the slider, then the field.
  void SetValue(int value);

  Fl_Int_Input* input;
  Fl_Slider* slider;

 private:
  static void SliderChanged(Fl_Widget*, void* self);
  static void FieldCommitted(Fl_Widget*, void* self);
  // Set while one side is being copied into the other (shared by the class).
  static int slider_to_field_;
  static int field_to_slider_;
};

// Decimals: the group (20, y, 160 x 20), field 40 x 20, slider 120 x 20,
// range 1 to 10, value 5.0; the field shows two decimals.
class FL_SliderInputFloat : public Fl_Group {
 public:
  FL_SliderInputFloat(int y, const char* label);
  void SetValue(double value);

  Fl_Float_Input* input;
  Fl_Slider* slider;

 private:
  static void SliderChanged(Fl_Widget*, void* self);
  static void FieldCommitted(Fl_Widget*, void* self);
  static int slider_to_field_;
  static int field_to_slider_;
};
