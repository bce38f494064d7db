// The real program under Xvfb, tried as a new user would: three point files
// picked together in Batch Process > Import PointClouds and merged with
// "Overlap Points Removal/Merging" (each object in its palette colour); then
// "Mesh/PointCloud Filters" applied with the voxel grid chosen and its leaf
// size typed in. And a real scan (CGAL's radar.xyz) split into two
// overlapping halves, one imported and the other appended through the
// choosers, averaged with "Overlap Removal" and exported: the scan whole
// again, each doubled point once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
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

// The lines of a text file.
std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

struct Point3 {
  double x, y, z;
};

std::vector<Point3> ParsePoints(const std::vector<std::string>& lines) {
  std::vector<Point3> p;
  for (const std::string& line : lines) {
    Point3 q{};
    if (std::sscanf(line.c_str(), "%lf %lf %lf", &q.x, &q.y, &q.z) == 3) p.push_back(q);
  }
  return p;
}

// How many points of `got` have no unused point of `want` within `tolerance`
// (each point of `want` matches once).
int Unmatched(std::vector<Point3> want, const std::vector<Point3>& got, double tolerance) {
  std::sort(want.begin(), want.end(), [](const Point3& a, const Point3& b) { return a.x < b.x; });
  std::vector<char> used(want.size(), 0);
  int unmatched = 0;
  for (const Point3& p : got) {
    auto it = std::lower_bound(want.begin(), want.end(), p.x - tolerance,
                               [](const Point3& a, double x) { return a.x < x; });
    bool found = false;
    for (; it != want.end() && it->x <= p.x + tolerance; ++it) {
      const size_t k = size_t(it - want.begin());
      if (!used[k] && std::fabs(it->y - p.y) <= tolerance && std::fabs(it->z - p.z) <= tolerance) {
        used[k] = 1;
        found = true;
        break;
      }
    }
    unmatched += !found;
  }
  return unmatched;
}

std::string PatchAsc(float x0) {
  std::ostringstream s;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i) s << x0 + i << ", " << j << ", 0\n";
  return s.str();
}

class CleaningProgram : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(
        "sorvane-cleaning-gui", "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n"));
    const std::string files = folder_ + "/files/";
    std::ofstream(files + "a.asc") << PatchAsc(-30);
    std::ofstream(files + "b.asc") << PatchAsc(-15);
    std::ofstream(files + "c.asc") << PatchAsc(0);
    ASSERT_NO_FATAL_FAILURE(StartProgram("", 30));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  template <class Arrived>
  void Pick(const std::string& path, Arrived arrived) {
    ASSERT_TRUE(PickPath(path, arrived)) << "could not pick " << path;
  }
  // Waits for the window titled so to be mapped and drawn.
  void WaitDrawn(const std::string& title) {
    const std::optional<Window> w = x_.WaitFor(title, 10);
    ASSERT_TRUE(w) << "no \"" << title << "\"";
    ASSERT_TRUE(x_.WaitShown(*w)) << "\"" << title << "\" is not drawn";
  }
  // Clicks (x, y) inside the dialog titled so.
  void ClickIn(const std::string& title, int x, int y) {
    const std::optional<Window> d = x_.WaitFor(title, 5);
    ASSERT_TRUE(d) << "no \"" << title << "\"";
    const XWindowAttributes g = x_.Geometry(*d);
    ClickAt(g.x + x, g.y + y);
  }
  // Lit pixels of the view (the background is black) left and right of its
  // middle.
  std::pair<int, int> LitHalves() {
    const XWindowAttributes w = Main();
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), w.x, w.y,
                              unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
    if (!image) return {0, 0};
    int left = 0, right = 0;
    for (int y = 40; y < w.height - 40; ++y)
      for (int x = 0; x < w.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255) < 60) continue;
        (x < w.width / 2 ? left : right)++;
      }
    XDestroyImage(image);
    return {left, right};
  }
  // Replaces the text of the field at (x, y) of the dialog titled so.
  void TypeIn(const std::string& title, int x, int y, const std::string& text) {
    ClickIn(title, x, y);
    Xdo("key ctrl+a");
    Xdo("type --delay 30 " + text);
    Xdo("key Tab");
  }
  // Return in the box titled so, once it is up.
  void Answer(const std::string& title) {
    const std::optional<Window> box = x_.WaitFor(title, 20);
    ASSERT_TRUE(box) << "no \"" << title << "\" box";
    const XWindowAttributes b = x_.Geometry(*box);
    MoveTo(b.x + b.width / 2, b.y + b.height / 2);
    Xdo("key Return");
  }
  static constexpr int kFirstRowY = 80;
  static constexpr int kRowHeight = 23;
};

