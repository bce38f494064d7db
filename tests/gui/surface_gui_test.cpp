// The real program under Xvfb, driven from its menu with xdotool: a point
// file opened from the command line, Rendering > Triangulate > "Unorganized
// Points" answered 20 in its prompt, and the shaded surface in the view in
// place of the points; "Gaussian Splat" opens one dialog however often it is
// picked, and a closed one opens again with its defaults; "Poisson
// Reconstruction" run from its dialog; the points reloaded, "PowerCrust Mesh"
// answered 0.6 gives a shaded, closed surface (exported and read back).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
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

// An ASCII PLY surface as written by File > Export: its corners welded by
// position, each undirected edge counted, and the Euler characteristic.
struct Closure {
  long vertices = 0, edges = 0, faces = 0, open_edges = 0;
  long Euler() const { return vertices - edges + faces; }
};

Closure ReadClosure(const std::string& path) {
  std::istringstream in(gui_test::ReadFile(path));
  std::string line;
  int vertices = 0, faces = 0;
  while (std::getline(in, line) && line.rfind("end_header", 0) != 0) {
    std::sscanf(line.c_str(), "element vertex %d", &vertices);
    std::sscanf(line.c_str(), "element face %d", &faces);
  }
  std::map<std::tuple<float, float, float>, long> welded;
  std::vector<long> id(vertices);
  for (int i = 0; i < vertices && std::getline(in, line); ++i) {
    float x = 0, y = 0, z = 0;
    std::sscanf(line.c_str(), "%f %f %f", &x, &y, &z);
    id[i] = welded.emplace(std::make_tuple(x, y, z), long(welded.size())).first->second;
  }
  std::map<std::pair<long, long>, int> uses;
  Closure c;
  for (int f = 0; f < faces && std::getline(in, line); ++f) {
    std::istringstream face(line);
    int n = 0;
    face >> n;
    std::vector<long> corner(n);
    for (long& k : corner) {
      int v = 0;
      face >> v;
      k = v >= 0 && v < vertices ? id[v] : -1;
    }
    for (int k = 0; k < n; ++k) {
      const long a = corner[k], b = corner[(k + 1) % n];
      ++uses[{std::min(a, b), std::max(a, b)}];
    }
    ++c.faces;
  }
  c.vertices = long(welded.size());
  c.edges = long(uses.size());
  for (const auto& e : uses)
    if (e.second != 2 || e.first.first < 0) ++c.open_edges;
  return c;
}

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
    ASSERT_NO_FATAL_FAILURE(StartProgram("ball.xyz", 30));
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

  // Picks the command, types `answer` over its prompt's default (which is
  // selected) and waits for a shaded surface to fill the view's middle.
  void AnswerAndExpectShadedSurface(const std::string& path, const std::string& answer) {
    Pick(path, [&] { return Prompt().has_value(); });
    const std::optional<Window> prompt = Prompt();
    ASSERT_TRUE(prompt) << "no prompt";
    Sleep(0.5);
    ASSERT_TRUE(x_.KeyOver(*prompt, "ctrl+a"));
    Xdo("type " + answer);
    Xdo("key Return");
    AwayFromDialogs();
    Lighting surface;
    EXPECT_TRUE(Eventually([&] {
      surface = ViewLighting();
      return surface.lit > kPatch * 95 / 100 && surface.brightest - surface.darkest > 30;
    }, 60)) << path << ": lit " << surface.lit << " of " << kPatch << ", grey "
            << surface.darkest << " to " << surface.brightest;
    EXPECT_TRUE(x_.Find("Error").empty());
    EXPECT_TRUE(x_.Find("Information").empty());
  }

  static constexpr int kPatch = 120 * 120;  // the pixels ViewLighting looks at
  std::unique_ptr<Process> program_;
};

TEST_F(SurfaceProgram, UnorganizedPointsAndPowerCrustDrawSurfacesAndTheSplatDialogOpensOnce) {
  AwayFromDialogs();
  Lighting points;
  ASSERT_TRUE(Eventually([&] {
    points = ViewLighting();
    return points.lit > 0;
  }, 15)) << "the points are not drawn";
  EXPECT_LT(points.lit, kPatch * 9 / 10) << "the points already cover the view";

  AnswerAndExpectShadedSurface("Triangulate/Unorganized Points", "20");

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
  MoveTo(again.x + 40, again.y + 180);
  Xdo("key Escape");
  ASSERT_TRUE(Eventually([&] { return !splatter_open(); }, 5)) << "the dialog stays";

  // File > Reload brings the points back; "PowerCrust Mesh" answered 0.6.
  ASSERT_TRUE(x_.KeyOver(window_, "alt+r"));
  AwayFromDialogs();
  ASSERT_TRUE(Eventually([&] { return ViewLighting().lit < kPatch * 9 / 10; }, 15))
      << "the points are not back";
  AnswerAndExpectShadedSurface("Triangulate/PowerCrust Mesh", "0.6");

  // The model written as PLY (File > Export's first entry) is one closed
  // surface around the sphere: every edge in two triangles, Euler
  // characteristic 2.
  ASSERT_TRUE(x_.KeyOver(window_, "alt+x"));
  ASSERT_TRUE(x_.TypeIntoDialog("Save File As", "crust")) << "no \"Save File As\" chooser";
  const std::optional<Window> done = x_.WaitFor("Done", 15);
  ASSERT_TRUE(done) << "no \"Done\" box";
  ASSERT_TRUE(x_.KeyOver(*done, "Return"));
  ASSERT_TRUE(Eventually([&] { return x_.Find("Done").empty(); }, 5));
  const Closure c = ReadClosure(folder_ + "/files/crust.ply");
  EXPECT_GT(c.faces, 1000);
  EXPECT_EQ(c.open_edges, 0);
  EXPECT_EQ(c.Euler(), 2);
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
