// The real program under Xvfb, tried as a new user would from Rendering >
// Batch Process: three point files picked together in the "Open Point Cloud
// File" chooser, smoothed with the "Smooth Point Clouds" dialog's defaults,
// exported as a PTS series and read back; then two meshes picked together
// in the "Open 3D Mesh File" chooser, each drawn in its own object colour.
// And two scans of one surface, the second moved by a known motion,
// registered by "Register PointClouds" with its defaults and exported.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "../reconstruction/registration_fixture.h"
#include "menu_driver.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

// A bumpy patch of points 20 wide starting at x0 (asc: "x, y, z").
std::string PatchAsc(float x0) {
  std::ostringstream s;
  for (int j = 0; j < 20; ++j)
    for (int i = 0; i < 20; ++i)
      s << x0 + i << ", " << j << ", " << ((i + j) % 2 ? 0.4 : -0.4) << "\n";
  return s.str();
}

// A closed box from (x0, -8, -8) to (x0 + 16, 8, 8) as an ASCII PLY file
// without colours.
std::string BoxPly(float x0) {
  const float v[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                         {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                        {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
  std::ostringstream s;
  s << "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
       "property float z\nelement face 12\nproperty list uchar int vertex_indices\nend_header\n";
  for (const auto& p : v) s << x0 + 16 * p[0] << " " << -8 + 16 * p[1] << " " << -8 + 16 * p[2] << "\n";
  for (const auto& t : f) s << "3 " << t[0] << " " << t[1] << " " << t[2] << "\n";
  return s.str();
}

// The points of a PTS file (after its "Number of Vertices" line).
std::vector<std::vector<float>> PtsPoints(const std::string& path) {
  std::istringstream in(gui_test::ReadFile(path));
  std::vector<std::vector<float>> points;
  std::string line;
  bool body = false;
  while (std::getline(in, line)) {
    if (line.rfind("Number of Vertices : ", 0) == 0) {
      body = true;
      continue;
    }
    float x, y, z;
    if (body && std::sscanf(line.c_str(), "%f %f %f", &x, &y, &z) == 3) points.push_back({x, y, z});
  }
  return points;
}

class BatchProgram : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(
        "sorvane-batch-gui", "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n"));
    const std::string files = folder_ + "/files/";
    std::ofstream(files + "a.asc") << PatchAsc(-40);
    std::ofstream(files + "b.asc") << PatchAsc(-10);
    std::ofstream(files + "c.asc") << PatchAsc(20);
    std::ofstream(files + "left.ply") << BoxPly(-30);
    std::ofstream(files + "right.ply") << BoxPly(14);
    ASSERT_NO_FATAL_FAILURE(StartProgram("", 30));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  // Rendering > the path, until `arrived` holds.
  template <class Arrived>
  void Pick(const std::string& path, Arrived arrived) {
    ASSERT_TRUE(PickPath("Rendering/" + path, arrived)) << "could not pick " << path;
  }
  // In the toolkit's chooser, every file of the list: the first file's row
  // (below "../") clicked, the last of `rows` shift-clicked, then "OK".
  void PickAllFiles(const std::string& title, int rows) {
    const std::optional<Window> chooser = x_.WaitFor(title, 10);
    ASSERT_TRUE(chooser) << "no \"" << title << "\" chooser";
    Sleep(1.0);
    const XWindowAttributes c = x_.Geometry(*chooser);
    // The file list starts below the "Show:" row; rows are a line apart.
    ClickAt(c.x + 60, c.y + kFirstRowY);
    Xdo("keydown shift");
    ClickAt(c.x + 60, c.y + kFirstRowY + (rows - 1) * kRowHeight);
    Xdo("keyup shift");
    Sleep(0.3);
    ClickAt(c.x + c.width - 135, c.y + c.height - 24);
  }
  // Pixels of the view whose colour is near (r, g, b) in hue: the channels
  // in the same order with the same gaps, at any brightness.
  static constexpr int kFirstRowY = 80;
  static constexpr int kRowHeight = 23;
  std::unique_ptr<Process> program_;
};

TEST_F(BatchProgram, ImportsSmoothsExportsAndShowsObjectColours) {
  // Three clouds picked together: one model titled by the first.
  Pick("Batch Process/Import PointClouds",
       [&] { return !x_.Find("Open Point Cloud File").empty(); });
  PickAllFiles("Open Point Cloud File", 3);
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Batch Process - a.asc", 20))
      << "the three clouds were not imported";

  // Smoothed with the defaults (5 passes, 6 closest points, weight 0.3).
  Pick("Batch Process/Optimized Smooth PointClouds",
       [&] { return !x_.Find("Smooth Point Clouds").empty(); });
  std::optional<Window> dialog = x_.WaitFor("Smooth Point Clouds", 5);
  ASSERT_TRUE(dialog);
  Sleep(0.5);
  const XWindowAttributes d = x_.Geometry(*dialog);
  ClickAt(d.x + 165, d.y + 185);  // "Apply"
  Sleep(2.0);
  MoveTo(d.x + 40, d.y + 180);
  Xdo("key Escape");

  // Exported as a PTS series (the chooser's first type) and read back.
  Pick("Batch Process/Export PointClouds", [&] { return !x_.Find("Save File As").empty(); });
  ASSERT_TRUE(x_.TypeIntoDialog("Save File As", "smooth"));
  const std::string base = folder_ + "/files/smooth_";
  ASSERT_TRUE(Eventually([&] { return access((base + "2.pts").c_str(), R_OK) == 0; }, 10))
      << "no smooth_2.pts written";
  Sleep(0.5);
  for (int j = 0; j < 3; ++j) {
    const auto points = PtsPoints(base + std::to_string(j) + ".pts");
    ASSERT_EQ(points.size(), 400u) << j;
    // The bumps (z = +-0.4) are smoothed towards the patch's plane, each
    // patch in its own place.
    float highest = 0, min_x = 1e9f;
    for (const auto& p : points) {
      highest = std::max(highest, std::fabs(p[2]));
      min_x = std::min(min_x, p[0]);
    }
    EXPECT_LT(highest, 0.35f) << j;
    EXPECT_NEAR(min_x, -40 + 30 * j, 1.0f) << j;
  }

  // Two meshes picked together: palette entry 0 (grey) left, entry 1 right.
  Pick("Batch Process/Import Meshes", [&] { return !x_.Find("Open 3D Mesh File").empty(); });
  PickAllFiles("Open 3D Mesh File", 2);
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Batch Process - left.ply", 20))
      << "the two meshes were not imported";
  AwayFromDialogs();
  const int half = Main().width / 2;
  int grey = 0, green = 0, green_left = 0;
  EXPECT_TRUE(Eventually([&] {
    grey = PixelsLike(0.6f, 0.6f, 0.6f, 0, half);
    green = PixelsLike(0.65f, 0.9169f, 0.5724f, half, Main().width);
    green_left = PixelsLike(0.65f, 0.9169f, 0.5724f, 0, half);
    return grey > 500 && green > 500;
  }, 15)) << "grey " << grey << ", green " << green;
  EXPECT_LT(green_left, green / 20) << "the green object is on the right only";
  EXPECT_TRUE(x_.Find("Error").empty());
}

TEST_F(BatchProgram, RegistersTwoScansOfOneSurfaceBackIntoPlace) {
  // Named to come first in the chooser's list.
  using namespace registration_fixture;
  const std::vector<Vec3f> part = Surface(10);
  std::ofstream(folder_ + "/files/0_surface.xyz") << PointText(Surface());
  std::ofstream(folder_ + "/files/1_part.xyz") << PointText(Moved(part, Motion()));
  Pick("Batch Process/Import PointClouds",
       [&] { return !x_.Find("Open Point Cloud File").empty(); });
  PickAllFiles("Open Point Cloud File", 2);
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Batch Process - 0_surface.xyz", 20))
      << "the two clouds were not imported";

  Pick("Batch Process/Register PointClouds",
       [&] { return !x_.Find("Register Point Clouds").empty(); });
  std::optional<Window> dialog = x_.WaitFor("Register Point Clouds", 5);
  ASSERT_TRUE(dialog);
  Sleep(0.5);
  const XWindowAttributes d = x_.Geometry(*dialog);
  ClickAt(d.x + 165, d.y + 185);  // "Apply" with the defaults
  Sleep(3.0);
  MoveTo(d.x + 40, d.y + 180);
  Xdo("key Escape");

  Pick("Batch Process/Export PointClouds", [&] { return !x_.Find("Save File As").empty(); });
  ASSERT_TRUE(x_.TypeIntoDialog("Save File As", "registered"));
  const std::string base = folder_ + "/files/registered_";
  ASSERT_TRUE(Eventually([&] { return access((base + "1.pts").c_str(), R_OK) == 0; }, 10))
      << "no registered_1.pts written";
  Sleep(0.5);
  const auto fixed = PtsPoints(base + "0.pts");
  const auto moved = PtsPoints(base + "1.pts");
  ASSERT_EQ(fixed.size(), 3721u);
  ASSERT_EQ(moved.size(), part.size());
  float gap = 0;
  for (size_t i = 0; i < part.size(); ++i)
    gap = std::max({gap, std::fabs(moved[i][0] - part[i].x), std::fabs(moved[i][1] - part[i].y),
                    std::fabs(moved[i][2] - part[i].z)});
  EXPECT_LT(gap, 2e-3f) << "the part is not back in place";
  EXPECT_TRUE(x_.Find("Error").empty());
  EXPECT_TRUE(x_.Find("Memory Allocation Error - #11").empty());
}

}  // namespace
