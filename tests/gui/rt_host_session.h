#pragma once
// The real-time test host on the camera stand-in that sees the projector:
// its folders, the four fringe images the pattern window shows, the scene
// file the stand-in renders ("plane" or "sphere"), and the host's command
// file and log. Include it last: it brings in Xlib, whose macros clash with
// names in other headers.
#include <unistd.h>

#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "scanning/fringe_patterns.h"
#include "x_driver.h"

namespace gui_test {

class RtHostSession {
 public:
  static constexpr int kSize = 400, kPitch = 32;

  // Folders and files made, the host started on the bare plane and its main
  // window up; false, with the reason in `failure`, otherwise. The patterns
  // and the camera are width x height; `launch` goes before the host's path
  // (taskset, say) and `env` adds to its environment.
  bool Start(const std::string& prefix, XServer& x, int width = kSize, int height = kSize,
             const std::vector<std::string>& launch = {},
             const std::vector<std::string>& extra_env = {}) {
    if (!folders.Make(prefix)) return Fail("no folders");
    for (int k = 0; k < 4; ++k) {
      cv::Mat pattern(height, width, CV_32FC1);
      GenerateSinusoidalPattern(pattern, true, kPitch, width, height, FringePhaseShift(4, k), 127.5,
                                127.5);
      cv::Mat bytes;
      pattern.convertTo(bytes, CV_8UC1);
      if (!cv::imwrite(folders.files + "/fringe" + std::to_string(k) + ".bmp", bytes))
        return Fail("the fringe images were not written");
    }
    scene_ = folders.folder + "/scene";
    log_ = folders.folder + "/host.log";
    commands_ = folders.folder + "/commands";
    ShowScene("plane");
    std::ofstream(commands_).flush();
    std::vector<std::string> env = folders.env;
    env.push_back("SORVANE_CAMERA0=projector:" + std::to_string(width) + "x" +
                  std::to_string(height) + "," + scene_);
    env.push_back("RT_HOST_LOG=" + log_);
    env.push_back("RT_HOST_COMMANDS=" + commands_);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    if (chdir(folders.files.c_str()) != 0) return Fail("no files folder");
    std::vector<std::string> argv = launch;
    argv.push_back(RT_HOST_BIN);
    program_ = std::make_unique<Process>(argv, env);
    main = x.WaitFor("Sorvane Scanner Pro (v2.3.1)", 60);
    if (!main) return Fail("the program did not start");
    Sleep(1.0);
    return true;
  }

  void Run(const std::string& line) const {
    std::ofstream(commands_, std::ios::app) << line << "\n";
  }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool Logged(const std::string& text, double seconds = 20) const {
    return Eventually([&] { return Log().find(text) != std::string::npos; }, seconds);
  }
  // How many lines so far hold the text.
  int TimesLogged(const std::string& text) const {
    const std::string log = Log();
    int n = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
  }
  void ShowScene(const char* name) const { std::ofstream(scene_, std::ios::trunc) << name << "\n"; }

  // The camera module with real-time scanning on, the patterns loaded with a
  // delay of that many frames, the scanning module and the camera started,
  // and the bare plane's set saved by "Save PS Images": the folder it went
  // to, empty (with `failure`) when it did not come.
  std::string CaptureReferenceSet(XServer& x, int delay) {
    Run("pick 3D Scanning/Camera Module");
    Run("panel enable_rt 1");
    Run("file " + folders.files + "/fringe2.bmp");
    Run("ImportPatternImages4");
    Run("panel delay " + std::to_string(delay));
    Run("ShowScanningModuleDialog");
    if (!x.WaitFor("Switching PS Patterns - KvqScanner Image Viewer", 20)) {
      Fail("no pattern window");
      return "";
    }
    Run("StartCamera");
    if (!Logged("run StartCamera")) {
      Fail("the camera did not start");
      return "";
    }
    Sleep(2.0);
    Run("SavePsImagesCallback");
    const std::string captured = folders.folder + "/home/Documents/SORVANE SCANNER/CapturedImages/";
    if (!Eventually([&] { return !cv::imread(captured + "step4_1000004.bmp").empty(); }, 30)) {
      Fail("the set was not saved");
      return "";
    }
    Sleep(0.5);
    return captured;
  }

  // The saved set loaded through the real-time steps choice as the reference
  // (the rig's values, "Remove Ref." on; the plane is 12 high and as wide as
  // the camera's aspect makes it), unwrapped by the method, the live
  // scan started and the stand-in turned to the sphere.
  bool ScanSphereWithReference(const std::string& captured, int unwrapping, int plane_width = 12) {
    Run("module enable_rts 1");
    Run("module with_ref 1");
    Run("module unwrapping " + std::to_string(unwrapping));
    Run("module plane_width " + std::to_string(plane_width));
    for (const char* setting : {"pitch 32", "distance 200", "baseline 60", "plane_height 12",
                                "barycenter 0", "remove_ref 1", "render 1"})
      Run(std::string("module ") + setting);
    Run("file " + captured + "step4_1000001.bmp");
    Run("module rts_steps 2");
    if (!Logged("Done|Phase of Reference images have been wrapped and unwrapped successfully!"))
      return Fail("the reference set was not processed");
    Run("module start_reference 1");
    ShowScene("sphere");
    Sleep(4.0);
    return true;
  }

  // The host's process id (-1 when it is not running).
  pid_t pid() const { return program_ ? program_->pid() : -1; }

  ProgramFolders folders;
  std::optional<Window> main;
  std::string failure;

 private:
  bool Fail(const std::string& why) {
    failure = why + "\n" + Log();
    return false;
  }
  std::string scene_, log_, commands_;
  std::unique_ptr<Process> program_;
};

}  // namespace gui_test
