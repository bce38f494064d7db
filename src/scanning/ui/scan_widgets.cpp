/*
 * Builds the widgets, menus and tooltips that the scanning module and the virtual scanner both
 * use, so they share sizes, colours, label placement and behaviour. Choice menus are filled from
 * ChoiceRow tables: a row with a command runs that registry command when picked, and a row without
 * one carries its number as user data for the choice's own callback. RunsCommand ties a widget to
 * a registry command and greys it when that command is missing at the time the widget is built, so
 * commands must be registered before the windows are made. The tooltip texts are plain constants,
 * the three factor tips built when the program starts.
 */
#include "scanning/ui/scan_widgets.h"

#include <FL/Fl_Menu_Item.H>

#include <cstring>
#include <string>
#include <vector>

#include "model/command_registry.h"

namespace scan_ui {

// The data is the ScanChoiceItem of the row picked; a null item or a null command does nothing.
void ChoiceItemCallback(Fl_Widget*, void* data) {
  const auto* item = static_cast<const ScanChoiceItem*>(data);
  if (item && item->command) RunCommand(item->command);
}

void FillChoice(Fl_Choice* choice, const ChoiceRow* rows, size_t N) {
  // One item more than rows: an FLTK menu array ends with an all-zero item.
  std::vector<Fl_Menu_Item> items(N + 1);
  bool actions = false;
  for (size_t i = 0; i < N; ++i) {
    Fl_Menu_Item& m = items[i];
    // Every field not set below stays zero, so an item has no shortcut, no submenu and default
    // font settings.
    std::memset(&m, 0, sizeof m);
    m.text = rows[i].label;
    m.flags = rows[i].flags;
    if (rows[i].item.command) {
      m.callback_ = ChoiceItemCallback;
      // The item points into the rows table, so the table must outlive the choice; the tables
      // given to this function are static arrays.
      m.user_data_ = const_cast<ScanChoiceItem*>(&rows[i].item);
      actions = true;
      // Checked only once, when the menu is filled: a command registered later leaves its item
      // inactive.
      if (!CommandExists(rows[i].item.command)) m.flags |= FL_MENU_INACTIVE;
    } else {
      // The row's number travels as a pointer-sized value, to be read back by a callback that
      // casts it to an integer.
      m.user_data_ = reinterpret_cast<void*>(rows[i].item.value);
    }
  }
  std::memset(&items[N], 0, sizeof(Fl_Menu_Item));
  // The choice keeps its own copy of the items, so the temporary vector may go away when this
  // returns.
  choice->copy(items.data());
  // Item 0 is the title row, so a freshly filled choice shows its title rather than a choice.
  choice->value(0);
  // An action runs each time it is picked, also when it is the item shown
  // (exporting twice in a row writes twice).
  if (actions) choice->when(FL_WHEN_RELEASE_ALWAYS);
}

void StyleSpinner(Fl_Spinner* s, double value, double minimum, double maximum, double step,
                  bool label_left) {
  s->type(FL_FLOAT_INPUT);
  // With "%.*f" FLTK's spinner takes the number of decimals from the step, so a step of 0.001
  // shows three decimals and a step of 1 shows none.
  s->format("%.*f");
  s->range(minimum, maximum);
  s->step(step);
  s->value(value);
  s->labelsize(10);
  s->textsize(10);
  // Labels left of the box suit the tight setup grid; above it is the default for the other
  // spinners.
  s->align(label_left ? FL_ALIGN_LEFT : FL_ALIGN_TOP);
}

Fl_Spinner* Spinner(int x, int y, int w, int h, const char* label, double value, double minimum,
                    double maximum, double step, const char* tip, bool label_left) {
  auto* s = new Fl_Spinner(x, y, w, h, label);
  StyleSpinner(s, value, minimum, maximum, step, label_left);
  // A null tip leaves the widget without a tooltip.
  if (tip) s->tooltip(tip);
  return s;
}

Fl_Box* Frame(Fl_Boxtype box, int x, int y, int w, int h, const char* title) {
  auto* f = new Fl_Box(box, x, y, w, h, title);
  f->labelfont(FL_HELVETICA_BOLD);
  f->labelsize(11);
  // The title is drawn inside the box at its top, so the controls placed below it must leave room.
  f->align(FL_ALIGN_TOP | FL_ALIGN_INSIDE);
  f->color(fl_rgb_color(230, 230, 230));
  return f;
}

void RunsCommand(Fl_Widget* w, const char* command) {
  // The command name is passed as user data; FLTK takes user data as void*, so the const is cast
  // away, and RunCommandCallback only reads it.
  w->callback(RunCommandCallback, const_cast<char*>(command));
  // Greyed only if the command is missing now; registering it later does not activate the widget.
  if (!CommandExists(command)) w->deactivate();
}

Fl_Button* Button(int x, int y, int w, int h, const char* label, const char* tip) {
  auto* b = new Fl_Button(x, y, w, h, label);
  b->labelsize(11);
  b->color(fl_rgb_color(240, 240, 240));
  if (tip) b->tooltip(tip);
  return b;
}

Fl_Choice* Choice(int x, int y, int w, int h, const char* label, const char* tip) {
  auto* c = new Fl_Choice(x, y, w, h, label);
  c->align(FL_ALIGN_TOP);
  c->labelsize(10);
  c->textsize(10);
  c->color(fl_rgb_color(230, 230, 230));
  if (tip) c->tooltip(tip);
  return c;
}

// The value is the check's initial state, 1 checked and 0 clear.
Fl_Check_Button* Check(int x, int y, int w, int h, const char* label, int value, const char* tip) {
  auto* b = new Fl_Check_Button(x, y, w, h, label);
  b->labelfont(FL_HELVETICA);
  b->labelsize(11);
  b->down_box(FL_DOWN_BOX);
  b->value(value);
  b->tooltip(tip);
  return b;
}

Fl_Light_Button* Light(int x, int y, int w, int h, const char* label, const char* tip) {
  auto* b = new Fl_Light_Button(x, y, w, h, label);
  b->labelsize(11);
  b->color(fl_rgb_color(240, 240, 240));
  b->tooltip(tip);
  return b;
}

FL_SliderInputFloat* FloatSlider(int y, const char* label, double value, const char* tip) {
  auto* s = new FL_SliderInputFloat(y, label);
  s->labelsize(10);
  s->color(fl_rgb_color(240, 240, 240));
  s->slider->color(fl_rgb_color(240, 240, 240));
  s->input->textsize(9);
  // Slider range and step belong to the inner slider and are set before SetValue, so the value
  // lands in range [-100, 100] with steps of 0.1.
  s->slider->bounds(-100, 100);
  s->slider->step(0.1);
  s->SetValue(value);
  // The tooltip is set on the group, the slider and the input field, so hovering any part shows
  // it.
  s->tooltip(tip);
  s->slider->tooltip(tip);
  s->input->tooltip(tip);
  return s;
}

// ---- texts both windows carry ------------------------------------------------

const char* const kResidueTip =
    "It is a residues removal threshold value. If you see any discontinuities in the scanned "
    "mesh/pointcloud then adjust this value, all those pixel that create problems in "
    "unwrapping will be discarded. Most effective values are from 0.04 to 0.20. Try with 0.04 "
    "and see the result.";
const char* const kRangeTip =
    "Range threshold removes the background noise and it is very important parameter for "
    "scanning. Test with 0.001 value and see the result. (Higher the value higher the removal "
    "rate and vice versa.)";
const char* const kDistanceTip =
    "L is the working distance between the reference plane and the entrance pupil of camera "
    "and projector.";
const char* const kBaselineTip =
    "D represents the distance between the entrance pupil of the camera and the exit pupil of "
    "the projector.";
const char* const kFocalTip = "f is the focal length of the camera lens.";
namespace {
// Fills the axis name into the text three times; kXFactorTip, for example, speaks of the
// X-coordinate and the X-axis throughout.
std::string FactorTip(const char* axis) {
  return std::string("This is the tolerance value of the scanned point cloud's ") + axis +
         "-coordinate. Sometime we need to adjust the scanned model in " + axis +
         "-axis for the exact measurement. In order to do so, this value will be multiplied "
         "with the " +
         axis +
         " coordinate of each vertex of the scanned point cloud. If you "
         "don't want to adjust the scanned point cloud in " +
         axis + "-axis, just leave it to 1.";
}
}  // namespace
// Built during static initialisation and later read through c_str(), so the pointer taken for a
// widget stays valid for the program's lifetime.
const std::string kXFactorTip = FactorTip("X");
const std::string kYFactorTip = FactorTip("Y");
const std::string kZFactorTip = FactorTip("Z");
const char* const kRenderTip =
    "Adjust the value of rendering details. It is the increment value of the point data "
    "array. For example, if the value is 5, it means 4 points are skipped for rendering, only "
    "the 5th point is considered for the rendering on the screen.";
const char* const kMeshFilterTip =
    "If it is checked, a fast mesh filter (can also be accessed from 'Menu->Rendering->Data "
    "Reduction->Fast Mesh Filter' for post-processing) will be applied to the scanned mesh "
    "that will remove the un-necessary triangles, it may little reduce the speed of real-time "
    "scanning.";
const char* const kTriangulationTip =
    "Press to start triangular mesh rendering of the scanned point cloud. By pressing this "
    "button, scanned point cloud will be converted into triangular mesh and updated at every "
    "single frame. If you are done, press the 'OFF Scanning' button.";
const char* const kOffScanningTip =
    "By pressing this button, scanned point cloud will be converted into triangular mesh and "
    "real-time scanning will be stopped.";
const char* const kScannedTip = "W=Width, H=Height, D=Depth, of the scanned point cloud.";
const char* const kExportTip = "Export the scanned mesh in *.ply file format.";

}  // namespace scan_ui
