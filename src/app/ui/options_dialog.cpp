/*
 * Builds the Options window: spinners bound to float members of the global Settings, plus a
 * start-up window size choice. A table of SpinnerSpec entries drives both the building and the
 * value transfer. LoadSpinnersFromSettings copies Settings into the spinners, and
 * ApplySpinnersToSettings copies finite values back. OptionsWindow holds the single open dialog:
 * showing reuses it when ActivateIfOpen accepts it, closing deletes it, and Apply and Reset act on
 * it and then call HookRedraw. The size choice writes Settings.StartupWindowSize as soon as an
 * item is picked, without Apply.
 */
#include "app/ui/options_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>

#include <cmath>
#include <cstdint>

#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "settings/startup_window_sizes.h"
#include "settings/state.h"

// Null while no dialog is open; Apply and Close test it before use.
OptionsDialog* OptionsWindow = nullptr;

namespace {

Fl_Window* owner_window = nullptr;

// One spinner: its label, its position, the SettingsRecord member it edits, its range and step,
// whether it takes whole numbers, and its tooltip.
struct SpinnerSpec {
  const char* label;
  int x, y;
  // A pointer to member, so one loop can load and store every setting through the global Settings.
  float SettingsRecord::*setting;
  double minimum, maximum, step;
  bool integer;
  const char* tooltip;
};

// The positions lay out two columns, at x 105 and x 290, inside the frames drawn by the
// constructor.
const SpinnerSpec kSpinners[OptionsDialog::kSpinnerCount] = {
    {"Vertex normal:", 105, 20, &SettingsRecord::VertexNormalLength, 0.001, 100000, 0.1, false,
     "Specify the length of vertex normals."},
    {"Face normal:", 290, 20, &SettingsRecord::FaceNormalLength, 0.001, 100000, 0.1, false,
     "Specify the length of face normals."},
    {"Point size:", 105, 50, &SettingsRecord::PointSize, 0.001, 100000, 0.1, false,
     "Specify the point size."},
    {"Dot size:", 290, 50, &SettingsRecord::DotSize, 0.001, 100000, 0.1, false,
     "Specify the dot size."},
    {"Grid size:", 105, 80, &SettingsRecord::GridSize, 0.01, 100000, 0.01, false,
     "Specify the grids size."},
    {"Grid length:", 290, 80, &SettingsRecord::GridLength, 0.001, 1000000, 0.1, false,
     "Specify the grids Length."},
    {"Zoom speed:", 105, 150, &SettingsRecord::ZoomSpeed, 0, 1, 0.001, false,
     "Specify the zoom speed."},
    {"Spin speed:", 290, 150, &SettingsRecord::SpinSpeed, 0, 1, 0.01, false,
     "Specify the spin speed."},
    {"Pan speed:", 105, 180, &SettingsRecord::PanSpeed, 0, 1, 0.001, false,
     "Specify the pan speed."},
    {"Anim speed:", 290, 180, &SettingsRecord::AnimationSpeed, 0, 360, 0.1, false,
     "Specify the speed of scene animation."},
    {"2D mesh res:", 105, 250, &SettingsRecord::ImageToMeshResolution, 1, 100000, 1, true,
     "When you import a picture or 2D image, SORVANE SCANNER construct a 2D mesh according to "
     "the image dimensions. Here specify the value of image to mesh resolution factor, means "
     "that how much dense mesh you want over the image. Lower the value, higher the mesh "
     "density and vice versa. For example: if the imported image dimensions are 512x512, then "
     "how many triangles should be generated in this dimension. 1 means that 2 triangles will "
     "be generated in 4 pixels. 10 means that 2 triangles will be generated in 10x10 pixels."},
    {"Origin axes size:", 290, 250, &SettingsRecord::AxisSize, 0, 1000000, 0.1, false,
     "Specify the size of the 3D XYZ origin (0,0,0) axes. Specify zero(0) in order to disable "
     "it."},
};

// The choice lists the sizes in this order; each item stores its index in
// StartupWindowSizes ("300 x 300", the fourth item, stores 1).
const int kChoiceOrder[] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};

// Creates a bottom-row button at y 475, 80 by 20, in the group being built.
Fl_Button* MakeButton(int x, const char* label, const char* tooltip, Fl_Callback* callback) {
  auto* b = new Fl_Button(x, 475, 80, 20, label);
  b->labelsize(11);
  b->tooltip(tooltip);
  b->callback(callback);
  return b;
}

}  // namespace

