// The camera panel and the camera settings dialogs as widgets under Xvfb:
// the panel's layout against its table, the choices and the custom sizes,
// the start's refusal of an empty ROI, closing the panel during a capture,
// and the settings dialog and the driver settings window on the synthetic
// camera and on a recording stand-in.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Scrollbar.H>
#include <FL/Fl_Spinner.H>
#include <FL/Fl_Value_Slider.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "app/ui/shell_state.h"
#include "app/ui/slider_input.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/cam_para_dialog.h"
#include "imaging/ui/camera_panel.h"
#include "support/scripted_dialogs.h"

namespace {

using testing_support::ScopedScriptedDialogs;

// Light buttons are checked before Fl_Button because they derive from it, and spinners before
// Fl_Group because FLTK's spinner is a group. Dump descends only into what this reports as
// "group", so compound widgets are not opened.
std::string Kind(Fl_Widget* w) {
  if (dynamic_cast<Fl_Spinner*>(w)) return "spinner";
  if (dynamic_cast<Fl_Choice*>(w)) return "choice";
  if (dynamic_cast<Fl_Light_Button*>(w)) return "light";
  if (dynamic_cast<FL_SliderInput*>(w)) return "sliderinput";
  if (dynamic_cast<Fl_Button*>(w)) return "button";
  if (dynamic_cast<Fl_Group*>(w)) return "group";
  return "widget";
}

// A null text prints as "-", so a widget with no label still fills its field.
std::string Quote(const char* s) { return s ? "\"" + std::string(s) + "\"" : "-"; }

// One line a widget: kind, label, geometry, then what the kind has (range,
// step, value, items, state); tooltips separately.
void Dump(Fl_Widget* w, std::ostringstream& out, std::ostringstream& tips) {
  const std::string kind = Kind(w);
  char line[256];
  std::snprintf(line, sizeof line, "%s %s %d,%d,%d,%d", kind.c_str(), Quote(w->label()).c_str(), w->x(),
                w->y(), w->w(), w->h());
  out << line;
  if (auto* s = dynamic_cast<Fl_Spinner*>(w))
    out << " range " << s->minimum() << ".." << s->maximum() << " step " << s->step() << " value "
        << s->value() << " format " << s->format();
  if (auto* c = dynamic_cast<Fl_Choice*>(w)) {
    out << " value " << c->value() << " items";
    // FLTK's size() counts the terminating null item, so the loop stops one short of it.
    for (int i = 0; i < c->size() - 1; ++i) {
      const Fl_Menu_Item& item = c->menu()[i];
      out << " " << Quote(item.label()) << ((item.flags & FL_MENU_DIVIDER) ? "/div" : "");
    }
  }
  if (auto* b = dynamic_cast<Fl_Button*>(w)) {
    out << " value " << int(b->value());
    // A colour is written only when it differs from the default background, so plain buttons stay
    // short in the table.
    if (b->color() != FL_BACKGROUND_COLOR) {
      unsigned char r, g, bl;
      Fl::get_color(b->color(), r, g, bl);
      out << " colour " << int(r) << "," << int(g) << "," << int(bl);
    }
  }
  if (auto* si = dynamic_cast<FL_SliderInput*>(w))
    out << " range " << si->slider->minimum() << ".." << si->slider->maximum() << " value "
        << si->slider->value();
  // Every label of the panel is size 10 but the real-time group's title;
  // the labels sit above their widgets but "Delay"'s, which is left of it.
  if (w->label()) out << " labelsize " << w->labelsize();
  // A label is "left" only when it is aligned left, outside the widget, and neither above nor
  // below it.
  if (w->label() && (w->align() & FL_ALIGN_LEFT) && !(w->align() & FL_ALIGN_INSIDE) &&
      !(w->align() & (FL_ALIGN_TOP | FL_ALIGN_BOTTOM)))
    out << " label left";
  if (!w->active()) out << " inactive";
  out << "\n";
  if (w->tooltip()) tips << Quote(w->label()) << " " << w->tooltip() << "\n";
  auto* g = dynamic_cast<Fl_Group*>(w);
  // Scrollbars are skipped, so scroll groups dump only their content.
  if (g && kind == "group")
    for (int i = 0; i < g->children(); ++i)
      if (!dynamic_cast<Fl_Scrollbar*>(g->child(i))) Dump(g->child(i), out, tips);
}

// A depth-first search for a label. nth skips that many earlier matches, and only plain groups are
// searched into, as in Dump.
Fl_Widget* Find(Fl_Group* g, const std::string& label, int nth = 0) {
  for (int i = 0; i < g->children(); ++i) {
    Fl_Widget* c = g->child(i);
    if (c->label() && label == c->label() && nth-- == 0) return c;
    if (auto* sub = dynamic_cast<Fl_Group*>(c); sub && Kind(c) == "group")
      if (Fl_Widget* found = Find(sub, label, nth)) return found;
  }
  return nullptr;
}

void Pick(Fl_Choice* choice, const std::string& label) {
  // The terminating null item is skipped. A label that matches no item fails the test, and does
  // not quietly pick nothing.
  for (int i = 0; i < choice->size() - 1; ++i)
    if (choice->menu()[i].label() && label == choice->menu()[i].label()) {
      // As a pick by the user: the item's own callback, else the choice's.
      choice->value(i);
      const Fl_Menu_Item& item = choice->menu()[i];
      if (item.callback()) const_cast<Fl_Menu_Item&>(item).do_callback(choice);
      else choice->do_callback();
      return;
    }
  FAIL() << "no item " << label;
}

// Answers the width-and-height box with the two texts (nothing: keeps the
// preset) and OK.
std::pair<std::string, std::string> Typed;
// Polls every 0.05 s until the box titled "Specify width and height!" is open. It takes the box's
// first two children as the width and height inputs, and presses OK through its return button. It
// is armed before the pick, so it runs while the box is showing.
void AnswerSizeBox(void*) {
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) {
    if (!w->label() || std::string(w->label()) != "Specify width and height!") continue;
    auto* width = static_cast<Fl_Input*>(w->child(0));
    auto* height = static_cast<Fl_Input*>(w->child(1));
    if (!Typed.first.empty()) width->value(Typed.first.c_str());
    if (!Typed.second.empty()) height->value(Typed.second.c_str());
    for (int i = 0; i < w->children(); ++i)
      if (dynamic_cast<Fl_Return_Button*>(w->child(i))) w->child(i)->do_callback();
    return;
  }
  Fl::repeat_timeout(0.05, AnswerSizeBox);
}