TEST_F(CleaningProgram, MergesAveragesAndFilters) {
  // Three patches picked together, merged with the dialog's defaults.
  Pick("Rendering/Batch Process/Import PointClouds",
       [&] { return !x_.Find("Open Point Cloud File").empty(); });
  {
    const std::optional<Window> chooser = x_.WaitFor("Open Point Cloud File", 10);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(x_.WaitShown(*chooser));
    const XWindowAttributes c = x_.Geometry(*chooser);
    ClickAt(c.x + 60, c.y + kFirstRowY);
    Xdo("keydown shift");
    ClickAt(c.x + 60, c.y + kFirstRowY + 2 * kRowHeight);
    Xdo("keyup shift");
    Sleep(0.3);
    ClickAt(c.x + c.width - 135, c.y + c.height - 24);
  }
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Batch Process - a.asc", 20)) << "the clouds were not imported";
  AwayFromDialogs();
  EXPECT_LT(PixelsLike(0.65f, 0.9169f, 0.5724f), 50) << "green before the merge";
  Pick("Rendering/Batch Process/Merge PointClouds",
       [&] { return !x_.Find("Overlap Points Removal/Merging").empty(); });
  ASSERT_NO_FATAL_FAILURE(WaitDrawn("Overlap Points Removal/Merging"));
  ClickIn("Overlap Points Removal/Merging", 165, 185);  // "Apply"
  AwayFromDialogs();
  int green = 0, purple = 0;
  EXPECT_TRUE(Eventually([&] {
    green = PixelsLike(0.65f, 0.9169f, 0.5724f);
    purple = PixelsLike(0.5478f, 0.4358f, 0.6962f);
    return green > 100 && purple > 100;
  }, 15)) << "green " << green << ", purple " << purple << ", grey " << PixelsLike(0.6f, 0.6f, 0.6f)
           << ", white " << PixelsLike(1, 1, 1);

  // Filters: the voxel grid on, its leaf typed as 5 (a 0.3 leaf would keep
  // every point of these patches, a unit apart).
  const int before = green + purple;
  Pick("Rendering/Data Reduction/Cleaning Filters (pointclouds or meshes)",
       [&] { return !x_.Find("Mesh/PointCloud Filters").empty(); });
  ASSERT_NO_FATAL_FAILURE(WaitDrawn("Mesh/PointCloud Filters"));
  ClickIn("Mesh/PointCloud Filters", 115, 130);  // "Voxel Grid Filter"
  Sleep(0.3);
  TypeIn("Mesh/PointCloud Filters", 50, 314, "5");  // "Voxel Lead Size"
  ClickIn("Mesh/PointCloud Filters", 115, 350);  // "Apply"
  AwayFromDialogs();
  int after = 0;
  EXPECT_TRUE(Eventually([&] {
    after = PixelsLike(0.65f, 0.9169f, 0.5724f) + PixelsLike(0.5478f, 0.4358f, 0.6962f);
    return after > 0 && after < before / 3;
  }, 15)) << "before " << before << ", after " << after;
  EXPECT_TRUE(x_.Find("Error").empty());
}

