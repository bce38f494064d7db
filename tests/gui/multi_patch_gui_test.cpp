// Multi-patch scanning in the real program under Xvfb, as a user would do it
// with the camera stand-in that sees the projector: the reference plane
// captured and loaded, the sphere scanned live, "Multi-Patches" on, two "Run
// Scan", "Rmv Last Patch" (down to none), and "Multi-Patches" off; the model's counts and
// the view's pixels checked at each step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "scanning/fringe_patterns.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
constexpr int kSize = 400, kPitch = 32;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The main window's middle as RGB values.
std::vector<unsigned long> Middle(XServer& x, Window main) {
  const XWindowAttributes w = x.Geometry(main);
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), w.x + w.width / 4,
                            w.y + w.height / 4, unsigned(w.width / 2), unsigned(w.height / 2),
                            AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < w.height / 2; ++y)
    for (int xx = 0; xx < w.width / 2; ++xx) pixels.push_back(XGetPixel(image, xx, y));
  XDestroyImage(image);
  return pixels;
}

// Pixels of two shots of the window's middle that differ clearly: against
// the view without a model, what the view draws of the model (the tool
// windows in front stay where they are).
int Differing(const std::vector<unsigned long>& now, const std::vector<unsigned long>& empty) {
  if (now.size() != empty.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < now.size(); ++i) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(int((now[i] >> shift) & 255) - int((empty[i] >> shift) & 255)));
    n += d > 24;
  }
  return n;
}

