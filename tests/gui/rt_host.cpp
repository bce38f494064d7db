// The real program with a line protocol for the real-time scanning GUI test:
// it runs the lines written to the file named by RT_HOST_COMMANDS (registry
// commands, or the host's own lines below), answers the file choosers from
// "file <path>" lines, a camera (not a video file) when a start asks, and
// writes every box to the file named by RT_HOST_LOG as "title|text" instead
// of showing it (a modal box would stop the protocol).
#include <FL/Fl.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

#include "app/ui/main_menu.h"
#include "app/ui/shell_state.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/camera_panel.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "scanning/rt_capture.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"
#include "host_log.h"

int SorvaneProgramMain(int argc, char** argv);

namespace {

void Log(const std::string& line) { gui_test::AppendToLog("RT_HOST_LOG", line); }

std::deque<std::string> FileAnswers;

class HostDialogs : public platform::DialogService {
 public:
  void Message(platform::BoxIcon, const std::string& title, const std::string& text) override {
    Log(title + "|" + text);
  }
  platform::Answer Ask(platform::BoxIcon, const std::string& title, const std::string& text,
                       bool) override {
    Log(title + "|" + text);
    return text.rfind("Do you want to start 3D scanning from a video file?", 0) == 0
               ? platform::Answer::No
               : platform::Answer::Yes;
  }
  std::optional<std::string> Prompt(const std::string& title, const std::string& text,
                                    const std::string& value) override {
    Log(title + "|" + text);
    return value;
  }
  std::vector<std::string> ChooseFiles(const platform::FileRequest& request) override {
    Log("chooser|" + request.title);
    if (request.chosen_filter_index) *request.chosen_filter_index = 0;
    if (FileAnswers.empty()) return {};
    std::string path = FileAnswers.front();
    FileAnswers.pop_front();
    return {path};
  }
  std::optional<platform::ChosenColor> ChooseColor(const platform::ColorRequest&) override {
    return std::nullopt;
  }
};

void Press(Fl_Widget* w, double value) {
  if (auto* b = dynamic_cast<Fl_Button*>(w))
    b->value(int(value));
  else if (auto* s = dynamic_cast<Fl_Spinner*>(w))
    s->value(value);
  else if (auto* c = dynamic_cast<Fl_Choice*>(w))
    c->value(int(value));
  w->do_callback();
}

Fl_Widget* ModuleWidget(const std::string& name) {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return nullptr;
  if (name == "enable_rts") return w->enable_rts;
  if (name == "with_ref") return w->with_ref;
  if (name == "without_ref") return w->without_ref;
  if (name == "rts_steps") return w->rts_steps;
  if (name == "unwrapping") return w->unwrapping;
  if (name == "pitch") return w->pitch;
  if (name == "distance") return w->distance;
  if (name == "baseline") return w->baseline;
  if (name == "plane_width") return w->plane_width;
  if (name == "plane_height") return w->plane_height;
  if (name == "remove_ref") return w->remove_ref;
  if (name == "barycenter") return w->barycenter;
  if (name == "render") return w->render;
  if (name == "start_reference") return w->start_rendering_reference;
  if (name == "multi_patches") return w->multi_patches;
  if (name == "align_patches") return w->align_patches;
  if (name == "run_scan") return w->run_scan;
  if (name == "remove_last_patch") return w->remove_last_patch;
  return nullptr;
}

// "file <path>", "pick <menu path>", "panel <widget> <value>", "module
// <widget> <value>", "state", "model" (the model's counts and the patches).
bool RunHostLine(const std::string& line) {
  std::istringstream in(line);
  std::string word;
  in >> word;
  if (word == "file") {
    FileAnswers.push_back(line.substr(5));
    return true;
  }
  if (word == "pick") {
    const Fl_Menu_Item* item = FindMainMenuItem(line.substr(5));
    if (!item || !MenuBar) return false;
    MenuBar->picked(item);
    return true;
  }
  if (word == "panel" || word == "module") {
    std::string name;
    double value = 0;
    in >> name >> value;
    Fl_Widget* w = nullptr;
    if (word == "panel") {
      if (name == "enable_rt") w = EnableRtScanningButton;
      if (name == "delay") w = PatternDelaySpinner;
    } else {
      w = ModuleWidget(name);
    }
    if (!w) return false;
    if (name == "render")
      static_cast<Fl_Valuator*>(w)->value(value), w->do_callback();
    else
      Press(w, value);
    return true;
  }
  if (word == "state") {
    Log("state sets " + std::to_string(ProcessedSetCount()) + " points " +
        std::to_string(ScanCloud.ScanVertexCount) + " running " +
        std::to_string(int(CameraState.Running)) + " rt " +
        std::to_string(int(CaptureImageSet.RtScanning)));
    return true;
  }
  if (word == "model") {
    Log("model vertices " + std::to_string(MeshRecord.VertexCount) + " triangles " +
        std::to_string(MeshRecord.TriangleCount) + " patches " + std::to_string(SceneObjectCount) +
        " loaded " + std::to_string(ModelLoaded));
    return true;
  }
  return false;
}

std::size_t CommandsRead = 0;

void RunNewCommands(void*) {
  gui_test::RunNewCommandLines("RT_HOST_COMMANDS", "RT_HOST_LOG", CommandsRead, RunHostLine);
  Fl::repeat_timeout(0.1, RunNewCommands);
}

void Install(void*) {
  static HostDialogs dialogs;
  platform::InstallDialogService(&dialogs);
  Fl::add_timeout(0.1, RunNewCommands);
}

}  // namespace

int main(int argc, char** argv) {
  Fl::add_timeout(0.0, Install);
  return SorvaneProgramMain(argc, argv);
}
