/*
 * Builds and runs the non-modal "Sinusoidal Fringe Pattern Generation" dialog. Its five spinners
 * hold the parameters that the Generate button passes to GenerateFringePatterns, and the type
 * choice writes FringePatternSet.FringeType. Show Pattern and Show Plot both check that slot 0 of
 * FringePatternSet exists, turn it into an 8-bit image and display it in an image window that
 * replaces the previous one. Closing the dialog deletes it and nulls every global widget pointer,
 * so the guards in the other callbacks and the reopen check see no dialog.
 */
#include "scanning/ui/fringe_pattern_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Menu_Item.H>

#include <cstdio>
#include <cstring>
#include <memory>

#include <opencv2/core/core_c.h>

#include "app/ui/main_window.h"
#include "app/ui/shell_state.h"
#include "imaging/quorvel/vxe_img_utilities.h"
#include "imaging/ui/quorvel_image_box.h"
#include "imaging/ui/quorvel_window_hints.h"
#include "model/command_registry.h"
#include "platform/dialogs.h"
#include "scanning/fringe_patterns.h"
#include "scanning/state.h"

// Set only after the dialog is fully built and reset to null on close, so a non-null value means
// the spinner pointers below refer to live widgets.
Fl_Double_Window* FringePatternDialog = nullptr;
Fl_Spinner* FringePitchSpinner = nullptr;
Fl_Spinner* FringeWidthSpinner = nullptr;
Fl_Spinner* FringeHeightSpinner = nullptr;
Fl_Spinner* FringeAverageSpinner = nullptr;
Fl_Spinner* FringeModulationSpinner = nullptr;

namespace {

// The order is significant: the entry's index plus one is the FringeType value, so "Vertical
// 3-Step" is type 1 and "Horizontal 7-Step" is type 8.
const char* const kTypeLabels[8] = {"Vertical 3-Step",   "Vertical 4-Step",   "Vertical 5-Step",
                                    "Vertical 7-Step",   "Horizontal 3-Step", "Horizontal 4-Step",
                                    "Horizontal 5-Step", "Horizontal 7-Step"};
const char* const kTypeTip =
    "Select one of the Phase Shifting algorithms.\n\nThe phase shifts for 3-step are -2Pi/3, 0, "
    "2Pi/3.\nThe phase shifts for 4-step are 0, Pi/2, Pi, 3Pi/2.\nThe phase shifts for 5-step are "
    "-Pi, -Pi/2, 0,  Pi/2, Pi.\nThe phase shifts for 7-step are -Pi, -Pi/2, 0,  Pi/2, Pi, 3Pi/2, "
    "2Pi.";
const char* const kNotGenerated = "Ops! Sinusoidal Patterns are not generated yet!";

// The windows of "Show Pattern" and "Show Plot"; each new show replaces the
// last one.
std::unique_ptr<Quorvel::ImageBox> pattern_window;
std::unique_ptr<Quorvel::ImageBox> plot_window;

// Every spinner sits in the left column at x 125 and is 70 by 20. Integer spinners use an integer
// input field and the "%.0f" display format.
Fl_Spinner* MakeSpinner(int y, const char* label, bool integer, double value, double minimum,
                        double maximum, double step, const char* tip) {
  auto* s = new Fl_Spinner(125, y, 70, 20, label);
  s->type(integer ? FL_INT_INPUT : FL_FLOAT_INPUT);
  s->format(integer ? "%.0f" : "%.*f");
  s->range(minimum, maximum);
  s->step(step);
  s->value(value);
  s->labelsize(11);
  s->textsize(11);
  s->tooltip(tip);
  return s;
}

// Buttons form the right column at x 210. A null tip leaves the tooltip unset.
Fl_Button* MakeButton(int y, const char* label, const char* tip) {
  auto* b = new Fl_Button(210, y, 120, 20, label);
  b->labelsize(11);
  if (tip) b->tooltip(tip);
  return b;
}

// An 8-bit copy of slot 0: absolute values, rounded and saturated.
cv::Mat FirstPattern8() {
  cv::Mat image8;
  const cv::Mat& slot = FringePatternSet.Slots[0];
  // An 8-bit slot is cloned so the caller never shares the slot's memory. Any other depth goes
  // through convertScaleAbs with scale 1 and offset 0, so -3.6 becomes 4 and 300 becomes 255.
  if (slot.depth() == CV_8U)
    image8 = slot.clone();
  else
    cv::convertScaleAbs(slot, image8, 1, 0);
  return image8;
}

void ShowInBox(std::unique_ptr<Quorvel::ImageBox>& box, const cv::Mat& image, const char* title) {
  // Assigning to the unique_ptr destroys the window it held before, so at most one window of each
  // kind exists. The new window is placed at (100, 100) and sized to the image.
  box = std::make_unique<Quorvel::ImageBox>(100, 100, image.cols, image.rows, title);
  box->SetImage(image);
  box->SetWinResizable();
  box->Show(true);
}

}  // namespace

