// The real program under Xvfb: Tools > Simulation > "Generate Offset Surface"
// builds the translucent shell round a sphere (the prompt answered with its
// default), and "Show/Hide Offset Surface" hides and shows it again; checked
// by the pixels on the screen.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

using gui_test::Eventually;
using gui_test::Sleep;

// A sphere of radius 10 round the origin.
std::string SphereObj() {
  const int nu = 96, nv = 48;
  std::ostringstream s;
  s << "v 0 10 0\n";
  for (int j = 1; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const double th = M_PI * j / nv, ph = 2 * M_PI * i / nu;
      s << "v " << 10 * std::sin(th) * std::cos(ph) << " " << 10 * std::cos(th) << " "
        << 10 * std::sin(th) * std::sin(ph) << "\n";
    }
  s << "v 0 -10 0\n";
  auto idx = [&](int j, int i) { return 2 + (j - 1) * nu + (i % nu); };
  const int last = 2 + (nv - 1) * nu;
  for (int i = 0; i < nu; ++i) s << "f 1 " << idx(1, i + 1) << " " << idx(1, i) << "\n";
  for (int j = 1; j < nv - 1; ++j)
    for (int i = 0; i < nu; ++i) {
      s << "f " << idx(j, i) << " " << idx(j, i + 1) << " " << idx(j + 1, i + 1) << "\n";
      s << "f " << idx(j, i) << " " << idx(j + 1, i + 1) << " " << idx(j + 1, i) << "\n";
    }
  for (int i = 0; i < nu; ++i) s << "f " << last << " " << idx(nv - 1, i) << " " << idx(nv - 1, i + 1) << "\n";
  return s.str();
}

class Simulation : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-cnc-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const char* d : {"/run", "/home", "/files", "/home/.fltk", "/home/.fltk/fltk.org",
                          "/home/Documents", "/home/Documents/SORVANE SCANNER"})
      ASSERT_EQ(mkdir((folder_ + d).c_str(), 0700), 0) << d;
    std::ofstream(folder_ + "/home/.fltk/fltk.org/fltk.prefs")
        << "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
           "[./options]\nFNFCUsesGTK:0\n";
    std::string settings;
    for (int i = 0; i < 10; ++i) settings += "\r\n";
    settings +=
        "Background Color Top : 0 0 0\r\nBackground Color Bottom : 0 0 0\r\n3d axis size : 0\r\n"
        "is cube on : 0\r\nis 3daxis on : 0\r\nis smooth on : 0\r\n";
    std::ofstream(folder_ + "/home/Documents/SORVANE SCANNER/settings.ini") << settings;
    std::ofstream(folder_ + "/files/sphere.obj") << SphereObj();
    env_ = {"XDG_RUNTIME_DIR=" + folder_ + "/run", "HOME=" + folder_ + "/home"};
    ASSERT_EQ(chdir((folder_ + "/files").c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  void Xdo(const std::string& arguments) {
    ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.15);
  }
  int CentreX() { return x_.Geometry(window_).x + x_.Geometry(window_).width / 2; }
  int CentreY() {
    const XWindowAttributes g = x_.Geometry(window_);
    return g.y + 25 + (g.height - 45) / 2;
  }
  // Tools > Simulation > the last item, or the one above it.
  void SimulationMenu(bool last) {
    const XWindowAttributes g = x_.Geometry(window_);
    Xdo("mousemove " + std::to_string(g.x + 18) + " " + std::to_string(g.y + 12));
    Sleep(0.2);
    Xdo("click 1");
    Sleep(0.5);
    // File, View, 2D, Create, Rendering, 3D Scanning, Tools.
    for (int i = 0; i < 6; ++i) Xdo("key Right");
    Xdo("key Down");
    Xdo("key Right");
    // Down stops at the last item and Up skips greyed items, whatever is
    // greyed above them.
    for (int i = 0; i < 5; ++i) Xdo("key Down");
    if (!last) Xdo("key Up");
    Xdo("key Return");
    Sleep(0.5);
  }
  // Lit pixels (any channel above 12) along the view's middle row.
  int LitWidth() {
    const int half = 300;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), CentreX() - half,
                              CentreY(), 2 * half, 1, AllPlanes, ZPixmap);
    int n = 0;
    for (int x = 0; x < 2 * half; ++x) {
      const unsigned long p = XGetPixel(image, x, 0);
      n += ((p >> 16) & 255) > 12 || ((p >> 8) & 255) > 12 || (p & 255) > 12;
    }
    XDestroyImage(image);
    return n;
  }

  std::string folder_;
  std::vector<std::string> env_;
  XServer x_;
  Window window_ = 0;
};

TEST_F(Simulation, OffsetSurfaceIsBuiltShownAndHidden) {
  Process program({SORVANE_BIN, folder_ + "/files/sphere.obj"}, env_);
  auto w = x_.WaitFor(kTitle + " - sphere.obj", 20);
  ASSERT_TRUE(w) << "the program did not open the sphere";
  window_ = *w;
  Sleep(1.0);
  int bare = 0;
  ASSERT_TRUE(Eventually([&] {
    bare = LitWidth();
    return bare > 20;
  }));

  // The prompt comes up with "5"; Return takes it.
  std::set<Window> before;
  for (Window x : x_.Find("")) before.insert(x);
  SimulationMenu(false);
  std::optional<Window> prompt;
  ASSERT_TRUE(Eventually([&] {
    for (Window x : x_.Find(""))
      if (!before.count(x)) prompt = x;
    return prompt.has_value();
  }, 10)) << "no prompt";
  const XWindowAttributes pg = x_.Geometry(*prompt);
  Xdo("mousemove " + std::to_string(pg.x + pg.width / 2) + " " + std::to_string(pg.y + pg.height / 2));
  Xdo("key Return");
  int shell = 0;
  EXPECT_TRUE(Eventually([&] {
    shell = LitWidth();
    return shell > bare * 1.3;
  })) << bare << " " << shell;
  EXPECT_NEAR(double(shell) / bare, 1.5, 0.08);
  // Just outside the sphere: the shell's colour, translucent over black.
  const Rgb p = x_.Pixel(CentreX() + int(0.62 * bare), CentreY());
  EXPECT_GT(p.g, p.r + 30);
  EXPECT_GT(p.b, p.r + 30);

  // The toggle item starts unticked: the first pick ticks it (shown), the
  // second hides the shell, the third shows it again.
  SimulationMenu(true);
  Sleep(0.5);
  EXPECT_NEAR(LitWidth(), shell, 2);
  SimulationMenu(true);
  EXPECT_TRUE(Eventually([&] { return std::abs(LitWidth() - bare) <= 2; })) << LitWidth();
  SimulationMenu(true);
  EXPECT_TRUE(Eventually([&] { return std::abs(LitWidth() - shell) <= 2; })) << LitWidth();

  Xdo("mousemove " + std::to_string(CentreX()) + " " + std::to_string(CentreY()));
  Xdo("key alt+q");
  EXPECT_EQ(program.WaitExit(10), 0);
}

}  // namespace
