// The virtual scanner in the real program under Xvfb, driven like a user
// with xdotool: 3D Scanning > Real-Time Virtual 3D Scanner, Step-1 (the
// pattern dialog's "Generate"), Step-2, "Start/Stop", "Save" while its
// folder cannot take the images (an "Error" box), "Save" on the bare plane,
// Step-3 with a sphere typed into the chooser, "Save" again. Checked by the
// GL window's pixels on the screen and the saved camera images.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "sphere_obj.h"
#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kDialog = "Real-time Virtual 3D Scanner";

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void Xdo(const std::string& arguments) {
  ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
  Sleep(0.15);
}

// Grey values of one row of the screen.
std::vector<int> ScreenRow(Display* display, int x, int y, int width) {
  std::vector<int> row(size_t(width), 0);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), 1,
                            AllPlanes, ZPixmap);
  if (!image) return row;
  for (int i = 0; i < width; ++i) {
    const unsigned long p = XGetPixel(image, i, 0);
    row[size_t(i)] = int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
  }
  XDestroyImage(image);
  return row;
}

// Periods along the row: half the crossings of its mean, over the span
// between the first and last crossing, scaled to the row's length.
double Periods(const std::vector<int>& row) {
  double mean = 0;
  for (int v : row) mean += v / double(row.size());
  int crossings = 0, first = -1, last = -1;
  for (size_t i = 1; i < row.size(); ++i)
    if ((row[i] > mean) != (row[i - 1] > mean)) {
      ++crossings;
      if (first < 0) first = int(i);
      last = int(i);
    }
  if (crossings < 2 || last == first) return 0;
  return (crossings - 1) / 2.0 * double(row.size()) / double(last - first);
}

class VirtualScannerGui : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-virtual-gui"));
    captured_ = folders_.folder + "/home/Documents/SORVANE SCANNER/CapturedImages/";
    ASSERT_EQ(mkdir(captured_.c_str(), 0700), 0);
    ASSERT_EQ(chdir(folders_.files.c_str()), 0);
    std::ofstream(folders_.files + "/sphere.obj") << gui_test::UvSphereObj(48, 24, [] { return 1.0; });
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    if (!HasFailure()) folders_.Remove();
  }
  void ClickIn(Window w, int x, int y) {
    XWindowAttributes g = x_.Geometry(w);
    Xdo("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y));
    Xdo("click 1");
  }
  // Picks the item `downs` below the choice's current one.
  void Pick(Window w, int x, int y, int downs) {
    ClickIn(w, x, y);
    Sleep(0.5);
    for (int i = 0; i < downs; ++i) Xdo("key Down");
    Xdo("key Return");
    Sleep(0.3);
  }
  std::optional<Window> OpenFromTheMenu(Window main) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ClickIn(main, 20, 12);
      Sleep(0.3);
      for (int i = 0; i < 5; ++i) Xdo("key Right");
      Sleep(0.5);
      // The fifth of the menu's five items.
      for (int i = 0; i < 5; ++i) Xdo("key Down");
      Xdo("key Return");
      if (auto d = x_.WaitFor(kDialog, 10)) return d;
      Xdo("key Escape");
    }
    return std::nullopt;
  }
  // The nine images "Save" writes at the end of the next cycle.
  std::vector<cv::Mat> SaveCycle(Window dialog) {
    for (int k = 0; k < 9; ++k) std::remove((captured_ + "o_100000" + std::to_string(k) + ".bmp").c_str());
    ClickIn(dialog, 342 + 19, 335 + 10);
    std::vector<cv::Mat> images;
    for (int i = 0; i < 200 && images.empty(); ++i) {
      Sleep(0.1);
      if (access((captured_ + "o_1000008.bmp").c_str(), R_OK) != 0) continue;
      Sleep(0.3);
      for (int k = 0; k < 9; ++k)
        images.push_back(cv::imread(captured_ + "o_100000" + std::to_string(k) + ".bmp"));
    }
    return images;
  }
  // The most periods seen along the GL window's row y over a few frames
  // (some frames show the texture image without a pattern).
  // Two screen rows of the GL window sampled together over a few seconds,
  // the pairs in which both rows show fringes.
  std::vector<std::pair<std::vector<int>, std::vector<int>>> SampledRows(Window dialog, int y0,
                                                                         int y1) {
    XWindowAttributes g = x_.Geometry(dialog);
    std::vector<std::pair<std::vector<int>, std::vector<int>>> samples;
    for (int i = 0; i < 60; ++i) {
      // Both rows from one frame: grabbed together, compared as a pair.
      XGrabServer(x_.display());
      auto a = ScreenRow(x_.display(), g.x + 571, g.y + 15 + y0, 512);
      auto b = ScreenRow(x_.display(), g.x + 571, g.y + 15 + y1, 512);
      // Sent at once: an ungrab left in Xlib's buffer would keep the server
      // grabbed through the pause, and the program could hardly draw.
      XUngrabServer(x_.display());
      XSync(x_.display(), False);
      if (Periods(a) > 0 && Periods(b) > 0) samples.push_back({a, b});
      Sleep(0.07);
    }
    return samples;
  }
  // The sampled pair whose first row shows the most fringes.
  std::pair<std::vector<int>, std::vector<int>> PatternedRows(Window dialog, int y0, int y1) {
    std::pair<std::vector<int>, std::vector<int>> best;
    double most = 0;
    for (auto& pair : SampledRows(dialog, y0, y1))
      if (Periods(pair.first) > most) most = Periods(pair.first), best = std::move(pair);
    return best;
  }
  gui_test::ProgramFolders folders_;
  std::string captured_;
  XServer x_;
};

