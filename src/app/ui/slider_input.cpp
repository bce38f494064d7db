/*
 * Implements the two slider-and-field pairs. Each constructor builds the field and the slider
 * inside its group and points both callbacks at the object. It then calls SetValue, which sets the
 * slider and runs SliderChanged to fill the field. The static flags of each class stop a copy in
 * one direction from re-entering that same direction. A field commit parses the text and writes
 * the slider directly.
 */
#include "app/ui/slider_input.h"

#include <locale.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The fields take '.' as the decimal point whatever the process locale.
double ParseDecimal(const char* text) {
  // The C locale object is made on the first call and kept for the life of the process, so
  // strtod_l parses with '.' whatever setlocale has chosen.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  const double v = strtod_l(text, nullptr, c_locale);
  // Infinities and NaN, such as "inf" or an overflowing "1e999", become 0.
  return std::isfinite(v) ? v : 0.0;
}

// Truncation toward zero, held to the int range.
int TruncateToInt(double v) {
  if (std::isnan(v)) return 0;
  // The range is checked before the cast, because converting a double outside the int range is
  // undefined behaviour.
  if (v <= INT_MIN) return INT_MIN;
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

int FL_SliderInput::slider_to_field_ = 0;
int FL_SliderInput::field_to_slider_ = 0;
int FL_SliderInputFloat::slider_to_field_ = 0;
int FL_SliderInputFloat::field_to_slider_ = 0;

FL_SliderInput::FL_SliderInput(int x, const char* label) : Fl_Group(x, 325, 100, 25, label) {
  input = new Fl_Int_Input(x, 325, 40, 25);
  // Enter commits, whether the text changed or not.
  input->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  input->callback(FieldCommitted, this);
  slider = new Fl_Slider(x + 40, 325, 60, 25);
  slider->type(FL_HOR_SLIDER);
  slider->bounds(1, 10);
  slider->callback(SliderChanged, this);
  end();
  SetValue(5);
}

void FL_SliderInput::SetValue(int value) {
  slider->value(value);
  SliderChanged(slider, this);
}

void FL_SliderInput::SliderChanged(Fl_Widget*, void* data) {
  auto* self = static_cast<FL_SliderInput*>(data);
  if (slider_to_field_) return;
  slider_to_field_ = 1;
  char text[32];
  // The value plus 0.5, truncated: the nearest integer for the slider's
  // positive range.
  std::snprintf(text, sizeof text, "%d", TruncateToInt(self->slider->value() + 0.5));
  self->input->value(text);
  slider_to_field_ = 0;
}

void FL_SliderInput::FieldCommitted(Fl_Widget*, void* data) {
  auto* self = static_cast<FL_SliderInput*>(data);
  if (field_to_slider_) return;
  field_to_slider_ = 1;
  // strtol stops at the first non-digit, so "7x" gives 7 and empty text gives 0.
  self->slider->value(static_cast<double>(std::strtol(self->input->value(), nullptr, 10)));
  field_to_slider_ = 0;
}

FL_SliderInputFloat::FL_SliderInputFloat(int y, const char* label)
    : Fl_Group(20, y, 160, 20, label) {
  input = new Fl_Float_Input(20, y, 40, 20);
  input->when(FL_WHEN_ENTER_KEY | FL_WHEN_NOT_CHANGED);
  input->callback(FieldCommitted, this);
  slider = new Fl_Slider(60, y, 120, 20);
  slider->type(FL_HOR_SLIDER);
  slider->bounds(1, 10);
  slider->callback(SliderChanged, this);
  end();
  SetValue(5.0);
}

void FL_SliderInputFloat::SetValue(double value) {
  slider->value(value);
  SliderChanged(slider, this);
}

void FL_SliderInputFloat::SliderChanged(Fl_Widget*, void* data) {
  auto* self = static_cast<FL_SliderInputFloat*>(data);
  if (slider_to_field_) return;
  slider_to_field_ = 1;
  char text[64];
  // Two fixed decimals: 3.14159 gives "3.14". One byte is kept back for the terminator.
  const auto r = std::to_chars(text, text + sizeof text - 1, self->slider->value(),
                               std::chars_format::fixed, 2);
  *(r.ec == std::errc() ? r.ptr : text) = '\0';
  self->input->value(text);
  slider_to_field_ = 0;
}

void FL_SliderInputFloat::FieldCommitted(Fl_Widget*, void* data) {
  auto* self = static_cast<FL_SliderInputFloat*>(data);
  if (field_to_slider_) return;
  field_to_slider_ = 1;
  self->slider->value(ParseDecimal(self->input->value()));
  field_to_slider_ = 0;
}