class CameraPanelTest : public ::testing::Test {
 protected:
  // The panel is built once for the whole suite, so each test must put back any choice it changes.
  static void SetUpTestSuite() {
    RegisterCameraPanel();
    CameraPanel = new Fl_Window(0, 0, kCameraPanelWidth, 595, "Live Camera Module");
    BuildCameraPanel();
    CameraPanel->end();
    CameraPanel->show();
  }
  void SetUp() override {
    CameraTimings = CameraTimingSet{0.0, true};
    // Camera 0 is the synthetic 640x480 source for every test, unless a test points it elsewhere.
    setenv("SORVANE_CAMERA0", "synthetic:640x480@30", 1);
    CameraState.RoiWidth = CameraState.RoiHeight = 400;
  }
  void TearDown() override {
    StopCameraCallback();
    CameraTimings = CameraTimingSet{};
  }
  void StartCamera(ScopedScriptedDialogs& dialogs) {
    // Start asks one question; a scripted No is queued so it does not block.
    dialogs->answers.push_back(platform::Answer::No);
    Find(CameraPanel, "Start Cam")->do_callback();
    ASSERT_TRUE(CameraState.Running);
  }
};

TEST_F(CameraPanelTest, LayoutIsTheTable) {
  std::ostringstream out, tips;
  Dump(CameraPanel->child(0), out, tips);
  std::ifstream expected(SORVANE_PANEL_DUMP);
  std::stringstream text;
  text << expected.rdbuf();
  const std::string dump = out.str() + "--- tooltips\n" + tips.str();
  EXPECT_EQ(dump, text.str());
  // What differs is easier to read in a file.
  if (dump != text.str()) std::ofstream(::testing::TempDir() + "camera_panel_dump.actual") << dump;
  EXPECT_EQ(CameraPanel->resizable(), CameraPanel->child(0));
  EXPECT_EQ(CameraState.RoiWidth, 400);
}

