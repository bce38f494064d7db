// The real program under Xvfb: its window, the hand-over between two starts,
// the keys that must and must not end it, and the OpenGL check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

// A private runtime folder (the socket) and home (no settings file) per test.
class Program : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    mkdir((folder_ + "/run").c_str(), 0700);
    mkdir((folder_ + "/home").c_str(), 0700);
    log_ = folder_ + "/opened.log";
    env_ = {"XDG_RUNTIME_DIR=" + folder_ + "/run", "HOME=" + folder_ + "/home",
            "SHELL_HOST_LOG=" + log_};
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override { gui_test::Run("rm -rf '" + folder_ + "'"); }

  std::string folder_, log_;
  std::vector<std::string> env_;
  XServer x_;
};

TEST_F(Program, StartsWithItsWindowLaidOutForTheScreen) {
  Process program({SORVANE_BIN}, env_);
  auto window = x_.WaitFor(kTitle, 20);
  ASSERT_TRUE(window) << "no main window";
  // A busy machine takes its time over the first frames: wait until the
  // menu bar and the view's gradient are drawn.
  XWindowAttributes g = x_.Geometry(*window);
  EXPECT_TRUE(gui_test::Eventually([&] {
    g = x_.Geometry(*window);
    return x_.Pixel(g.x + g.width / 2, g.y + 12).r > 180 &&
           x_.Pixel(g.x + g.width / 2, g.y + g.height - 23).b > 180;
  }, 15)) << "the window is not drawn";
  // Its place once it has stayed for half a second (a window manager-less
  // server may see it placed after its first frame).
  EXPECT_TRUE(gui_test::Eventually([&] {
    const XWindowAttributes before = g;
    gui_test::Sleep(0.5);
    g = x_.Geometry(*window);
    return g.x == before.x && g.y == before.y && g.width == before.width &&
           g.height == before.height;
  }, 10));
  // The expected placement for this screen comes from the test's command line.
  int ex, ey, ew, eh;
  ASSERT_EQ(std::sscanf(std::getenv("EXPECT_GEOMETRY"), "%d,%d,%d,%d", &ex, &ey, &ew, &eh), 4);
  EXPECT_EQ(g.x, ex);
  EXPECT_EQ(g.y, ey);
  EXPECT_EQ(g.width, ew);
  EXPECT_EQ(g.height, eh);

  // Menu bar: light; the view: the background gradient from black at the top
  // to blue at the bottom; the strip: the finished progress bar and toggles.
  gui_test::Rgb menu = x_.Pixel(g.x + g.width / 2, g.y + 12);
  EXPECT_GT(menu.r, 180);
  EXPECT_GT(menu.g, 180);
  gui_test::Rgb top = x_.Pixel(g.x + g.width / 2, g.y + 27);
  EXPECT_LT(top.r + top.g + top.b, 60);
  gui_test::Rgb bottom = x_.Pixel(g.x + g.width / 2, g.y + g.height - 23);
  EXPECT_GT(bottom.b, 180);
  EXPECT_GT(bottom.b, bottom.r + 60);
  gui_test::Rgb bar = x_.Pixel(g.x + 50, g.y + g.height - 10);
  EXPECT_NEAR(bar.r, 114, 20);
  EXPECT_NEAR(bar.b, 229, 20);
  // The toggles' boxes and labels break the strip's colour many times.
  int changes = 0;
  gui_test::Rgb last = x_.Pixel(g.x + 110, g.y + g.height - 11);
  for (int x = g.x + 110; x < g.x + g.width - 80; x += 2) {
    gui_test::Rgb p = x_.Pixel(x, g.y + g.height - 11);
    if (std::abs(p.r - last.r) + std::abs(p.g - last.g) + std::abs(p.b - last.b) > 60) ++changes;
    last = p;
  }
  EXPECT_GT(changes, 30);
  // The window carries the program's icon.
  EXPECT_EQ(gui_test::Run("xprop -id " + std::to_string(*window) +
                          " _NET_WM_ICON | grep -q 'Icon (32 x 32)'"),
            0);
}

