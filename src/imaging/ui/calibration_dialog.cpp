/*
 * Builds the camera calibration dialog from a table of seven spinner rows; "Select Images" copies
 * their values, asks for the first image file and passes the image names and converted values to
 * CalibrateIntrinsics. It also runs the calibration's image windows: one ImageBox per name, kept
 * in ImageWindows for reuse, and a key wait that swaps the toolkit's event dispatch for TakeKeys
 * so that a key pressed in those windows ends the wait. RegisterCalibrationDialog installs these
 * window functions into CalibrationWindowHooks.
 */
#include "imaging/ui/calibration_dialog.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Spinner.H>

#include <chrono>
#include <map>
#include <memory>
#include <string>

#include "app/ui/shell_state.h"
#include "app/ui/main_window.h"
#include "imaging/camera_calibration.h"
#include "imaging/ui/quorvel_image_box.h"
#include "model/command_registry.h"
#include "platform/dialogs.h"
#include "imaging/ui/quorvel_window_hints.h"

Fl_Window* CalibrationDialog = nullptr;
Fl_Spinner* CalibrationSpinners[7] = {};

namespace {

struct SpinnerRow {
  const char* label;
  int y;
  double value, minimum, maximum, step;
  const char* tip;
};

// Rows follow the order of CalibrationSpinners, and SelectCalibrationImagesCallback reads the
// values by these indices, so reordering rows changes what reaches the calibration.
const SpinnerRow kRows[7] = {
    {"Image Width: ", 15, 640, 0, 100000, 1, "Specify the width of image (total number of horizontal pixels)."},
    {"Image Height: ", 40, 480, 0, 100000, 1, "Specify the height of image (total number of vertical pixels)."},
    {"Squares in Horizontal: ", 65, 16, 0, 100000, 1,
     "Specify the total number of squares in horizontal direction (all white + black squares). "
     "Wrong input may create system unstable."},
    {"Squares in Vertical: ", 90, 13, 12, 100000, 1,
     "Specify the total number of squares in vertical direction (all white + black squares). "
     "Wrong input may create system unstable."},
    {"Size of One Square: ", 115, 14, 0, 100000, 0.1, "Specify the size of one square in millimeter."},
    {"Total Images: ", 140, 15, 1, 1000, 1,
     "Specify the number of total images that you have captured for the camera calibration."},
    {"Image for Extrinsics: ", 165, 3, 1, 1000, 1,
     "Specify the number of that image, you want to compute the Extrinsics. Which image you want "
     "to process for Extrinsics calculations ?"},
};

// The calibration's image windows by name, and the key the wait took.
std::map<std::string, std::unique_ptr<Quorvel::ImageBox>> ImageWindows;
// -1 means no key yet; WaitImageKey resets it before each wait and TakeKeys sets it.
int KeyPressed = -1;

bool IsImageWindow(const Fl_Window* window) {
  for (const auto& entry : ImageWindows)
    if (entry.second->GetWin() == window) return true;
  return false;
}

bool AnyImageWindowShown() {
  for (const auto& entry : ImageWindows)
    if (entry.second->GetWin()->shown()) return true;
  return false;
}

// Keys in the image windows go to the wait, not to the windows (Escape
// would close them).
int TakeKeys(int event, Fl_Window* window) {
  // Only key events aimed at an image window are taken; every other event goes to the toolkit's
  // default handling through Fl::handle_.
  if ((event == FL_KEYDOWN || event == FL_SHORTCUT) && window && IsImageWindow(window)) {
    const int key = Fl::event_key();
    // Escape and Enter map to 27 and 13, and other keys keep their low byte ('a' gives 97);
    // returning 1 marks the event as used, so the window never sees it.
    KeyPressed = key == FL_Escape ? 27 : key == FL_Enter ? 13 : key & 0xff;
    return 1;
  }
  return Fl::handle_(event, window);
}

void ShowImageWindowAt(const std::string& name, const cv::Mat& image, int x) {
  // operator[] inserts an empty entry for a new name, so a new name gets a window created here and
  // a known name reuses its window.
  auto& window = ImageWindows[name];
  const std::string title = name + " - KvqScanner Image Viewer";
  if (!window) window = std::make_unique<Quorvel::ImageBox>(x, 200, image.cols, image.rows, title.c_str());
  window->SetWinSize(image.cols, image.rows, 0);
  window->SetWinPosition(x, 200);
  // A clone, so the window keeps its own pixels even when the caller's matrix changes or is
  // released.
  window->SetImage(image.clone());
  window->Show();
  window->SetIcon(101);
}

int WaitImageKey(int milliseconds) {
  if (!AnyImageWindowShown()) return -1;
  KeyPressed = -1;
  // The previous dispatch is put back after the loop, so keys are intercepted only during this
  // wait.
  const auto previous = Fl::event_dispatch();
  Fl::event_dispatch(TakeKeys);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  // Waits in slices of at most 0.05 s; a positive limit shortens the last slice (120 ms gives
  // about 50, 50 and 20 ms), and a limit of 0 or less waits until a key arrives or every image
  // window is hidden, which returns -1.
  while (KeyPressed < 0 && AnyImageWindowShown()) {
    double wait = 0.05;
    if (milliseconds > 0) {
      const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) break;
      wait = std::min(wait, left);
    }
    Fl::wait(wait);
  }
  Fl::event_dispatch(previous);
  return KeyPressed;
}

