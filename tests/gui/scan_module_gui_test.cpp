// The scanning module in the real program under Xvfb, driven like a user:
// the module opened from the menu, a fringe set loaded by its "3-Step"
// button (the test host's stand-in for the offline driver), rendering
// started, the points seen, "Render" and "Width" moved, the live mesh
// switched on and filtered, an editing command refused, both scan PLYs
// exported, "OFF Scanning", the model written and the scan files opened
// again. Checked by what is drawn, the boxes' exact texts (the host writes
// them down) and the written files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kModule = "Structured Light 3D Scanning Module";
const std::string kStopScanning =
    "Warning|Stop scanning first by pressing 'OFF Scanning' button OR go to Menu->3D "
    "Scanning->Triangulate Scanned PointCloud.";

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

void Xdo(const std::string& arguments) {
  ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
  Sleep(0.15);
}

// The texture's orange as drawn: red well above blue, green between them.
bool IsOrange(int r, int g, int b) { return r > 70 && r > g + 15 && g > b + 10; }

struct Orange {
  int count = 0;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
};

struct PlyCounts {
  int vertices = -1, faces = -1;
  bool colours = false;
};

PlyCounts ReadPlyHeader(const std::string& path) {
  PlyCounts c;
  std::istringstream in(gui_test::ReadFile(path));
  std::string line;
  while (std::getline(in, line) && line != "end_header") {
    std::sscanf(line.c_str(), "element vertex %d", &c.vertices);
    std::sscanf(line.c_str(), "element face %d", &c.faces);
    if (line == "property uchar red") c.colours = true;
  }
  return c;
}

class ScanModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-scan-gui"));
    files_ = folders_.files;
    log_ = folders_.folder + "/boxes.log";
    env_ = folders_.env;
    env_.push_back("SCAN_HOST_LOG=" + log_);
    ASSERT_EQ(chdir(files_.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    if (!HasFailure()) folders_.Remove();  // kept for a look after a failure
  }

  std::string File(const std::string& name) const { return files_ + "/" + name; }
  // The log's lines (a box's text may span several).
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    std::istringstream in(gui_test::ReadFile(log_));
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  bool Logged(const std::string& text, double seconds = 10) {
    return gui_test::WaitForText(log_, text, seconds);
  }

  // A click at (x, y) of a window's inside.
  void ClickIn(Window w, int x, int y) {
    XWindowAttributes g = x_.Geometry(w);
    Xdo("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y));
    Xdo("mousedown 1");
    Xdo("mouseup 1");
  }
  void Key(const std::string& key) { Xdo("key " + key); }
  // Answers the box with that title with Return.
  void Confirm(const std::string& title) {
    ASSERT_TRUE(x_.WaitFor(title, 10)) << "no \"" << title << "\" box";
    Sleep(0.4);
    Key("Return");
    Sleep(0.3);
  }
  // Types a name into the save chooser that opened and confirms it.
  void Save(const std::string& name) {
    auto dialog = x_.WaitFor("Save File As", 10);
    ASSERT_TRUE(dialog) << "no chooser";
    Sleep(0.5);
    XWindowAttributes g = x_.Geometry(*dialog);
    // The pointer over it gives it the keys; its name field has the focus.
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " +
        std::to_string(g.y + g.height / 2));
    Xdo("type --delay 30 '" + name + "'");
    Sleep(0.3);
    Key("Return");
  }

  // The newest override-redirect window (a menu pulled down).
  std::optional<Window> NewestMenu() {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(x_.display(), DefaultRootWindow(x_.display()), &root, &parent, &children, &count);
    std::optional<Window> found;
    int tallest = 0;
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(x_.display(), children[i], &a) && a.map_state == IsViewable &&
          a.override_redirect && a.height > tallest) {
        tallest = a.height;
        found = children[i];
      }
    }
    if (children) XFree(children);
    return found;
  }

  // 3D Scanning > Real-Time 3D Scanning Module: the bar's sixth menu, its
  // fourth item of five.
  void OpenModuleFromTheMenu(Window main) {
    ClickIn(main, 20, 12);
    Sleep(0.3);
    for (int i = 0; i < 5; ++i) Key("Right");
    Sleep(0.5);
    // A busy machine may draw the menu late; the caller tries again when
    // the module does not come.
    std::optional<Window> menu;
    for (int i = 0; i < 50 && !menu; ++i) {
      menu = NewestMenu();
      if (!menu) Sleep(0.1);
    }
    if (!menu) return;
    XWindowAttributes g = x_.Geometry(*menu);
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " +
        std::to_string(g.y + g.height * 7 / 10) + " click 1");
  }

  // The orange pixels of the view's area that the module does not cover.
  Orange OrangeInView(Window main) {
    XWindowAttributes g = x_.Geometry(main);
    const int top = 30, bottom = g.height - 50;
    Orange o;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), g.x, g.y + top,
                              unsigned(g.width), unsigned(bottom - top), AllPlanes, ZPixmap);
    if (!image) return o;
    for (int y = 0; y < bottom - top; ++y)
      for (int x = 0; x < g.width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        if (!IsOrange(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255))) continue;
        ++o.count;
        o.x0 = std::min(o.x0, x);
        o.x1 = std::max(o.x1, x);
        o.y0 = std::min(o.y0, y);
        o.y1 = std::max(o.y1, y);
      }
    XDestroyImage(image);
    return o;
  }
  // The orange once the picture has stopped changing.
  Orange SettledOrange(Window main) {
    Sleep(0.5);
    Orange last = OrangeInView(main);
    int same = 0;
    for (int i = 0; i < 40 && same < 2; ++i) {
      Sleep(0.3);
      Orange now = OrangeInView(main);
      const bool equal = now.count == last.count && now.x0 == last.x0 && now.y1 == last.y1;
      same = equal ? same + 1 : 0;
      last = now;
    }
    return last;
  }

  gui_test::ProgramFolders folders_;
  std::string files_, log_;
  std::vector<std::string> env_;
  XServer x_;
};

