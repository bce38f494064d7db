// The real program with two additions for the camera GUI test:
//  - it runs the commands written, one a line, to the file named by
//    CAMERA_HOST_COMMANDS (there is no camera panel to press yet), among
//    them "LiveWindowOn" and "LiveWindowOff" for the panel's "OutV", and
//    answers No (a camera, not a video file) when a start asks;
//  - each live texture the view makes is written to the file named by
//    CAMERA_HOST_LOG as "texture <frame number> <texture name>" (the frame
//    number from the synthetic stand-in's marker), and every box as
//    "title|text".
#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <opencv2/core.hpp>

#include "app/view/view_state.h"
#include "imaging/camera_source.h"
#include "imaging/state.h"
#include "imaging/ui/camera_gui.h"
#include "model/command_registry.h"
#include "platform/dialogs.h"

int SorvaneProgramMain(int argc, char** argv);

namespace {

void Log(const std::string& line) {
  const char* path = std::getenv("CAMERA_HOST_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

class LoggingDialogs : public platform::DialogService {
 public:
  explicit LoggingDialogs(platform::DialogService* inner) : inner_(inner) {}
  void Message(platform::BoxIcon icon, const std::string& title, const std::string& text) override {
    Log(title + "|" + text);
    inner_->Message(icon, title, text);
  }
  platform::Answer Ask(platform::BoxIcon icon, const std::string& title, const std::string& text,
                       bool with_cancel) override {
    Log(title + "|" + text);
    if (text.rfind("Do you want to start 3D scanning from a video file?", 0) == 0)
      return platform::Answer::No;
    return inner_->Ask(icon, title, text, with_cancel);
  }
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string& default_value) override {
    return inner_->Prompt(title, text, default_value);
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override {
    return inner_->ChooseFiles(request);
  }

 private:
  platform::DialogService* inner_;
};

std::size_t CommandsRead = 0;

void RunNewCommands(void*) {
  if (const char* path = std::getenv("CAMERA_HOST_COMMANDS")) {
    std::ifstream in(path);
    std::string line;
    for (std::size_t n = 0; std::getline(in, line); ++n) {
      if (n < CommandsRead || line.empty()) continue;
      CommandsRead = n + 1;
      Log("run " + line + (RunCommand(line) ? "" : " (unknown)"));
    }
  }
  Fl::repeat_timeout(0.1, RunNewCommands);
}

void Install(void*) {
  static LoggingDialogs logging(&platform::Dialogs());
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