TEST_F(CameraPanelTest, CustomSizesAskAndPrint) {
  auto* roi = static_cast<Fl_Choice*>(Find(CameraPanel, "Desired ROI"));
  Typed = {};
  Fl::add_timeout(0.05, AnswerSizeBox);
  testing::internal::CaptureStdout();
  Pick(roi, "Custom");
  // Empty texts keep the box's preset of 2046. The printed text has no separator between the two
  // values.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CapScrW = 2046CapScrH = 2046\n");
  EXPECT_EQ(CameraState.RoiWidth, 2046);
  EXPECT_EQ(CameraState.RoiHeight, 2046);

  auto* resolution = static_cast<Fl_Choice*>(Find(CameraPanel, "Cam Resolution"));
  // "600x" still yields 600, because the digits before the trailing text are what is read.
  Typed = {"800", "600x"};
  Fl::add_timeout(0.05, AnswerSizeBox);
  testing::internal::CaptureStdout();
  Pick(resolution, "Custom");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "SetCAMWidth = 800SetCAMHeight = 600\n");
  EXPECT_EQ(CameraState.RequestedWidth, 800);
  // The Auto item's label carries trailing spaces, and the pick must match it exactly.
  Pick(resolution, "Auto           ");
  EXPECT_EQ(CameraState.RequestedWidth, 0);
  Pick(resolution, "1280x720");
  EXPECT_EQ(CameraState.RequestedHeight, 720);
  Pick(resolution, "Auto           ");

  // Text that is not a number is 0: the next start refuses.
  Typed = {"abc", "abc"};
  Fl::add_timeout(0.05, AnswerSizeBox);
  testing::internal::CaptureStdout();
  Pick(roi, "Custom");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CapScrW = 0CapScrH = 0\n");
  ScopedScriptedDialogs dialogs;
  Find(CameraPanel, "Start Cam")->do_callback();
  EXPECT_EQ(dialogs->MessageLog(), std::vector<std::string>{"Information|Please select the ROI."});
  EXPECT_FALSE(CameraState.Running);
  Pick(roi, "640x480");
  EXPECT_EQ(CameraState.RoiWidth, 640);
  EXPECT_EQ(CameraState.RoiHeight, 480);
}