TEST_F(VirtualScannerGui, FringesBendOverTheModelAndTheReferenceFramesNeverSeeIt) {
  Process program({SORVANE_BIN}, folders_.env);
  auto main = x_.WaitFor(kTitle, 20);
  ASSERT_TRUE(main);
  Sleep(1.0);
  auto dialog = OpenFromTheMenu(*main);
  ASSERT_TRUE(dialog) << "the dialog did not open";
  Xdo("windowmove " + std::to_string(*dialog) + " 10 10");
  Sleep(0.5);

  // Step-1: the pattern dialog, its defaults (512 x 512, pitch 32).
  Pick(*dialog, 295, 35, 1);
  auto patterns = x_.WaitFor("Sinusoidal Fringe Pattern Generation", 10);
  ASSERT_TRUE(patterns);
  ClickIn(*patterns, 270, 50);  // "Generate"
  auto done = x_.WaitFor("Done", 10);
  ASSERT_TRUE(done);
  Sleep(0.4);
  ASSERT_TRUE(x_.KeyOver(*done, "Return"));
  Sleep(0.3);
  // Step-2: the dialog grows around the GL window. Then "Start/Stop".
  Pick(*dialog, 295, 35, 1);
  for (int i = 0; i < 100 && x_.Geometry(*dialog).width != 1098; ++i) Sleep(0.1);
  ASSERT_EQ(x_.Geometry(*dialog).width, 1098);
  ClickIn(*dialog, 165, 370);
  Sleep(2.0);

  // "Save" where CapturedImages is missing, is a regular file (which stops
  // root too) or is read-only: an "Error" box after the cycle, no image.
  const std::string folder = captured_.substr(0, captured_.size() - 1);
  for (const std::string& way : gui_test::UnwritableFolderWays()) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(gui_test::SetFolder(folder, way));
    ClickIn(*dialog, 342 + 19, 335 + 10);
    auto error = x_.WaitFor("Error", 20);
    ASSERT_TRUE(error) << "no \"Error\" box";
    Sleep(0.3);
    ASSERT_TRUE(x_.KeyOver(*error, "Return"));
    ASSERT_TRUE(gui_test::Eventually([&] { return x_.Find("Error").empty(); }, 10));
    EXPECT_NE(access((captured_ + "o_1000000.bmp").c_str(), F_OK), 0);
  }
  ASSERT_TRUE(gui_test::SetFolder(folder, ""));

  const std::vector<cv::Mat> plane = SaveCycle(*dialog);
  ASSERT_EQ(plane.size(), 9u);
  ASSERT_EQ(plane[0].cols, 512);
  const auto bare = PatternedRows(*dialog, 256, 480);
  EXPECT_NEAR(Periods(bare.first), 14.7, 0.5);
  // A look at the screen when the fringes were not seen (the folder is kept).
  if (HasFailure()) gui_test::Run("import -window root '" + folders_.folder + "/screen.png'");

  // Step-3: the sphere.
  Pick(*dialog, 295, 35, 1);
  ASSERT_TRUE(x_.TypeIntoDialog("Open 3D Mesh File", "sphere.obj"));
  // Loaded once a frame's middle row leaves its top row over the sphere
  // (without it the fringes run straight down the GL window).
  {
    const XWindowAttributes g = x_.Geometry(*dialog);
    EXPECT_TRUE(gui_test::Eventually([&] {
      XGrabServer(x_.display());
      const auto top = ScreenRow(x_.display(), g.x + 571, g.y + 15 + 30, 512);
      const auto middle = ScreenRow(x_.display(), g.x + 571, g.y + 15 + 256, 512);
      XUngrabServer(x_.display());
      XSync(x_.display(), False);
      int bent = 0;
      for (size_t c = 140; c < 370; ++c) bent += std::abs(top[c] - middle[c]) > 60;
      return bent > 40;
    }, 30)) << "the sphere is not shown";
  }
  // A cycle under way when the sphere came may hold frames taken before it:
  // one whole cycle goes by first.
  ASSERT_EQ(SaveCycle(*dialog).size(), 9u);
  const std::vector<cv::Mat> scan = SaveCycle(*dialog);
  ASSERT_EQ(scan.size(), 9u);

  // On the screen: the middle row's fringes leave the plane's where the
  // sphere is (columns 140 to 370) and follow it beside it. The screen shows
  // object and reference frames in turn: the object frame among the samples
  // is the one whose rows differ most over the sphere.
  const auto samples = SampledRows(*dialog, 30, 256);
  ASSERT_FALSE(samples.empty());
  int bent = -1, beside = 0;
  double periods = 0;
  for (const auto& [top, middle] : samples) {
    int b = 0, s = 0;
    for (int c = 0; c < 512; ++c) {
      const int d = std::abs(top[size_t(c)] - middle[size_t(c)]);
      if (c >= 140 && c < 370 && d > 60) ++b;
      if ((c < 40 || c >= 472) && d > 40) ++s;
    }
    if (b > bent) bent = b, beside = s, periods = Periods(top);
  }
  EXPECT_NEAR(periods, 14.7, 0.5);
  EXPECT_GT(bent, 40);
  EXPECT_LT(beside, 8);

  // The saved camera images: the object frames see the sphere, the
  // reference frames (5 to 8) are the bare plane's.
  for (int k = 0; k < 9; ++k) {
    if (k == 4) continue;
    cv::Mat diff, grey;
    cv::absdiff(scan[size_t(k)], plane[size_t(k)], diff);
    cv::cvtColor(diff, grey, cv::COLOR_BGR2GRAY);
    const int changed = cv::countNonZero(grey > 20);
    if (k < 4)
      EXPECT_GT(changed, 5000) << "image " << k;
    else
      EXPECT_EQ(changed, 0) << "image " << k;
  }
}

}  // namespace
