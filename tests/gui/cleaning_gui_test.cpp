// The real program under Xvfb, tried as a new user would: three point files
// picked together in Batch Process > Import PointClouds and merged with
// "Overlap Points Removal/Merging" (each object in its palette colour); then
// "Mesh/PointCloud Filters" applied with the voxel grid chosen and its leaf
// size typed in.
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
  // Clicks (x, y) inside the dialog titled so.
  void ClickIn(const std::string& title, int x, int y) {
    const std::optional<Window> d = x_.WaitFor(title, 5);
    ASSERT_TRUE(d) << "no \"" << title << "\"";
    const XWindowAttributes g = x_.Geometry(*d);
    ClickAt(g.x + x, g.y + y);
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
    Sleep(1.0);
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
  Sleep(0.5);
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
  Sleep(0.5);
  ClickIn("Mesh/PointCloud Filters", 115, 130);  // "Voxel Grid Filter"
  Sleep(0.3);
  ClickIn("Mesh/PointCloud Filters", 50, 314);  // "Voxel Lead Size"
  Xdo("key ctrl+a");
  Xdo("type --delay 30 5");
  Xdo("key Tab");
  ClickIn("Mesh/PointCloud Filters", 115, 350);  // "Apply"
  Sleep(2.0);
  AwayFromDialogs();
  int after = 0;
  EXPECT_TRUE(Eventually([&] {
    after = PixelsLike(0.65f, 0.9169f, 0.5724f) + PixelsLike(0.5478f, 0.4358f, 0.6962f);
    return after > 0 && after < before / 3;
  }, 15)) << "before " << before << ", after " << after;
  EXPECT_TRUE(x_.Find("Error").empty());
}

}  // namespace
