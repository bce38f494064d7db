// The camera in the real program under Xvfb, started by the test host with a
// synthetic stand-in camera at 3 frames a second: its frames upright in the
// main window's preview and in "Camera Viewer - Live Video"; then in
// 3D-display mode the view shows its frames upright on the grid (the marker at the
// top left) and always the newest one, each handed-over frame becomes one new
// texture, and after Stop File > Export writes the last frame as kept: the
// texture's copy, bottom row first.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "imaging/camera_source.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

struct Texture {
  int frame = -1;
  unsigned name = 0;
};

std::vector<Texture> Textures(const std::string& log) {
  std::vector<Texture> found;
  std::istringstream in(gui_test::ReadFile(log));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string word;
    Texture t;
    if (words >> word && word == "texture" && words >> t.frame >> t.name) found.push_back(t);
  }
  return found;
}

// The window's pixels as BGR.
cv::Mat Grab(XServer& x, Window w) {
  const XWindowAttributes g = x.Geometry(w);
  XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), g.x, g.y,
                            unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
  cv::Mat out(g.height, g.width, CV_8UC3);
  for (int r = 0; r < g.height; ++r)
    for (int c = 0; c < g.width; ++c) {
      const unsigned long p = XGetPixel(image, c, r);
      out.at<cv::Vec3b>(r, c) = cv::Vec3b(p & 255, (p >> 8) & 255, (p >> 16) & 255);
    }
  XDestroyImage(image);
  return out;
}

// What the view shows of the synthetic frame: where the grid and the marker
// are, and the frame number the marker's colour tells (its blue against its
// red, which the lighting scales alike).
struct Shown {
  cv::Rect grid, marker;
  int frame = -1;
};

Shown Find(const cv::Mat& window, const cv::Rect& view) {
  Shown s;
  std::vector<cv::Point> lit, red;
  double blue = 0, redness = 0;
  for (int r = view.y; r < view.y + view.height; ++r)
    for (int c = view.x; c < view.x + view.width; ++c) {
      const cv::Vec3b p = window.at<cv::Vec3b>(r, c);
      if (p[0] + p[1] + p[2] > 30) lit.push_back({c, r});
      if (p[2] > 120 && p[1] < 40 && p[2] > 2 * p[0] && p[2] > 2 * p[1]) {
        red.push_back({c, r});
        blue += p[0];
        redness += p[2];
      }
    }
  if (lit.empty() || red.size() < 20) return s;
  s.grid = cv::boundingRect(lit);
  s.marker = cv::boundingRect(red);
  s.frame = int(blue * 250 / redness + 0.5);
  return s;
}