TEST(MultiPatchGui, TwoRunScansMakeTwoPatchesOneIsRemovedAndOffReturnsToTheLiveScan) {
  gui_test::ProgramFolders folders;
  ASSERT_TRUE(folders.Make("sorvane-multi-patch"));
  for (int k = 0; k < 4; ++k) {
    cv::Mat pattern(kSize, kSize, CV_32FC1);
    GenerateSinusoidalPattern(pattern, true, kPitch, kSize, kSize, FringePhaseShift(4, k), 127.5,
                              127.5);
    cv::Mat bytes;
    pattern.convertTo(bytes, CV_8UC1);
    ASSERT_TRUE(cv::imwrite(folders.files + "/fringe" + std::to_string(k) + ".bmp", bytes));
  }
  const std::string scene = folders.folder + "/scene", log = folders.folder + "/host.log",
                    commands = folders.folder + "/commands";
  std::ofstream(scene) << "plane\n";
  std::ofstream(commands).flush();
  std::vector<std::string> env = folders.env;
  env.push_back("SORVANE_CAMERA0=projector:" + std::to_string(kSize) + "x" + std::to_string(kSize) +
                "," + scene);
  env.push_back("RT_HOST_LOG=" + log);
  env.push_back("RT_HOST_COMMANDS=" + commands);
  ASSERT_EQ(chdir(folders.files.c_str()), 0);
  XServer x;
  ASSERT_NE(x.display(), nullptr);
  Process program({RT_HOST_BIN}, env);
  const std::optional<Window> main = x.WaitFor(kTitle, 60);
  ASSERT_TRUE(main) << "the program did not start";
  Sleep(1.0);
  // Shots of the view at each step, compared with the empty view at the end.
  std::vector<std::pair<std::string, std::vector<unsigned long>>> shots;
  auto shoot = [&](const std::string& what) { shots.emplace_back(what, Middle(x, *main)); };
  auto run = [&](const std::string& line) {
    std::ofstream(commands, std::ios::app) << line << "\n";
  };
  auto logged = [&](const std::string& text, double seconds = 20) {
    return Eventually([&] { return ReadAll(log).find(text) != std::string::npos; }, seconds);
  };
  // The model's counts, as the host logs them.
  int asked = 0;
  auto model = [&]() {
    run("model");
    run("state");
    const std::string mark = "state sets";
    Eventually([&] {
      const std::string text = ReadAll(log);
      size_t n = 0;
      for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++n;
      return int(n) > asked;
    });
    ++asked;
    const std::string text = ReadAll(log);
    const size_t at = text.rfind("model vertices");
    long v = -1, t = -1, patches = -1, loaded = -1;
    if (at != std::string::npos)
      std::sscanf(text.c_str() + at, "model vertices %ld triangles %ld patches %ld loaded %ld", &v,
                  &t, &patches, &loaded);
    return std::array<long, 4>{v, t, patches, loaded};
  };

  // The reference plane, then the sphere live, as in the real-time scan.
  run("pick 3D Scanning/Camera Module");
  run("panel enable_rt 1");
  run("file " + folders.files + "/fringe2.bmp");
  run("ImportPatternImages4");
  run("panel delay 4");
  run("ShowScanningModuleDialog");
  ASSERT_TRUE(x.WaitFor("Switching PS Patterns - KvqScanner Image Viewer", 20));
  run("StartCamera");
  ASSERT_TRUE(logged("run StartCamera"));
  Sleep(2.0);
  run("SavePsImagesCallback");
  const std::string captured = folders.folder + "/home/Documents/SORVANE SCANNER/CapturedImages/";
  ASSERT_TRUE(Eventually([&] { return !cv::imread(captured + "step4_1000004.bmp").empty(); }, 30))
      << ReadAll(log);
  Sleep(0.5);
  run("module enable_rts 1");
  run("module with_ref 1");
  for (const char* setting :
       {"unwrapping 1", "pitch 32", "distance 200", "baseline 60", "plane_width 12",
        "plane_height 12", "barycenter 0", "remove_ref 1", "render 1"})
    run(std::string("module ") + setting);
  run("file " + captured + "step4_1000001.bmp");
  run("module rts_steps 2");
  ASSERT_TRUE(
      logged("Done|Phase of Reference images have been wrapped and unwrapped successfully!"))
      << ReadAll(log);
  run("module start_reference 1");
  std::ofstream(scene, std::ios::trunc) << "sphere\n";
  Sleep(4.0);
  shoot("live scan");

  // Multi-Patches on: the capture stops (a set already under way may still
  // be stored).
  run("module multi_patches 1");
  ASSERT_TRUE(logged("run module multi_patches 1")) << ReadAll(log);
  Sleep(3.0);
  std::array<long, 4> m = model();
  const long first = m[2];
  ASSERT_TRUE(first == 0 || first == 1) << ReadAll(log);
  // Each Run Scan takes one set: one patch more, the model all patches.
  long per_patch = 0;
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    run("module run_scan 1");
    ASSERT_TRUE(Eventually([&] { return model()[2] == first + k; }, 60)) << ReadAll(log);
    Sleep(1.0);
    m = model();
    EXPECT_EQ(m[2], first + k) << "one set per Run Scan";
    EXPECT_GT(m[1], 1000 * (first + k));
    EXPECT_EQ(m[3], 1);
    if (k == 1) per_patch = m[0] / (first + 1);
    EXPECT_EQ(m[0], (first + k) * per_patch);
    std::printf("%ld patches: %ld vertices, %ld triangles\n", first + k, m[0], m[1]);
    shoot(std::to_string(first + k) + " patches");
  }
  // Rmv Last Patch: one patch fewer.
  run("module remove_last_patch 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == first + 1; }, 20)) << ReadAll(log);
  m = model();
  EXPECT_EQ(m[0], (first + 1) * per_patch);
  shoot("after Rmv Last Patch");
  // Removing the last one empties the view.
  for (long k = first + 1; k > 0; --k) run("module remove_last_patch 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 0; }, 20)) << ReadAll(log);
  Sleep(1.0);
  m = model();
  EXPECT_EQ(m[0], 0);
  const std::vector<unsigned long> none = Middle(x, *main);
  // A further Run Scan stores the first patch again.
  run("module run_scan 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 1; }, 60)) << ReadAll(log);
  // Off: the patches go, the live scan comes back.
  run("module multi_patches 0");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 0; }, 20)) << ReadAll(log);
  Sleep(4.0);
  m = model();
  EXPECT_GT(m[0], 10000);
  EXPECT_EQ(m[3], 1);
  shoot("live scan again");
  for (const auto& shot : shots) {
    const int drawn = Differing(shot.second, none);
    std::printf("%s: %d pixels differ from the view without patches\n", shot.first.c_str(), drawn);
    EXPECT_GT(drawn, 5000) << shot.first;
  }
  EXPECT_EQ(ReadAll(log).find("Memory Allocation Error"), std::string::npos) << ReadAll(log);
  run("StopCamera");
  ASSERT_TRUE(logged("run StopCamera", 30));
}

}  // namespace
