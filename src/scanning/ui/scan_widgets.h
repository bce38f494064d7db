#pragma once
// The widget makers and choice menus that the scanner's windows share (the
// scanning module and the virtual scanner), so that both look and behave
// alike.
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Spinner.H>

#include <cstddef>
#include <string>

#include "app/ui/slider_input.h"
#include "scanning/ui/scanning_module_window.h"

namespace scan_ui {

struct ChoiceRow {
  const char* label;
  ScanChoiceItem item;  // command null: no callback of its own
  int flags;
};

// Runs the command of the item's ScanChoiceItem.
void ChoiceItemCallback(Fl_Widget* widget, void* data);
// Fills the choice with a copy of the rows (so every window starts from the
// initial flags); items of a missing command are inactive; items without a
// command carry their value as user data. Shows the title.
void FillChoice(Fl_Choice* choice, const ChoiceRow* rows, size_t count);
template <size_t N>
void FillChoice(Fl_Choice* choice, const ChoiceRow (&rows)[N]) {
  FillChoice(choice, rows, N);
}

void StyleSpinner(Fl_Spinner* s, double value, double minimum, double maximum, double step,
                  bool label_left);
Fl_Spinner* Spinner(int x, int y, int w, int h, const char* label, double value, double minimum,
                    double maximum, double step, const char* tip, bool label_left = false);
// A frame with its title at the top inside.
Fl_Box* Frame(Fl_Boxtype box, int x, int y, int w, int h, const char* title);
// A control that runs a registry command, inactive while it is missing.
void RunsCommand(Fl_Widget* w, const char* command);
Fl_Button* Button(int x, int y, int w, int h, const char* label, const char* tip);
Fl_Choice* Choice(int x, int y, int w, int h, const char* label, const char* tip);
Fl_Check_Button* Check(int x, int y, int w, int h, const char* label, int value, const char* tip);
Fl_Light_Button* Light(int x, int y, int w, int h, const char* label, const char* tip);
FL_SliderInputFloat* FloatSlider(int y, const char* label, double value, const char* tip);

// Tooltips both windows carry.
extern const char* const kResidueTip;
extern const char* const kRangeTip;
extern const char* const kDistanceTip;
extern const char* const kBaselineTip;
extern const char* const kFocalTip;
extern const std::string kXFactorTip, kYFactorTip, kZFactorTip;
extern const char* const kRenderTip;
extern const char* const kMeshFilterTip;
extern const char* const kTriangulationTip;
extern const char* const kOffScanningTip;
extern const char* const kScannedTip;
extern const char* const kExportTip;

}  // namespace scan_ui
