// The real program with these additions for the camera GUI tests:
//  - it runs the commands written, one a line, to the file named by
//    CAMERA_HOST_COMMANDS (there is no camera panel to press yet), among
//    them "LiveWindowOn" and "LiveWindowOff" for the panel's "OutV", and
//    answers No (a camera, not a video file) when a start asks; "pick
//    <menu path>" and "state" lines are the host's own (RunHostLine);
//  - each live texture the view makes is written to the file named by
//    CAMERA_HOST_LOG as "texture <frame number> <texture name>" (the frame
//    number from the synthetic stand-in's marker), and every box as
//    "title|text".
#include <FL/Fl.H>

#include <cstdlib>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>

#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>

#include "app/ui/main_menu.h"
#include "app/ui/shell_state.h"
#include "app/view/view_state.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/camera_panel.h"
#include "imaging/camera_source.h"
#include "imaging/state.h"
#include "imaging/ui/camera_gui.h"
#include "model/command_registry.h"
#include "host_log.h"

int SorvaneProgramMain(int argc, char** argv);

namespace {

void Log(const std::string& line) { gui_test::AppendToLog("CAMERA_HOST_LOG", line); }

// A start asks whether to read a video file: a camera.
class CameraDialogs : public gui_test::LoggingDialogs {
 public:
  using LoggingDialogs::LoggingDialogs;
  platform::Answer Ask(platform::BoxIcon icon, const std::string& title, const std::string& text,
                       bool with_cancel) override {
    if (text.rfind("Do you want to start 3D scanning from a video file?", 0) != 0)
      return LoggingDialogs::Ask(icon, title, text, with_cancel);
    Log(title + "|" + text);
    return platform::Answer::No;
  }
};

// Lines of the host's own: "pick <menu path>" picks a main-menu item as the
// user does; "state" logs the view's width, whether the camera runs,
// "Record Video", the "3D Scanning/Camera Module" tick and whether
// "Camera Viewer - Live Video" is shown.
bool RunHostLine(const std::string& line) {
  if (line.rfind("pick ", 0) == 0) {
    const Fl_Menu_Item* item = FindMainMenuItem(line.substr(5));
    if (!item || !MenuBar) return false;
    MenuBar->picked(item);
    return true;
  }
  if (line == "state") {
    const Fl_Menu_Item* item = FindMainMenuItem("3D Scanning/Camera Module");
    Log("state view " + std::to_string(GlViewWidth) + " running " +
        std::to_string(int(CameraState.Running)) + " record " +
        std::to_string(RecordVideoButton ? int(RecordVideoButton->value()) : -1) + " ticked " +
        std::to_string(item ? int(item->value() != 0) : -1) + " live " +
        std::to_string(int(CameraState.LiveWindowShown)));
    return true;
  }
  return false;
}

std::size_t CommandsRead = 0;

void RunNewCommands(void*) {
  gui_test::RunNewCommandLines("CAMERA_HOST_COMMANDS", "CAMERA_HOST_LOG", CommandsRead, RunHostLine);
  Fl::repeat_timeout(0.1, RunNewCommands);
}

void Install(void*) {
  static CameraDialogs logging(&platform::Dialogs(), "CAMERA_HOST_LOG");
  platform::InstallDialogService(&logging);
  auto live = ImagingViewHooks.set_live_texture;
  ImagingViewHooks.set_live_texture = [live](const cv::Mat& frame) {
    const bool made = live(frame);
    cv::Mat upright;
    cv::flip(frame, upright, 0);
    Log("texture " + std::to_string(SyntheticMarker(upright)) + " " + std::to_string(ModelTexture));
    return made;
  };
  RegisterCommand("LiveWindowOn", OpenCameraLiveWindow);
  RegisterCommand("LiveWindowOff", CloseCameraLiveWindow);
  Fl::add_timeout(0.1, RunNewCommands);
}

}  // namespace

int main(int argc, char** argv) {
  Fl::add_timeout(0.0, Install);
  return SorvaneProgramMain(argc, argv);
}