TEST_F(Program, SecondStartHandsItsFileOverAndEnds) {
  Process first({SHELL_HOST_BIN}, env_);
  ASSERT_TRUE(x_.WaitFor(kTitle, 20));
  const std::string path = "/data/scans/cup model.ply";
  Process second({SORVANE_BIN, path}, env_);
  EXPECT_EQ(second.WaitExit(30), 0);
  EXPECT_TRUE(gui_test::WaitForText(log_, "import " + path + " 1\nrecent " + path + "\n", 10));
  EXPECT_TRUE(x_.WaitFor(kTitle + " - cup model.ply", 10)) << "the first instance's title";

  // A path of 300 characters arrives whole.
  std::string long_path = "/data/" + std::string(285, 'p') + "/mesh.stl";
  ASSERT_EQ(long_path.size(), 300u);
  Process third({SORVANE_BIN, long_path}, env_);
  EXPECT_EQ(third.WaitExit(30), 0);
  EXPECT_TRUE(gui_test::WaitForText(log_, "import " + long_path + " 1\n", 10));

  // Without a file the start runs on as a program of its own.
  Process plain({SORVANE_BIN}, env_);
  EXPECT_TRUE(x_.WaitFor(kTitle, 20, 2)) << "a second main window";
  EXPECT_TRUE(plain.running());
  // A switch is never taken for the file to hand over.
  Process with_switch({SORVANE_BIN, "-switch"}, env_);
  EXPECT_TRUE(x_.WaitFor(kTitle, 20, 3));
  EXPECT_TRUE(with_switch.running());
  EXPECT_EQ(gui_test::ReadFile(log_).find("-switch"), std::string::npos);
}

TEST_F(Program, AKilledFirstInstanceDoesNotBlockTheNext) {
  {
    Process killed({SHELL_HOST_BIN}, env_);
    ASSERT_TRUE(x_.WaitFor(kTitle, 20));
    killed.Kill(SIGKILL);
  }
  struct stat st;
  ASSERT_EQ(stat((folder_ + "/run/sorvane-scanner.socket").c_str(), &st), 0)
      << "the killed instance left its socket";
  Process next({SHELL_HOST_BIN}, env_);
  ASSERT_TRUE(x_.WaitFor(kTitle, 20));
  gui_test::Run("sleep 0.5");
  Process sender({SORVANE_BIN, "/data/after.ply"}, env_);
  EXPECT_EQ(sender.WaitExit(30), 0);
  EXPECT_TRUE(gui_test::WaitForText(log_, "import /data/after.ply 1", 10));
}

TEST_F(Program, EscapeKeepsItRunningAndAltQExitsWithZero) {
  Process program({SORVANE_BIN}, env_);
  auto window = x_.WaitFor(kTitle, 20);
  ASSERT_TRUE(window);
  ASSERT_TRUE(x_.WaitMenuBarShown(*window)) << "the window is not drawn";
  XWindowAttributes g = x_.Geometry(*window);
  std::string move = "xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
                     std::to_string(g.y + g.height / 2);
  ASSERT_EQ(gui_test::Run(move + " && xdotool key Escape"), 0);
  EXPECT_FALSE(program.WaitExit(1.5)) << "Escape ended the program";
  ASSERT_EQ(gui_test::Run(move + " && xdotool key alt+q"), 0);
  EXPECT_EQ(program.WaitExit(30), 0);
}

TEST_F(Program, WithoutOpenGL2TheUserIsInformed) {
  std::vector<std::string> env = env_;
  env.push_back("MESA_GL_VERSION_OVERRIDE=1.5");
  Process program({SORVANE_BIN}, env);
  EXPECT_TRUE(x_.WaitFor("Information", 20)) << "no information box";
}

}  // namespace