TEST(CameraGui, LiveFramesOnTheGridThenTheLastOneExported) {
  gui_test::ProgramFolders folders;
  ASSERT_TRUE(folders.Make("sorvane-camera-gui"));
  {
    std::ofstream out(folders.folder + "/home/Documents/SORVANE SCANNER/settings.ini");
    for (int i = 0; i < 10; ++i) out << "\r\n";
    out << "Background Color Top : 0 0 0\r\nBackground Color Bottom : 0 0 0\r\n3d axis size : 0"
           "\r\nis cube on : 0\r\nis 3daxis on : 0\r\nimage to mesh resolution : 20\r\n";
  }
  const std::string log = folders.folder + "/host.log", commands = folders.folder + "/commands";
  std::ofstream(commands).flush();
  std::vector<std::string> env = folders.env;
  env.push_back("SORVANE_CAMERA0=synthetic:640x480@3,paced");
  env.push_back("CAMERA_HOST_LOG=" + log);
  env.push_back("CAMERA_HOST_COMMANDS=" + commands);
  ASSERT_EQ(chdir(folders.files.c_str()), 0);
  XServer x;
  ASSERT_NE(x.display(), nullptr);
  Process program({CAMERA_HOST_BIN}, env);
  auto window = x.WaitFor(kTitle, 60);
  ASSERT_TRUE(window) << "the program did not start";
  Sleep(1.0);
  auto run = [&](const std::string& command) {
    std::ofstream(commands, std::ios::app) << command << "\n";
    return gui_test::WaitForText(log, "run " + command + "\n", 30);
  };

  // A camera start: its frames in the preview at the bottom right of the
  // view, left of where the camera panel goes, and in the live window.
  ASSERT_TRUE(run("StartCamera"));
  const XWindowAttributes main = x.Geometry(*window);
  const cv::Rect preview(main.width - 235 - 201, main.height - 224, 200, 200);
  Shown in_preview;
  EXPECT_TRUE(Eventually([&] {
    in_preview = Find(Grab(x, *window), preview);
    return in_preview.frame >= 0;
  })) << "no frame in the preview";
  EXPECT_EQ(in_preview.grid.size(), cv::Size(200, 200));
  EXPECT_LT(in_preview.marker.x - in_preview.grid.x, 40);
  EXPECT_LT(in_preview.marker.y - in_preview.grid.y, 40);
  ASSERT_TRUE(run("LiveWindowOn"));
  auto live = x.WaitFor("Camera Viewer - Live Video", 10);
  ASSERT_TRUE(live) << "no live window";
  Shown in_live;
  EXPECT_TRUE(Eventually([&] {
    in_live = Find(Grab(x, *live), cv::Rect(0, 0, 400, 400));
    return in_live.frame >= 0;
  })) << "no frame in the live window";
  EXPECT_LT(in_live.marker.x, 60);
  EXPECT_LT(in_live.marker.y, 60);
  ASSERT_TRUE(run("LiveWindowOff"));
  EXPECT_TRUE(Eventually([&] { return x.Find("Camera Viewer - Live Video").empty(); }));
  ASSERT_TRUE(run("StopCamera"));
  EXPECT_TRUE(Eventually([&] { return Find(Grab(x, *window), preview).frame < 0; }))
      << "the preview is still shown";
  EXPECT_EQ(Textures(log).size(), 0u);

  ASSERT_TRUE(run("StartCameraIn3D"));
  EXPECT_TRUE(x.WaitFor(kTitle + " - 3D Display of a 2D Camera", 10));
  ASSERT_TRUE(Eventually([&] { return Textures(log).size() >= 4; }, 30)) << gui_test::ReadFile(log);

  // Upright: the marker at the grid's top left; the newest frame shown.
  Shown shown;
  int newest = -1;
  EXPECT_TRUE(Eventually([&] {
    // Below the menu bar, above the bottom strip; the background is black.
    shown = Find(Grab(x, *window), cv::Rect(0, 30, main.width, main.height - 55));
    newest = Textures(log).back().frame;
    return shown.frame >= 0 && std::abs(shown.frame - newest) <= 1;
  })) << "shown " << shown.frame << ", newest texture " << newest;
  ASSERT_GT(shown.grid.width, 100);
  EXPECT_LT(shown.marker.x - shown.grid.x, shown.grid.width / 5);
  EXPECT_LT(shown.marker.y - shown.grid.y, shown.grid.height / 5);
  EXPECT_GT(shown.marker.width, 5);

  ASSERT_TRUE(run("StopCamera"));
  Sleep(0.5);
  const std::vector<Texture> textures = Textures(log);
  // One new texture per frame, frames in order and none shown twice.
  for (std::size_t i = 0; i < textures.size(); ++i) {
    EXPECT_NE(textures[i].name, 0u) << i;
    if (i > 0) {
      EXPECT_GT(textures[i].frame, textures[i - 1].frame) << i;
    }
  }

  // File > Export under "Image Format (*.png)" (the 32nd entry).
  auto xdo = [](const std::string& arguments) {
    EXPECT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.15);
  };
  xdo("mousemove " + std::to_string(main.x + main.width / 2) + " " +
      std::to_string(main.y + main.height / 2));
  xdo("key alt+x");
  ASSERT_TRUE(gui_test::ExportThroughChooser(x, 32, "last")) << "no export chooser";
  EXPECT_TRUE(gui_test::WaitForText(log, "Done|", 20)) << gui_test::ReadFile(log);
  EXPECT_TRUE(Eventually([&] {
    const std::vector<Window> done = x.Find("Done");
    if (!done.empty()) x.KeyOver(done.back(), "Return");
    Sleep(0.5);
    return x.Find("Done").empty();
  })) << "the \"Done\" box did not close";
  const cv::Mat exported = cv::imread(folders.files + "/last.png", cv::IMREAD_COLOR);
  ASSERT_EQ(exported.size(), cv::Size(400, 400));
  cv::Mat upright;
  cv::flip(exported, upright, 0);
  EXPECT_EQ(SyntheticMarker(exported), -1) << "the kept frame is not upside down";
  EXPECT_EQ(SyntheticMarker(upright), textures.back().frame);

  EXPECT_TRUE(x.KeyOver(*window, "alt+q"));
  EXPECT_EQ(program.WaitExit(30), 0);
  if (chdir("/") != 0) ADD_FAILURE();
  folders.Remove();
}

}  // namespace