// The type is found by comparing the item's label with kTypeLabels; the item's user data is not
// used. For example, "Horizontal 3-Step" is entry 4, so FringeType becomes 5. A label that matches
// nothing leaves the type unchanged.
void FringeTypeChoiceCallback(Fl_Widget* widget, void*) {
  const Fl_Menu_Item* item = static_cast<Fl_Choice*>(widget)->mvalue();
  if (!item) {
    std::printf("NULL\n");
    return;
  }
  for (int i = 0; i < 8; ++i)
    if (item->label() && std::strcmp(item->label(), kTypeLabels[i]) == 0)
      FringePatternSet.FringeType = i + 1;
}

void GenerateFringePatternsCallback(Fl_Widget*, void*) {
  // The spinner pointers are null once the dialog has closed, so this check comes before any of
  // them is read.
  if (!FringePatternDialog) return;
  // Pitch, width and height are truncated to int. Average and modulation stay double, because they
  // step by 0.5.
  GenerateFringePatterns(static_cast<int>(FringePitchSpinner->value()),
                         FringeAverageSpinner->value(), FringeModulationSpinner->value(),
                         static_cast<int>(FringeWidthSpinner->value()),
                         static_cast<int>(FringeHeightSpinner->value()));
}

void ShowFringePatternCallback(Fl_Widget*, void*) {
  if (!FringeSlotPresent(0)) {
    platform::ShowInformation("Information", kNotGenerated);
    return;
  }
  ShowInBox(pattern_window, FirstPattern8(), "Sinusoidal Fringe Pattern");
}

void ShowFringePlotCallback(Fl_Widget*, void*) {
  if (!FringeSlotPresent(0)) {
    platform::ShowInformation("Information", kNotGenerated);
    return;
  }
  cv::Mat image8 = FirstPattern8();
  // cvIplImage builds a header over image8's pixels without copying them. image8 must therefore
  // stay alive until the plotting call returns.
  IplImage header = cvIplImage(image8);
  int x = 0, y = 0, w = 0, h = 0;
  Fl::screen_work_area(x, y, w, h);
  IplImage* plot = Quorvel::VxeImgUtilities::GetPlottedImageFromInputImage(
      &header, false, false, false, true, false, true, false, 150, 150, 150, "RGB", "Sin Curve",
      w - 200, image8.rows, 30, -1);
  if (!plot) return;
  // cvarrToMat only wraps the plot's pixels. The clone copies them before cvReleaseImage frees the
  // buffer.
  ShowInBox(plot_window, cv::cvarrToMat(plot).clone(), "Sinusoidal Fringe Pattern Plot");
  cvReleaseImage(&plot);
}

void CloseFringePatternDialogCallback(Fl_Widget*, void*) {
  if (!FringePatternDialog) return;
  FringePatternDialog->hide();
  // The window is hidden first, and delete_widget postpones the actual deletion until the event
  // loop is safe to do it. The spinners are children of the window and go with it, hence the
  // pointers are nulled.
  Fl::delete_widget(FringePatternDialog);
  FringePatternDialog = nullptr;
  FringePitchSpinner = FringeWidthSpinner = FringeHeightSpinner = nullptr;
  FringeAverageSpinner = FringeModulationSpinner = nullptr;
}