TEST_F(CameraPanelTest, ChoicesSetTheCameraState) {
  auto* flip = static_cast<Fl_Choice*>(Find(CameraPanel, "Flip"));
  // "Vertical" turns flipping on about the vertical axis; "Horizontal" also sets the
  // horizontal-axis flag.
  Pick(flip, "Vertical");
  EXPECT_EQ(CameraState.FlipOn, 1);
  EXPECT_EQ(CameraState.FlipAboutHorizontalAxis, 0);
  Pick(flip, "None");
  EXPECT_EQ(CameraState.FlipOn, 0);
  Pick(flip, "Horizontal");
  EXPECT_EQ(CameraState.FlipOn, 1);
  EXPECT_EQ(CameraState.FlipAboutHorizontalAxis, 1);
  Pick(flip, "None");
  Pick(static_cast<Fl_Choice*>(Find(CameraPanel, "Filters")), "BOUNDRY EXTRACTION");
  EXPECT_EQ(CameraState.Filter, CameraFilter::BoundryExtraction);
  Pick(static_cast<Fl_Choice*>(Find(CameraPanel, "Filters")), "NONE");
  EXPECT_EQ(CameraState.Filter, CameraFilter::None);
  Pick(GrayRgbChoice, "GREEN only");
  EXPECT_EQ(CameraState.ColorMode, CameraColorMode::GreenOnly);
  Pick(GrayRgbChoice, "RGB");
  // Widgets the thread reads reach the snapshot.
  RoiXSpinner->value(12);
  RoiXSpinner->do_callback();
  LinesButton->value(1);
  LinesButton->do_callback();
  EXPECT_EQ(CameraPanelSnapshot().roi_x, 12);
  EXPECT_TRUE(CameraPanelSnapshot().lines);
  RoiXSpinner->value(0);
  RoiXSpinner->do_callback();
  LinesButton->value(0);
  LinesButton->do_callback();
}

TEST_F(CameraPanelTest, ClosingThePanelDuringACaptureStopsIt) {
  ScopedScriptedDialogs dialogs;
  // With no capture running, turning recording on enables its two controls. It is turned off again
  // before Start because this test has no video writer.
  RecordVideoButton->value(1);
  RecordVideoButton->do_callback();
  EXPECT_TRUE(RecordOnButton->active());
  EXPECT_TRUE(RecordFpsSpinner->active());
  RecordVideoButton->value(0);  // no writer for this test
  RecordVideoButton->do_callback();
  StartCamera(dialogs);
  EXPECT_EQ(InWindowPreviewButton->value(), 1);
  RecordVideoButton->value(1);
  RecordVideoButton->do_callback();
  // Marking the panel as shown lets the test check that closing resets the flag to 0.
  CameraPanelShown = 1;
  CloseCameraModuleCallback();
  EXPECT_FALSE(CameraState.Running);
  EXPECT_EQ(OpenCaptureGeneration(), 0);
  EXPECT_EQ(RecordVideoButton->value(), 0);
  EXPECT_FALSE(RecordOnButton->active());
  EXPECT_FALSE(RecordFpsSpinner->active());
  EXPECT_FALSE(CameraPanelSnapshot().record_video);
  EXPECT_EQ(CameraPanelShown, 0);
}