OptionsDialog::OptionsDialog() : Fl_Double_Window(400, 500, "Options") {
  // Four sunken frames: sizes, mouse speeds, image mesh and axes, start-up.
  new Fl_Box(FL_THIN_DOWN_BOX, 5, 5, 390, 115, nullptr);
  // Three more frames, each 100 below the one before, under the first.
  for (const int y : {135, 235, 335}) new Fl_Box(FL_THIN_DOWN_BOX, 5, y, 390, 85, nullptr);
  for (int i = 0; i < kSpinnerCount; ++i) {
    const SpinnerSpec& s = kSpinners[i];
    auto* spinner = new Fl_Spinner(s.x, s.y, 80, 24, s.label);
    spinner->labelsize(11);
    spinner->textsize(11);
    // Only the 2D mesh res spinner uses integer input with no decimals.
    spinner->type(s.integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
    spinner->range(s.minimum, s.maximum);
    spinner->step(s.step);
    // "%.*f" shows as many decimals as the step has.
    spinner->format(s.integer ? "%.0f" : "%.*f");
    spinner->tooltip(s.tooltip);
    spinners[i] = spinner;
  }
  // The dialog opens showing the values currently stored in Settings.
  LoadSpinnersFromSettings();

  // 125 wide, not 80: "1024 x 768 - Default" shows whole.
  startup_size = new Fl_Choice(105, 350, 125, 24, "Startup win size:");
  startup_size->labelsize(11);
  startup_size->textsize(11);
  startup_size->tooltip(
      "SORVANE SCANNER will always be opened by having the selected window size. Select the "
      "desired window size that you want to make the default size for SORVANE SCANNER.");
  // Each item carries its StartupWindowSizes index as user data, cast to a pointer-sized integer;
  // StartupSizeItemCallback reads it back.
  for (const int index : kChoiceOrder)
    startup_size->add(StartupWindowSizes[static_cast<std::size_t>(index)].label, 0,
                      StartupSizeItemCallback,
                      reinterpret_cast<void*>(static_cast<std::intptr_t>(index)));
  // Opens on the first item whatever size is stored.
  startup_size->value(0);

  reset_button = MakeButton(145, "Reset", "Reset to default settings.", ResetOptionsCallback);
  apply_button = MakeButton(230, "Apply", "Apply current settings.", ApplyOptionsCallback);
  ok_button = MakeButton(315, "OK", "Close dialog.", CloseOptionsCallback);
  end();
  callback(CloseOptionsCallback);
}

void OptionsDialog::LoadSpinnersFromSettings() {
  // Each float member of Settings is read through its pointer to member and widened to the
  // spinner's double.
  for (int i = 0; i < kSpinnerCount; ++i) spinners[i]->value(Settings.*kSpinners[i].setting);
}

void OptionsDialog::ApplySpinnersToSettings() {
  for (int i = 0; i < kSpinnerCount; ++i) {
    const double v = spinners[i]->value();
    // The spinner holds typed text to its range; a value that is no number
    // never reaches the renderer.
    if (std::isfinite(v)) Settings.*kSpinners[i].setting = static_cast<float>(v);
  }
}

// Once set, this window anchors every later dialog ahead of the calling widget's window.
void SetOptionsDialogOwner(Fl_Window* main_window) { owner_window = main_window; }

void ShowOptionsDialog(Fl_Widget* widget, void*) {
  if (Quorvel::ActivateIfOpen(OptionsWindow)) return;
  // The current group is cleared while the dialog is built, so its window is not added to a group
  // under construction elsewhere; it is restored afterwards.
  Fl_Group* building = Fl_Group::current();
  Fl_Group::current(nullptr);
  auto* dialog = new OptionsDialog();
  Fl_Group::current(building);
  // The dialog sits at the owner set by SetOptionsDialogOwner, or else at the widget's window;
  // with neither, the toolkit places it.
  Fl_Window* anchor = owner_window ? owner_window : widget ? widget->top_window() : nullptr;
  if (anchor) dialog->position(anchor->x() + 10, anchor->y() + 60);
  dialog->set_non_modal();
  OptionsWindow = dialog;
  dialog->show();
}

void ApplyOptionsCallback(Fl_Widget*, void*) {
  if (!OptionsWindow) return;
  OptionsWindow->ApplySpinnersToSettings();
  // Settings change first, then the view redraws with them.
  HookRedraw();
}

void ResetOptionsCallback(Fl_Widget*, void*) {
  // ResetNumericSettings runs even with no dialog open; the spinners reload only when one is open.
  ResetNumericSettings();
  if (OptionsWindow) OptionsWindow->LoadSpinnersFromSettings();
  HookRedraw();
}

void CloseOptionsCallback(Fl_Widget*, void*) {
  if (!OptionsWindow) return;
  OptionsWindow->hide();
  // Hidden dialogs are not reused: the next pick builds a fresh one.
  Fl::delete_widget(OptionsWindow);
  OptionsWindow = nullptr;
}

void StartupSizeItemCallback(Fl_Widget*, void* index) {
  // Casts the item's user data back to the stored index: choosing "300 x 300" stores 1.
  Settings.StartupWindowSize = static_cast<int32_t>(reinterpret_cast<std::intptr_t>(index));
}

void RegisterOptionsDialogCommands() {
  RegisterCommand("ShowOptionsDialog", [] { ShowOptionsDialog(nullptr, nullptr); });
}
