// The real program under Xvfb, driven from its menu with xdotool: a point
// file opened from the command line, Rendering > Triangulate > "Unorganized
// Points" answered 20 in its prompt, and the shaded surface in the view in
// place of the points; "Gaussian Splat" opens one dialog however often it is
// picked, and a closed one opens again with its defaults.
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

using gui_test::Pixels;

// How much of the patch is lit (black background) and how many grey levels
// the lit part spans: shading spreads a surface over many.
struct Lighting {
  int lit = 0, darkest = 255, brightest = 0;
};

class SurfaceProgram : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(
        "sorvane-surface-gui", "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n"));
    // Points evenly on a sphere of radius 50.
    std::ofstream xyz(folder_ + "/files/ball.xyz");
    const int n = 3000;
    const double golden = M_PI * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < n; ++i) {
      const double z = 1.0 - 2.0 * (i + 0.5) / n, r = std::sqrt(1.0 - z * z), a = golden * i;
      xyz << 50 * r * std::cos(a) << ' ' << 50 * r * std::sin(a) << ' ' << 50 * z << '\n';
    }
    xyz.close();
    program_ = std::make_unique<Process>(
        std::vector<std::string>{SORVANE_BIN, folder_ + "/files/ball.xyz"}, env_);
    auto w = x_.WaitFor(kTitle + " - ball.xyz", 30);
    ASSERT_TRUE(w) << "the program did not open the points";
    window_ = *w;
    Sleep(1.0);
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  // Rendering > the path, until `arrived` holds.
  template <class Arrived>
  void Pick(const std::string& path, Arrived arrived) {
    ASSERT_TRUE(PickPath("Rendering/" + path, arrived)) << "could not pick " << path;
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
  const Pixels defaults = Grab(d.x, d.y, d.width, d.height);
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

}  // namespace