TEST_F(CameraPanelTest, SettingsDialogShowsTheCapturesValues) {
  // No capture: "Cam Settings" does nothing, a dialog shows the last column.
  int windows = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) ++windows;
  Find(CameraPanel, "Cam Settings")->do_callback();
  int after = 0;
  for (Fl_Window* w = Fl::first_window(); w; w = Fl::next_window(w)) ++after;
  EXPECT_EQ(after, windows);
  {
    // With no open capture, every slider shows its row's fallback value.
    Quorvel::vxeCamParaDialog none(0, 0);
    for (int i = 0; i < Quorvel::vxeCamParaDialog::kSliderCount; ++i)
      EXPECT_EQ(none.slider(i)->value(), kCamParaRows[i].fallback) << kCamParaRows[i].label;
    EXPECT_EQ(std::string(none.slider(16)->label()), "ISO Speed:  ");
  }

  ScopedScriptedDialogs dialogs;
  StartCamera(dialogs);
  const int generation = OpenCaptureGeneration();
  // The dialog shows these values as the expected ones say: a focus of 2,000,000 and a hue of
  // -1,000,001 show as 0, and a brightness of 1,000,000 is not clamped.
  SetCaptureProperty(generation, 28, 2000000);
  SetCaptureProperty(generation, 15, -5);
  SetCaptureProperty(generation, 10, 1000000);
  SetCaptureProperty(generation, 13, -1000001);
  Quorvel::vxeCamParaDialog dialog(0, 0);
  EXPECT_EQ(dialog.slider(21)->value(), 0);        // focus 2,000,000
  EXPECT_EQ(dialog.slider(0)->value(), 1000000);   // brightness, not clamped
  EXPECT_EQ(dialog.slider(5)->value(), -5);        // exposure
  EXPECT_EQ(dialog.slider(4)->value(), 0);         // hue -1,000,001
  EXPECT_EQ(dialog.slider(1)->value(), 0);         // contrast never set: 0 though the range is 0..255

  // Releasing "ISO Speed:  " sets property 30 once and nothing else.
  dialog.slider(16)->value(37);
  dialog.slider(16)->do_callback();
  double iso = 0, brightness = 0;
  GetCaptureProperty(generation, 30, iso);
  GetCaptureProperty(generation, 10, brightness);
  EXPECT_EQ(iso, 37);
  EXPECT_EQ(brightness, 1000000);

  // "Camera Driver Settings" lists the enabled, writable controls.
  Fl_Double_Window* driver = ShowDriverSettingsWindow(generation);
  std::vector<std::string> listed;
  // Collects check buttons, choices (with their items and the current one) and value sliders from
  // any depth of the driver window.
  std::function<void(Fl_Group*)> walk = [&](Fl_Group* g) {
    for (int i = 0; i < g->children(); ++i) {
      Fl_Widget* c = g->child(i);
      if (dynamic_cast<Fl_Check_Button*>(c)) listed.push_back("check " + std::string(c->label()));
      else if (dynamic_cast<Fl_Choice*>(c)) {
        std::string items;
        auto* ch = static_cast<Fl_Choice*>(c);
        for (int k = 0; k < ch->size() - 1; ++k) items += std::string(" ") + ch->menu()[k].label();
        listed.push_back("choice " + std::string(c->label()) + ":" + items + " @" +
                         ch->menu()[ch->value()].label());
      } else if (dynamic_cast<Fl_Value_Slider*>(c))
        listed.push_back("slider " + std::string(c->label()));
      else if (auto* sub = dynamic_cast<Fl_Group*>(c)) walk(sub);
    }
  };
  walk(driver);
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "slider Brightness", "slider Contrast", "check White Balance, Automatic",
                        "choice Power Line Frequency: Disabled 50 Hz 60 Hz @50 Hz",
                        "choice Auto Exposure: Manual Mode Aperture Priority Mode @Aperture Priority Mode"}));
  // Hiding the window and running its callback is the same as the user closing it.
  driver->hide();
  driver->do_callback();

  // After Stop the dialog does nothing.
  StopCameraCallback();
  dialog.slider(16)->value(12);
  dialog.slider(16)->do_callback();
  EXPECT_FALSE(GetCaptureProperty(generation, 30, iso));
}

TEST_F(CameraPanelTest, DriverSettingsWithoutADriverSaySo) {
  // A video file as the camera: no driver controls.
  ScopedScriptedDialogs dialogs;
  // An image-series pattern: only frame 000 is written, which is enough for the capture to start.
  const std::string video = std::string(::testing::TempDir()) + "/panel_video_%03d.png";
  char first[512];
  std::snprintf(first, sizeof first, video.c_str(), 0);
  cv::imwrite(first, cv::Mat(480, 640, CV_8UC3, cv::Scalar::all(128)));
  setenv("SORVANE_CAMERA0", ("series:" + video).c_str(), 1);
  StartCamera(dialogs);
  Fl_Double_Window* driver = ShowDriverSettingsWindow(OpenCaptureGeneration());
  bool said = false;
  // The window shows no controls, only a label saying the source is not a video device.
  for (int i = 0; i < driver->children(); ++i)
    if (driver->child(i)->label() &&
        std::string(driver->child(i)->label()).find("not a video device") != std::string::npos)
      said = true;
  EXPECT_TRUE(said);
  driver->hide();
  driver->do_callback();
  // The frame is written outside the per-test folders, so the test removes it itself.
  std::remove(first);
}

}  // namespace