void RedrawWidgetCallback(void* data) {
  if (data) static_cast<Fl_Widget*>(data)->redraw();
}

void ShowFringePatternDialog() {
  // An open dialog is brought forward rather than duplicated.
  if (Quorvel::ActivateIfOpen(FringePatternDialog)) return;
  auto* w = new Fl_Double_Window(355, 150, "Sinusoidal Fringe Pattern Generation");
  w->color(static_cast<Fl_Color>(0xf0f0f000));
  auto* frame = new Fl_Box(FL_THIN_DOWN_FRAME, 5, 5, 345, 140, nullptr);
  frame->color(static_cast<Fl_Color>(0xf0f0f000));
  FringePitchSpinner = MakeSpinner(15, "Pitch:  ", true, 32, 1, 360, 1,
                                   "Specify the pitch of the fringe.");
  FringeWidthSpinner = MakeSpinner(
      40, "Pattern Width:  ", true, 512, 2, 1000000, 1,
      "Specify the pattern width in pixels. \n\nNote: This will also be the width of the "
      "Real-time Virtual 3D Scanner's screen.");
  FringeHeightSpinner = MakeSpinner(
      65, "Pattern Height:  ", true, 512, 2, 1000000, 1,
      "Specify the pattern height in pixels. \n\nNote: This will also be the height of the "
      "Real-time Virtual 3D Scanner's screen.");
  FringeAverageSpinner = MakeSpinner(90, "Average Intensity:  ", false, 127.5, 0, 255, 0.5,
                                     "Specify the value of average intensity. (Range: 0 ~ 255)");
  FringeModulationSpinner =
      MakeSpinner(115, "Intensity Modulation:  ", false, 127.5, 0, 255, 0.5,
                  "Specify the value of intensity modulation. (Range: 0 ~ 255)");
  auto* choice = new Fl_Choice(210, 15, 120, 20);
  choice->textsize(11);
  choice->tooltip(kTypeTip);
  for (int i = 0; i < 8; ++i) {
    // Each item is a radio item that carries i + 1 as user data and uses the shared type callback.
    const int index = choice->add(kTypeLabels[i], 0, FringeTypeChoiceCallback,
                                  reinterpret_cast<void*>(static_cast<long>(i + 1)), FL_MENU_RADIO);
    // The radio mark shows the type in force.
    if (i + 1 == FringePatternSet.FringeType) {
      // menu() returns a const array, so a cast is needed to set the radio mark; value(index)
      // makes the choice display the item. If FringeType lies outside 1..8, no item is
      // preselected.
      const_cast<Fl_Menu_Item*>(choice->menu())[index].set();
      choice->value(index);
    }
  }
  MakeButton(40, "Generate", nullptr)->callback(GenerateFringePatternsCallback);
  MakeButton(65, "Show Pattern", "Press to show one of the generated sin patterns.")
      ->callback(ShowFringePatternCallback);
  Fl_Button* plot = MakeButton(90, "Show Plot", "Press to show one of the generated pattern's curve plot.");
  plot->color(static_cast<Fl_Color>(0xebebeb00));
  plot->callback(ShowFringePlotCallback);
  MakeButton(115, "Save To Disk", "Save all generated patterns to the disk.")
      ->callback([](Fl_Widget*, void*) { SaveFringePatternsCallback(); });
  w->end();
  // The window's close button deletes the dialog through this callback instead of only hiding it.
  w->callback(CloseFringePatternDialogCallback);
  FringePatternDialog = w;
  // The dialog is offset 10 right and 60 down from the main window, or from the first window if
  // there is no main window. It is left where it is if that anchor is the dialog itself.
  const Fl_Window* anchor = MainWindow ? static_cast<Fl_Window*>(MainWindow) : Fl::first_window();
  if (anchor && anchor != w) w->position(anchor->x() + 10, anchor->y() + 60);
  w->set_non_modal();
  w->show();
}

void RegisterFringePatternDialogCommands() {
  RegisterCommand("ShowFringePatternDialog", ShowFringePatternDialog);
}
