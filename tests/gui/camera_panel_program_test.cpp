// The camera panel and the calibration dialog in the real program under
// Xvfb (the camera test host, a synthetic camera): the menu shows the panel
// and narrows the view; a click on "Start Cam" shows the camera's frames in
// the preview; closing the panel during the capture stops it, switches
// recording off, unticks the menu item and widens the view again. Then
// "3D Scanning/Camera Calibration" with its defaults calibrates 15 rendered
// boards picked in the chooser, the image windows answered by keys.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "chessboard_render.h"
#include "imaging/camera_source.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

struct State {
  int view = -1, running = -1, record = -1, ticked = -1;
};

cv::Mat Grab(XServer& x, Window w, const cv::Rect& r) {
  const XWindowAttributes g = x.Geometry(w);
  XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), g.x + r.x, g.y + r.y,
                            unsigned(r.width), unsigned(r.height), AllPlanes, ZPixmap);
  cv::Mat out(r.height, r.width, CV_8UC3);
  for (int row = 0; row < r.height; ++row)
    for (int c = 0; c < r.width; ++c) {
      const unsigned long p = XGetPixel(image, c, row);
      out.at<cv::Vec3b>(row, c) = cv::Vec3b(p & 255, (p >> 8) & 255, (p >> 16) & 255);
    }
  XDestroyImage(image);
  return out;
}