TEST_F(ScanModule, LiveScanFromPointsToTheModel) {
  Process program({SCAN_HOST_BIN}, env_);
  auto main = x_.WaitFor(kTitle, 20);
  ASSERT_TRUE(main);
  Sleep(1.0);
  std::optional<Window> module;
  for (int attempt = 0; attempt < 3 && !module; ++attempt) {
    OpenModuleFromTheMenu(*main);
    module = x_.WaitFor(kModule, 10);
    if (!module) Key("Escape");
  }
  ASSERT_TRUE(module) << "the module did not open";
  // Beside the view, so that the scan is seen whole.
  Xdo("windowmove " + std::to_string(*module) + " 1195 380");
  Sleep(0.5);
  const char* shot_env = std::getenv("SORVANE_SCREENSHOT");
  const std::string shot = shot_env ? shot_env : "";
  auto screenshot = [&](const std::string& name) {
    if (!shot.empty()) gui_test::Run("import -window root '" + shot + "-" + name + ".png'");
  };

  // The set, then the points.
  ClickIn(*module, 57, 90);  // "3-Step"
  ASSERT_TRUE(Logged("loaded"));
  ClickIn(*module, 100, 250);  // "Start Point Cloud Rendering"
  ASSERT_TRUE(x_.WaitFor("Warning", 10));
  EXPECT_TRUE(
      Logged("Warning|Are you using Vertical Fringe Strips? (Yes = Vertical) - (No = "
             "Horizontal) "));
  Confirm("Warning");
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 10));
  const Orange points3 = SettledOrange(*main);
  screenshot("points");
  EXPECT_GT(points3.count, 2000) << "the points are drawn in the texture's colour";

  // "Render": every 40th pixel (the track's far end), then every one.
  ClickIn(*module, 104, 385);
  const Orange points40 = SettledOrange(*main);
  screenshot("render40");
  EXPECT_LT(points40.count, points3.count / 4)
      << points3.x0 << "," << points3.y0 << " " << points3.width() << "x" << points3.height()
      << " then " << points40.x0 << "," << points40.y0 << " " << points40.width() << "x"
      << points40.height();
  ClickIn(*module, 49, 385);
  const Orange points1 = SettledOrange(*main);
  EXPECT_GT(points1.count, points3.count);

  // "Width" twice as wide: the scan's outline grows wider than high.
  ClickIn(*module, 45, 222);
  Key("ctrl+a");
  Xdo("type --delay 30 '280'");
  Key("Return");
  const Orange wide = SettledOrange(*main);
  const double before = double(points1.width()) / points1.height();
  const double after = double(wide.width()) / wide.height();
  EXPECT_GT(after, 1.6 * before) << points1.width() << "x" << points1.height() << " then "
                                 << wide.width() << "x" << wide.height();
  screenshot("wide");

  // Back to every third pixel, then the live mesh in the texture's colours.
  ClickIn(*module, 49, 385);
  Key("Right");
  Key("Right");
  ClickIn(*module, 289, 379);  // "ON\nTriangulation"
  Sleep(0.5);
  const Orange mesh = SettledOrange(*main);
  screenshot("mesh");
  EXPECT_GT(mesh.count, 2 * points3.count) << "the mesh fills what the points left open";
  ClickIn(*module, 173, 425);  // "Mesh Filter"
  Sleep(0.5);
  EXPECT_GT(SettledOrange(*main).count, mesh.count / 2);

  // An editing command refuses while the scan is live.
  ClickIn(*main, x_.Geometry(*main).width - 20, 12);
  Key("alt+a");
  EXPECT_TRUE(Logged(kStopScanning)) << "File > Append did not refuse";
  Confirm("Warning");

  // Both scan files from the module's Export choice.
  ClickIn(*module, 60, 422);
  Sleep(0.4);
  Key("Down");
  Key("Down");
  Key("Return");
  Save("cw");
  EXPECT_TRUE(Logged("Done|File has been exported at " + File("cw.ply")));
  Confirm("Done");
  ClickIn(*module, 60, 422);
  Sleep(0.4);
  Key("Down");
  Key("Return");
  Save("ccw.ply");
  EXPECT_TRUE(Logged("Done|File has been exported at " + File("ccw.ply")));
  Confirm("Done");
  const PlyCounts cw = ReadPlyHeader(File("cw.ply"));
  const PlyCounts ccw = ReadPlyHeader(File("ccw.ply"));
  EXPECT_GT(cw.vertices, 1000);
  EXPECT_EQ(ccw.vertices, cw.vertices);
  EXPECT_EQ(ccw.faces, cw.faces);
  EXPECT_GT(cw.faces, cw.vertices);
  EXPECT_FALSE(cw.colours);
  EXPECT_TRUE(ccw.colours);

  // "OFF Scanning": the filtered live mesh becomes the model, in its colours.
  ClickIn(*module, 289, 414);
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.stl", 15));
  const Orange model = SettledOrange(*main);
  screenshot("model");
  EXPECT_GT(model.count, mesh.count / 2);
  ClickIn(*main, x_.Geometry(*main).width - 20, 12);
  Key("alt+x");
  Save("model");
  EXPECT_TRUE(Logged("Warning|Do you want to export colors also?"));
  Confirm("Warning");
  EXPECT_TRUE(Logged("Done|File has been exported at " + File("model.ply")));
  Confirm("Done");
  const PlyCounts written = ReadPlyHeader(File("model.ply"));
  EXPECT_EQ(written.vertices, cw.vertices);
  EXPECT_TRUE(written.colours);
  EXPECT_GT(written.faces, 0);
  EXPECT_LT(written.faces, cw.faces) << "the mesh filter took triangles away";

  // The scan files open again, handed over by second starts.
  for (const std::string& name : {std::string("ccw.ply"), std::string("cw.ply")}) {
    Process second({SORVANE_BIN, File(name)}, env_);
    EXPECT_EQ(second.WaitExit(30), 0);
    ASSERT_TRUE(x_.WaitFor(kTitle + " - " + name, 30)) << name << " did not open";
    if (name == "ccw.ply") {
      EXPECT_GT(SettledOrange(*main).count, mesh.count / 2) << "the scan's colours came back";
      screenshot("reopened");
    }
  }
  for (const std::string& line : LogLines())
    EXPECT_EQ(line.rfind("Error", 0), std::string::npos) << line;

  ClickIn(*main, x_.Geometry(*main).width - 20, 12);
  Key("alt+q");
  EXPECT_EQ(program.WaitExit(30), 0);
}

}  // namespace