void CloseImageWindow(const std::string& name) {
  const auto found = ImageWindows.find(name);
  // Only hidden: the ImageBox stays in the map for the next ShowImageWindowAt with that name, and
  // an unknown name is ignored.
  if (found != ImageWindows.end()) found->second->GetWin()->hide();
}

void CloseCallback(Fl_Widget*, void*) { CloseCalibrationDialogCallback(); }
void SelectCallback(Fl_Widget*, void*) { SelectCalibrationImagesCallback(); }

}  // namespace

void ShowCameraCalibrationDialog() {
  if (Quorvel::ActivateIfOpen(CalibrationDialog)) return;
  Fl_Group* building = Fl_Group::current();
  // With no current group, the new window is top-level instead of being added to a group under
  // construction; that group is restored afterwards.
  Fl_Group::current(nullptr);
  const int x = MainWindow ? MainWindow->x() + 10 : 10, y = MainWindow ? MainWindow->y() + 60 : 60;
  auto* window = new Fl_Double_Window(x, y, 210, 225, "Camera Calibration");
  window->color(fl_rgb_color(240, 240, 240));
  window->callback(CloseCallback);
  auto* frame = new Fl_Box(5, 5, 200, 215);
  frame->box(FL_THIN_DOWN_FRAME);
  frame->color(fl_rgb_color(240, 240, 240));
  for (int i = 0; i < 7; ++i) {
    const SpinnerRow& row = kRows[i];
    auto* s = new Fl_Spinner(125, row.y, 70, 20, row.label);
    s->labelsize(11);
    // The square size, with step 0.1, gets a float input whose "%.*f" format takes its decimals
    // from the step; the other rows accept only integers.
    if (row.step < 1) {
      s->type(FL_FLOAT_INPUT);
      s->format("%.*f");
    } else {
      s->type(FL_INT_INPUT);
    }
    s->range(row.minimum, row.maximum);
    s->step(row.step);
    s->value(row.value);
    s->tooltip(row.tip);
    CalibrationSpinners[i] = s;
  }
  auto* select = new Fl_Button(20, 190, 175, 20, "Select Images");
  select->labelsize(11);
  select->tooltip(
      "Pick images for the calibration computation. The output files of Intrinsics and "
      "Extrinsics can be found at C:\\Program Files\\SORVANE SCANNER\\Samples\\calibration_images\\");
  select->callback(SelectCallback);
  window->end();
  Fl_Group::current(building);
  CalibrationDialog = window;
  window->show();
}

void CloseCalibrationDialogCallback() {
  if (!CalibrationDialog) return;
  CalibrationDialog->hide();
  // The window is deleted once the current event is done; the pointers are cleared now so that
  // nothing reads the spinners of a dying window.
  Fl::delete_widget(CalibrationDialog);
  CalibrationDialog = nullptr;
  for (Fl_Spinner*& s : CalibrationSpinners) s = nullptr;
}

void SelectCalibrationImagesCallback() {
  if (!CalibrationDialog) return;
  // The values as they stand when the images are picked.
  double v[7];
  for (int i = 0; i < 7; ++i) v[i] = CalibrationSpinners[i]->value();
  // ChooseFile writes the chosen filter entry through this pointer, which is reset to 0 before
  // each request.
  static int chosen_entry = 0;
  platform::FileRequest request;
  request.kind = platform::FileDialogKind::OpenFile;
  request.title = "Open File";
  request.filter = kCalibrationImageFilter;
  request.filter_index = 0;
  chosen_entry = 0;
  request.chosen_filter_index = &chosen_entry;
  const std::string chosen = platform::ChooseFile(request);
  if (chosen.empty()) return;
  const int n = int(v[5]);
  const std::vector<std::string> names = CalibrationFileList(chosen, chosen_entry + 1, n);
  // The 1-based image for extrinsics becomes an index (3 gives 2), and squares across and down are
  // each passed minus one (16 and 13 give 15 and 12).
  CalibrateIntrinsics(int(v[6]) - 1, names, n, int(v[0]), int(v[1]), int(v[2]) - 1, int(v[3]) - 1,
                      float(v[4]));
}

void RegisterCalibrationDialog() {
  RegisterCommand("ShowCameraCalibrationDialog", ShowCameraCalibrationDialog);
  CalibrationWindowHooks.show = ShowImageWindowAt;
  CalibrationWindowHooks.wait_key = WaitImageKey;
  CalibrationWindowHooks.close = CloseImageWindow;
}
