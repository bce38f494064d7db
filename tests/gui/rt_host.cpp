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

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <sstream>
#include <string>

#include "app/ui/main_menu.h"
#include "app/ui/shell_state.h"
#include "host_log.h"
#include "imaging/camera_capture.h"
#include "imaging/ui/camera_panel.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "model/scene_objects.h"
#include "scanning/rt_capture.h"
#include "scanning/state.h"
#include "scanning/ui/scanning_module_window.h"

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

// "watch": every processed set is checked against the sphere the stand-in
// shows (radius 3 about the plane's origin, the plane removed): a set whose
// cloud is thin, off the sphere or keeps the plane counts as bad (a set of
// frames from two patterns, or one taken before the pattern was on show,
// would be).
struct SetWatch {
  long checked = 0, bad = 0;
  int fewest_points = -1;
  double worst_rms = 0;
} Watch;

void CheckProcessedSet() {
  const int n = ScanCloud.ScanPoints ? ScanCloud.ScanVertexCount : 0;
  long inside = 0, beyond = 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const Vec3f& p = ScanCloud.ScanPoints[i];
    const double r = std::hypot(p.x, p.y);
    if (r < 2.9) {
      const double d = std::sqrt(r * r + double(p.z) * p.z) - 3.0;
      sum += d * d;
      ++inside;
    } else if (r > 3.1) {
      ++beyond;
    }
  }
  const double rms = inside > 0 ? std::sqrt(sum / double(inside)) : 1e9;
  ++Watch.checked;
  if (inside < 10000 || rms > 0.01 * 6 || beyond > n / 100) ++Watch.bad;
  if (Watch.fewest_points < 0 || n < Watch.fewest_points) Watch.fewest_points = n;
  if (inside > 0 && rms > Watch.worst_rms) Watch.worst_rms = rms;
}

void ProcessAndCheck(void*) {
  if (ProcessCapturedSet()) CheckProcessedSet();
}

// "file <path>", "pick <menu path>", "panel <widget> <value>", "module
// <widget> <value>", "roi <width> <height>" (the "Desired ROI" choice's
// item), "state", "model" (the model's counts and the patches), "watch"
// (check every processed set from now on), "counts" (the loop's counters
// and the watch's figures).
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
  if (word == "roi") {
    int width = 0, height = 0;
    in >> width >> height;
    if (width <= 0 || height <= 0) return false;
    CameraState.RoiWidth = width;
    CameraState.RoiHeight = height;
    return true;
  }
  if (word == "watch") {
    Watch = SetWatch();
    RtCaptureHooks.post_processing = [] { return Fl::awake(ProcessAndCheck, nullptr) == 0; };
    return true;
  }
  if (word == "counts") {
    const RtCaptureCounts c = RtCaptureCounters();
    char line[256];
    std::snprintf(
        line, sizeof line,
        "counts at %.3f frames %ld waits %ld completed %ld skipped %ld processed %ld "
        "checked %ld bad %ld fewest %d worst_rms %.4f",
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
        c.frames, c.waits, c.completed, c.skipped, c.processed, Watch.checked, Watch.bad,
        Watch.fewest_points, Watch.worst_rms);
    Log(line);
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