TEST(CameraPanelProgram, PanelAndCalibration) {
  gui_test::ProgramFolders folders;
  ASSERT_TRUE(folders.Make("sorvane-camera-panel"));
  // The boards, as the chooser's first entry (jpg) wants them.
  {
    const chessboard_render::Board board;
    int n = 0;
    for (const auto& view : chessboard_render::TestViews(board))
      cv::imwrite(folders.files + "/img" + std::to_string(n++) + ".jpg",
                  chessboard_render::Render(board, chessboard_render::TestIntrinsics(), view,
                                            cv::Size(640, 480)),
                  {cv::IMWRITE_JPEG_QUALITY, 100});
  }
  const std::string log = folders.folder + "/host.log", commands = folders.folder + "/commands";
  std::ofstream(commands).flush();
  std::vector<std::string> env = folders.env;
  env.push_back("SORVANE_CAMERA0=synthetic:640x480@10,paced");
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
  // The host's "state" line written after this call.
  auto state = [&] {
    const std::size_t before = gui_test::ReadFile(log).size();
    std::ofstream(commands, std::ios::app) << "state\n";
    State s;
    Eventually([&] {
      std::istringstream in(gui_test::ReadFile(log).substr(before));
      std::string line;
      while (std::getline(in, line))
        if (std::sscanf(line.c_str(), "state view %d running %d record %d ticked %d", &s.view,
                        &s.running, &s.record, &s.ticked) == 4)
          return true;
      return false;
    }, 30);
    return s;
  };
  auto xdo = [](const std::string& arguments) {
    EXPECT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.2);
  };

  const State before = state();
  ASSERT_GT(before.view, 300);
  EXPECT_EQ(before.ticked, 0);
  ASSERT_TRUE(run("pick 3D Scanning/Camera Module"));
  const State shown = state();
  EXPECT_EQ(shown.view, before.view - 235);
  EXPECT_EQ(shown.ticked, 1);

  // "Record Video" on, then a real click on "Start Cam" (answered: a camera).
  const XWindowAttributes main = x.Geometry(*window);
  const int panel_x = main.x + main.width - 235, panel_y = main.y + 25;
  xdo("mousemove " + std::to_string(panel_x + 65) + " " + std::to_string(panel_y + 237) + " click 1");
  xdo("mousemove " + std::to_string(panel_x + 65) + " " + std::to_string(panel_y + 377) + " click 1");
  ASSERT_TRUE(Eventually([&] { return state().running == 1; }, 20)) << gui_test::ReadFile(log);
  EXPECT_EQ(state().record, 1);
  const cv::Rect preview(main.width - 235 - 201, main.height - 224, 200, 200);
  EXPECT_TRUE(Eventually([&] {
    const cv::Mat pixels = Grab(x, *window, preview);
    // The synthetic frame's red marker square near the top left.
    int red = 0;
    for (int r = 0; r < 40; ++r)
      for (int c = 0; c < 40; ++c) {
        const cv::Vec3b p = pixels.at<cv::Vec3b>(r, c);
        if (p[2] > 200 && p[1] < 120) ++red;
      }
    return red > 50;
  })) << "no camera frame in the preview";

  ASSERT_TRUE(run("CloseCameraModuleCallback"));
  const State closed = state();
  EXPECT_EQ(closed.running, 0);
  EXPECT_EQ(closed.record, 0);
  EXPECT_EQ(closed.ticked, 0);
  EXPECT_EQ(closed.view, before.view);

  // The calibration with the dialog's defaults.
  ASSERT_TRUE(run("pick 3D Scanning/Camera Calibration"));
  auto dialog = x.WaitFor("Camera Calibration", 10);
  ASSERT_TRUE(dialog);
  Sleep(0.5);
  const XWindowAttributes d = x.Geometry(*dialog);
  xdo("mousemove " + std::to_string(d.x + 107) + " " + std::to_string(d.y + 200) + " click 1");
  ASSERT_TRUE(x.TypeIntoDialog("Open File", "img0.jpg")) << "no chooser";
  // Each window waits for a key: the pose, the undistorted image, the "Done"
  // box, then the corners.
  for (const std::string name : {"Extrinsics and Re-projection", "Undistorted image"}) {
    auto w = x.WaitFor(name + " - KvqScanner Image Viewer", 60);
    ASSERT_TRUE(w) << name << "\n" << gui_test::ReadFile(log);
    Sleep(0.5);
    EXPECT_TRUE(Eventually([&] {
      x.KeyOver(*w, "space");
      Sleep(0.5);
      return x.Find(name).empty();
    })) << name;
  }
  EXPECT_TRUE(gui_test::WaitForText(log, "Done|Output files of Intrinsics", 20)) << gui_test::ReadFile(log);
  EXPECT_TRUE(Eventually([&] {
    const std::vector<Window> done = x.Find("Done");
    if (!done.empty()) x.KeyOver(done.back(), "Return");
    Sleep(0.5);
    return x.Find("Done").empty();
  }));
  auto corners = x.WaitFor("Corners of an image - KvqScanner Image Viewer", 10);
  ASSERT_TRUE(corners);
  EXPECT_TRUE(Eventually([&] {
    x.KeyOver(*corners, "space");
    Sleep(0.5);
    return x.Find("Corners of an image").empty();
  }));

  // The reports: the rendered camera and the third image's pose.
  const std::string folder = folders.folder + "/home/Documents/SORVANE SCANNER/Samples/calibration_images/";
  std::istringstream intrinsic(gui_test::ReadFile(folder + "INTRINSIC_PARAMENTERS.txt"));
  std::vector<std::vector<double>> rows;
  std::string line;
  while (std::getline(intrinsic, line)) {
    double a, b, c, e;
    const int n = std::sscanf(line.c_str(), "[ %lf %lf %lf %lf ]", &a, &b, &c, &e);
    if (n >= 3) rows.push_back({a, b, c});
  }
  ASSERT_GE(rows.size(), 3u);
  const cv::Matx33d truth = chessboard_render::TestIntrinsics();
  EXPECT_NEAR(rows[0][0] / truth(0, 0), 1.0, 0.0025);
  EXPECT_NEAR(rows[1][1] / truth(1, 1), 1.0, 0.0025);
  EXPECT_NEAR(rows[0][2], truth(0, 2), 1.0);
  EXPECT_NEAR(rows[1][2], truth(1, 2), 1.0);
  std::istringstream extrinsic(gui_test::ReadFile(folder + "EXTRINSIC_PARAMENTERS.txt"));
  double m[9];
  int row = 0;
  while (row < 3 && std::getline(extrinsic, line))
    if (std::sscanf(line.c_str(), "[ %lf %lf %lf ]", &m[row * 3], &m[row * 3 + 1], &m[row * 3 + 2]) == 3) ++row;
  ASSERT_EQ(row, 3);
  const cv::Matx33d found(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
  const cv::Matx33d r = chessboard_render::TestViews(chessboard_render::Board())[2].rotation;
  const cv::Matx33d swap(0, 1, 0, 1, 0, 0, 0, 0, -1), half(-1, 0, 0, 0, -1, 0, 0, 0, 1);
  EXPECT_LT(std::min(chessboard_render::AngleBetween(found, r * swap),
                     chessboard_render::AngleBetween(found, r * swap * half)),
            0.25);

  EXPECT_TRUE(x.KeyOver(*window, "alt+q"));
  EXPECT_EQ(program.WaitExit(30), 0);
  if (chdir("/") != 0) ADD_FAILURE();
  folders.Remove();
}

}  // namespace
