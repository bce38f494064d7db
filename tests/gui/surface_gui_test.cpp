// The real program under Xvfb, driven from its menu with xdotool: a point
// file opened from the command line, Rendering > Triangulate > "Unorganized
// Points" answered 20 in its prompt, and the shaded surface in the view in
// place of the points; "Gaussian Splat" opens one dialog however often it is
// picked, and a closed one opens again with its defaults; "Poisson
// Reconstruction" run from its dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "menu_driver.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kSplatter = "Generate Gaussian Splatter";

// A view patch's pixels as 0xRRGGBB.
struct Patch {
  std::vector<uint32_t> p;
  bool operator==(const Patch& o) const { return p == o.p; }
};

// How much of the patch is lit (black background) and how many grey levels
// the lit part spans: shading spreads a surface over many.
struct Lighting {
  int lit = 0, darkest = 255, brightest = 0;
};

class SurfaceProgram : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-surface-gui"));
    std::string settings(10, '\n');
    settings +=
        "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n3d axis size : 0\n"
        "is cube on : 0\nis 3daxis on : 0\n";
    std::ofstream(folders_.folder + "/home/Documents/SORVANE SCANNER/settings.ini") << settings;
    // Points evenly on a sphere of radius 50.
    std::ofstream xyz(folders_.files + "/ball.xyz");
    const int n = 3000;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
      const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), a = golden * i;
      xyz << 50 * r * std::cos(a) << ' ' << 50 * r * std::sin(a) << ' ' << 50 * z << '\n';
    }
    xyz.close();
    ASSERT_EQ(chdir(folders_.files.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
    program_ = std::make_unique<Process>(
        std::vector<std::string>{SORVANE_BIN, folders_.files + "/ball.xyz"}, folders_.env);
    auto w = x_.WaitFor(kTitle + " - ball.xyz", 30);
    ASSERT_TRUE(w) << "the program did not open the points";
    window_ = *w;
    Sleep(1.0);
  }
  void TearDown() override {
    if (program_) {
      AwayFromDialogs();
      Xdo("key alt+q");
      EXPECT_EQ(program_->WaitExit(10), 0);
    }
    if (chdir("/") != 0) ADD_FAILURE();
    folders_.Remove();
  }

  // The screen x of a menu-bar title: its highlighted title window while its
  // menu is open (File, then Right `top` times).
  std::optional<int> TitleX(int top) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      CloseMenus();
      const XWindowAttributes g = Main();
      ClickAt(g.x + 18, g.y + 12);
      if (!Eventually([&] { return MenuOpen(); }, 5)) continue;
      for (int i = 0; i < top; ++i) Xdo("key Right");
      Sleep(0.5);
      std::optional<int> x;
      int smallest = 1 << 30;
      for (const gui_test::ScreenBox& b : gui_test::PopupWindows(x_.display()))
        if (b.h < smallest) smallest = b.h, x = b.x;
      CloseMenus();
      if (x) return x;
    }
    return std::nullopt;
  }
  // Rendering (the fifth title) > the path, with the pointer, tried again
  // when a busy machine lost a click, until `arrived` holds.
  template <class Arrived>
  void Pick(const std::string& path, Arrived arrived) {
    const std::optional<int> title_x = TitleX(4);
    ASSERT_TRUE(title_x) << "no Rendering title";
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (gui_test::PickMenu(x_, *title_x, Main().y + 12, "Rendering/" + path) &&
          Eventually(arrived, 8))
        return;
      CloseMenus();
    }
    FAIL() << "could not pick " << path;
  }
  // A top-level window that is neither the main window nor a menu: the
  // toolkit's text prompt (it has no title).
  std::optional<Window> Prompt() {
    const std::vector<Window> w = x_.MappedTopLevels([&](Window id, const XWindowAttributes& a) {
      return id != window_ && !a.override_redirect && x_.Name(id).rfind(kTitle, 0) != 0 &&
             x_.Name(id).rfind(kSplatter, 0) != 0;
    });
    if (w.empty()) return std::nullopt;
    return w.back();
  }
  Patch Grab(int x, int y, int w, int h) {
    Patch b;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), x, y, unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) b.p.push_back(uint32_t(XGetPixel(image, i, j) & 0xffffff));
    XDestroyImage(image);
    return b;
  }
  // The middle of the view, right of where the dialogs stand.
  Lighting ViewLighting() {
    const XWindowAttributes g = Main();
    const int cx = g.x + g.width / 2, cy = g.y + 25 + (g.height - 45) / 2, half = 60;
    Lighting l;
    for (uint32_t p : Grab(cx - half, cy - half, 2 * half, 2 * half).p) {
      const int grey = int(((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3;
      if (grey <= 12) continue;
      ++l.lit;
      l.darkest = std::min(l.darkest, grey);
      l.brightest = std::max(l.brightest, grey);
    }
    return l;
  }

  gui_test::ProgramFolders folders_;
  std::unique_ptr<Process> program_;
};

TEST_F(SurfaceProgram, UnorganizedPointsDrawASurfaceAndTheSplatDialogOpensOnce) {
  AwayFromDialogs();
  const int patch = 120 * 120;
  Lighting points;
  ASSERT_TRUE(Eventually([&] {
    points = ViewLighting();
    return points.lit > 0;
  }, 15)) << "the points are not drawn";
  EXPECT_LT(points.lit, patch * 9 / 10) << "the points already cover the view";

  Pick("Triangulate/Unorganized Points", [&] { return Prompt().has_value(); });
  const std::optional<Window> prompt = Prompt();
  ASSERT_TRUE(prompt) << "no prompt";
  Sleep(0.5);
  // The default text is selected: typing replaces it.
  ASSERT_TRUE(x_.KeyOver(*prompt, "ctrl+a"));
  Xdo("type 20");
  Xdo("key Return");
  AwayFromDialogs();
  Lighting surface;
  EXPECT_TRUE(Eventually([&] {
    surface = ViewLighting();
    return surface.lit > patch * 95 / 100 && surface.brightest - surface.darkest > 30;
  }, 60)) << "lit " << surface.lit << " of " << patch << ", grey " << surface.darkest << " to "
          << surface.brightest;
  EXPECT_TRUE(x_.Find("Error").empty());
  EXPECT_TRUE(x_.Find("Information").empty());

  // "Gaussian Splat": one dialog for two picks.
  auto splatter_open = [&] { return !x_.Find(kSplatter).empty(); };
  Pick("Triangulate/Gaussian Splat", splatter_open);
  std::optional<Window> dialog = x_.WaitFor(kSplatter, 5);
  ASSERT_TRUE(dialog);
  AwayFromDialogs();
  Sleep(0.5);
  const XWindowAttributes d = x_.Geometry(*dialog);
  EXPECT_EQ(d.x, Main().x + 10);
  EXPECT_EQ(d.y, Main().y + 60);
  const Patch defaults = Grab(d.x, d.y, d.width, d.height);
  Pick("Triangulate/Gaussian Splat", [] { return true; });
  Sleep(1.0);
  EXPECT_EQ(x_.Find(kSplatter).size(), 1u);

  // A changed "Radius", the dialog closed with Escape, picked again: the
  // defaults once more.
  ClickAt(d.x + 130, d.y + 50);
  Xdo("key ctrl+a");
  Xdo("type 0.75");
  Xdo("key Tab");
  AwayFromDialogs();
  EXPECT_FALSE(Grab(d.x, d.y, d.width, d.height) == defaults) << "the typed radius is not shown";
  MoveTo(d.x + 40, d.y + 180);
  Xdo("key Escape");
  ASSERT_TRUE(Eventually([&] { return !splatter_open(); }, 5)) << "the dialog stays";
  Pick("Triangulate/Gaussian Splat", splatter_open);
  dialog = x_.WaitFor(kSplatter, 5);
  ASSERT_TRUE(dialog);
  AwayFromDialogs();
  const XWindowAttributes again = x_.Geometry(*dialog);
  EXPECT_TRUE(Eventually([&] {
    return Grab(again.x, again.y, again.width, again.height) == defaults;
  }, 5)) << "the reopened dialog does not show the defaults";
}

// Rendering > Triangulate > "Poisson Reconstruction": the "Generate Mesh"
// dialog's "Apply" with its defaults turns the points into a shaded surface.
TEST_F(SurfaceProgram, PoissonDialogDrawsAShadedSurface) {
  AwayFromDialogs();
  const int patch = 120 * 120;
  ASSERT_TRUE(Eventually([&] { return ViewLighting().lit > 0; }, 15)) << "the points are not drawn";
  EXPECT_LT(ViewLighting().lit, patch * 9 / 10);

  const std::string title = "Generate Mesh";
  Pick("Triangulate/Poisson Reconstruction", [&] { return !x_.Find(title).empty(); });
  const std::optional<Window> dialog = x_.WaitFor(title, 5);
  ASSERT_TRUE(dialog);
  Sleep(0.5);
  const XWindowAttributes d = x_.Geometry(*dialog);
  EXPECT_EQ(d.x, Main().x + 10);
  EXPECT_EQ(d.y, Main().y + 60);
  ClickAt(d.x + 165, d.y + 185);  // "Apply"
  AwayFromDialogs();
  Lighting surface;
  EXPECT_TRUE(Eventually([&] {
    surface = ViewLighting();
    return surface.lit > patch * 95 / 100 && surface.brightest - surface.darkest > 30;
  }, 90)) << "lit " << surface.lit << " of " << patch << ", grey " << surface.darkest << " to "
          << surface.brightest;
  EXPECT_TRUE(x_.Find("Error").empty());
  EXPECT_TRUE(x_.Find("Memory Allocation Error - #11").empty());
}

}  // namespace
