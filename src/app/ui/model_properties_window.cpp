/*
 * Keeps at most one Model Properties window, recorded in the file-level dialog.
 * ShowModelProperties builds one output for each entry of kModelPropertyFields.
 * UpdateModelProperties fills them from ComputeModelProperties, and CloseModelPropertiesCallback
 * deletes the window and clears the record so the next show starts over.
 */
#include "app/ui/model_properties_window.h"

#include <array>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_properties.h"

namespace {

// The open window and its fields (index as in kModelPropertyFields; the
// centre of mass is a text field, the others numeric).
struct Dialog {
  Fl_Double_Window* window = nullptr;
  // The centre-of-mass slot stays null, and UpdateModelProperties skips null slots.
  std::array<Fl_Value_Output*, kModelPropertyFieldCount> numbers{};
  Fl_Output* centre = nullptr;
};
Dialog dialog;

constexpr int kFieldX = 150, kFieldW = 135, kFieldH = 21, kFontSize = 11;

}  // namespace

Fl_Double_Window* ModelPropertiesWindow() { return dialog.window; }

void ShowModelProperties(Fl_Widget* widget, void*) {
  // When ActivateIfOpen accepts the recorded window, no second one is built.
  if (Quorvel::ActivateIfOpen(dialog.window)) return;
  // The anchor is the calling widget's top window; with no widget, as from the registered command,
  // it is the toolkit's first window.
  Fl_Window* anchor = widget ? widget->top_window() : Fl::first_window();
  auto* w = new Fl_Double_Window(300, 520, "Model Properties");
  // Five sunken frames sit behind the fields to group them; everything created before end()
  // becomes a child of w.
  for (const auto& f : {std::array<int, 4>{5, 5, 290, 65}, {5, 75, 290, 115}, {5, 195, 290, 90},
                        {5, 290, 290, 90}, {5, 385, 290, 90}})
    new Fl_Box(FL_THIN_DOWN_FRAME, f[0], f[1], f[2], f[3], nullptr);
  for (int i = 0; i < kModelPropertyFieldCount; ++i) {
    const ModelPropertyField& f = kModelPropertyFields[size_t(i)];
    Fl_Widget* field;
    if (i == kCentreOfMassField) {
      dialog.centre = new Fl_Output(kFieldX, f.y, kFieldW, kFieldH, f.label);
      dialog.centre->textsize(kFontSize);
      field = dialog.centre;
    } else {
      auto* out = new Fl_Value_Output(kFieldX, f.y, kFieldW, kFieldH, f.label);
      out->textsize(kFontSize);
      out->value(0);
      if (i < 2) out->step(1);  // counts show as whole numbers
      dialog.numbers[size_t(i)] = out;
      field = out;
    }
    field->labelsize(kFontSize);
    if (f.tooltip) field->tooltip(f.tooltip);
  }
  auto* apply = new Fl_Button(140, 490, 70, 20, "Apply");
  apply->labelsize(kFontSize);
  apply->tooltip("Press to display model properties.");
  apply->callback(UpdateModelProperties);
  auto* ok = new Fl_Button(215, 490, 70, 20, "OK");
  ok->labelsize(kFontSize);
  ok->tooltip("Press to close the dialog.");
  ok->callback(CloseModelPropertiesCallback);
  w->end();
  // The window is placed 10 right of and 60 below the anchor; with no anchor the toolkit places
  // it.
  if (anchor) w->position(anchor->x() + 10, anchor->y() + 60);
  w->callback(CloseModelPropertiesCallback);
  w->set_non_modal();
  dialog.window = w;
  w->show();
}

void UpdateModelProperties(Fl_Widget*, void*) {
  if (!dialog.window) return;
  const ModelPropertyValues v = ComputeModelProperties();
  const auto numbers = ModelPropertyNumbers(v);
  for (int i = 0; i < kModelPropertyFieldCount; ++i)
    if (dialog.numbers[size_t(i)]) dialog.numbers[size_t(i)]->value(numbers[size_t(i)]);
  // The centre field is text from FormatCentreOfMass, not part of the number list.
  dialog.centre->value(FormatCentreOfMass(v.centre).c_str());
}

void CloseModelPropertiesCallback(Fl_Widget*, void*) {
  if (!dialog.window) return;
  dialog.window->hide();
  // delete_widget defers the deletion. Resetting the record nulls every pointer, so Update and
  // Close do nothing until the next show.
  Fl::delete_widget(dialog.window);
  dialog = Dialog();
}

void RegisterModelPropertiesCommand() {
  RegisterCommand("ShowModelProperties", [] { ShowModelProperties(); });
}