// A scan taken in two overlapping halves: the left (x up to 15) imported,
// the right (x from -15) appended, and the doubled band averaged with a
// radius below the scan's closest spacing (0.0023), so that each doubled
// point meets its copy alone and becomes one point where it was.
TEST_F(CleaningProgram, AveragesTheOverlapOfAnAppendedScan) {
  const std::vector<std::string> radar = Lines(SORVANE_RADAR_XYZ);
  if (radar.empty()) GTEST_SKIP() << "libcgal-demo's radar.xyz is missing";
  const std::vector<Point3> points = ParsePoints(radar);
  ASSERT_EQ(points.size(), radar.size());
  {
    std::ofstream left(folder_ + "/files/left.xyz"), right(folder_ + "/files/right.xyz");
    for (size_t i = 0; i < points.size(); ++i) {
      if (points[i].x <= 15) left << radar[i] << "\n";
      if (points[i].x >= -15) right << radar[i] << "\n";
    }
  }
  const size_t doubled = size_t(std::count_if(points.begin(), points.end(), [](const Point3& p) {
    return p.x >= -15 && p.x <= 15;
  }));
  ASSERT_GT(doubled, 1000u);

  Pick("File/Import", [&] { return !x_.Find("Open Mesh, PointCloud or Image File").empty(); });
  ASSERT_TRUE(x_.TypeIntoDialog("Open Mesh, PointCloud or Image File", "left.xyz"));
  ASSERT_TRUE(x_.WaitFor(kTitle + " - left.xyz", 20)) << "the left half was not imported";
  AwayFromDialogs();
  // The half once drawn and still.
  std::pair<int, int> imported = LitHalves();
  EXPECT_TRUE(Eventually([&] {
    const std::pair<int, int> last = imported;
    Sleep(0.25);
    imported = LitHalves();
    return imported.first > 0 && imported == last;
  }, 15)) << "the left half is not drawn";
  Pick("File/Append", [&] { return !x_.Find("Open 3D Object").empty(); });
  ASSERT_TRUE(x_.TypeIntoDialog("Open 3D Object", "right.xyz"));
  AwayFromDialogs();
  std::pair<int, int> appended;
  EXPECT_TRUE(Eventually([&] {
    appended = LitHalves();
    return appended.second > imported.second + 500;
  }, 20)) << "the right half is not drawn: " << imported.first << "/" << imported.second
           << " before, " << appended.first << "/" << appended.second << " after";
  ASSERT_TRUE(program_->running()) << "the program ended on the append";

  // With the keyboard (the pointer's walk missed the Rendering title on a
  // busy machine), tried again when a key went astray.
  {
    const std::vector<std::pair<int, int>> rows =
        gui_test::MenuRows("Rendering/Data Reduction/Overlap Points Removal\\/Merger");
    ASSERT_EQ(rows.size(), 2u);
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
      if (!OpenSubmenuOf(gui_test::TopMenuIndex("Rendering"), rows[0].first)) continue;
      std::string keys;
      for (int i = 0; i < rows[1].first; ++i) keys += " Down";
      Xdo("key --delay 150" + keys + " Return");
      open = Eventually([&] { return !x_.Find("Overlap Removal").empty(); }, 8);
      if (!open) CloseMenus();
    }
    ASSERT_TRUE(open) << "no \"Overlap Removal\"";
  }
  ASSERT_NO_FATAL_FAILURE(WaitDrawn("Overlap Removal"));
  TypeIn("Overlap Removal", 130, 50, "0.001");  // "Radius"
  ClickIn("Overlap Removal", 108, 75);  // "Average Method"
  Sleep(0.3);
  ClickIn("Overlap Removal", 165, 185);  // "Apply"
  Sleep(2.0);
  AwayFromDialogs();
  ASSERT_TRUE(program_->running()) << "the program ended on the averaging";
  const std::pair<int, int> averaged = LitHalves();
  // The same scan on both sides still (the view does not move).
  EXPECT_GT(averaged.first, appended.first * 8 / 10);
  EXPECT_GT(averaged.second, appended.second * 8 / 10);

  // File > Export: the name typed, "PointCloud XYZ (*.xyz)" picked from the
  // chooser's "Show:" list (its eighth entry), the colours question
  // answered, "Done".
  Pick("File/Export", [&] { return !x_.Find("Save File As").empty(); });
  {
    const std::optional<Window> chooser = x_.WaitFor("Save File As", 10);
    ASSERT_TRUE(chooser);
    ASSERT_TRUE(x_.WaitShown(*chooser));
    const XWindowAttributes c = x_.Geometry(*chooser);
    MoveTo(c.x + c.width / 2, c.y + c.height / 2);
    Xdo("type --delay 30 averaged");
    ClickAt(c.x + 170, c.y + 22);
    ASSERT_TRUE(Eventually([&] { return MenuOpen(); }, 10)) << "the \"Show:\" list did not open";
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(x_.MenuKey("Down")) << "Down " << i << " was lost";
    Xdo("key Return");
    ASSERT_TRUE(Eventually([&] { return !MenuOpen(); }, 10)) << "the \"Show:\" list stays open";
    MoveTo(c.x + c.width / 2, c.y + c.height / 2);
    Xdo("key Return");
  }
  ASSERT_NO_FATAL_FAILURE(Answer("Warning"));  // "Do you want to export colors also?"
  ASSERT_NO_FATAL_FAILURE(Answer("Done"));
  const std::vector<Point3> written = ParsePoints(Lines(folder_ + "/files/averaged.xyz"));
  EXPECT_EQ(written.size(), points.size()) << doubled << " points were doubled";
  EXPECT_EQ(Unmatched(points, written, 1e-3), 0);
  EXPECT_TRUE(x_.Find("Error").empty());
}

}  // namespace
