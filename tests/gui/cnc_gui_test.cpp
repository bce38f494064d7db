// The real program under Xvfb: Tools > Simulation > "Generate Offset Surface"
// builds the translucent shell round a sphere (the prompt answered with its
// default), and "Show/Hide Offset Surface" hides and shows it again; checked
// by the pixels on the screen. The "CNC Cutting Simulation Module" used as a
// new user would: a cylinder milled with the end mill, the tool path
// recorded, exported, imported and replayed, and a profile chart.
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

// A closed cylinder of radius 20 along X from 0 to 100.
std::string CylinderObj() {
  const int sides = 48, rings = 51;
  std::ostringstream s;
  for (int i = 0; i < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      const double a = 2 * M_PI * j / sides;
      s << "v " << 2.0 * i << " " << 20 * std::cos(a) << " " << 20 * std::sin(a) << "\n";
    }
  s << "v 0 0 0\nv 100 0 0\n";
  auto v = [&](int i, int j) { return 1 + i * sides + (j % sides); };
  for (int i = 0; i + 1 < rings; ++i)
    for (int j = 0; j < sides; ++j) {
      s << "f " << v(i, j) << " " << v(i, j + 1) << " " << v(i + 1, j + 1) << "\n";
      s << "f " << v(i, j) << " " << v(i + 1, j + 1) << " " << v(i + 1, j) << "\n";
    }
  const int c0 = rings * sides + 1, c1 = c0 + 1;
  for (int j = 0; j < sides; ++j) {
    s << "f " << c0 << " " << v(0, j + 1) << " " << v(0, j) << "\n";
    s << "f " << c1 << " " << v(rings - 1, j) << " " << v(rings - 1, j + 1) << "\n";
  }
  return s.str();
}

class Simulation : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_test::ProgramFolders folders;
    ASSERT_TRUE(folders.Make("sorvane-cnc-gui"));
    folder_ = folders.folder;
    std::string settings;
    for (int i = 0; i < 10; ++i) settings += "\r\n";
    settings +=
        "Background Color Top : 0 0 0\r\nBackground Color Bottom : 0 0 0\r\n3d axis size : 0\r\n"
        "is cube on : 0\r\nis 3daxis on : 0\r\nis smooth on : 0\r\n";
    std::ofstream(folder_ + "/home/Documents/SORVANE SCANNER/settings.ini") << settings;
    std::ofstream(folder_ + "/files/sphere.obj") << SphereObj();
    std::ofstream(folder_ + "/files/cylinder.obj") << CylinderObj();
    env_ = folders.env;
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
  // Tools > Simulation's last item, or the one above it. File, View, 2D,
  // Create, Rendering, 3D Scanning, Tools; Down opens Simulation and Right
  // highlights its first item.
  void SimulationMenu(bool last) {
    EXPECT_TRUE(x_.PickFromMenuBar(window_, "Right Right Right Right Right Right Down Right",
                                   last ? "Down Down Return" : "Down Return"))
        << "the Simulation menu did not open";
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

  // A click at (x, y) inside window w.
  void ClickIn(Window w, int x, int y) {
    const XWindowAttributes g = x_.Geometry(w);
    Xdo("mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y));
    Xdo("click 1");
    Sleep(0.3);
  }
  // A spinner's text replaced by `value` (the spinner's field at x, y).
  void TypeInto(Window w, int x, int y, const std::string& value) {
    ClickIn(w, x, y);
    Xdo("key ctrl+a");
    Xdo("type --delay 30 " + value);
    Xdo("key Tab");
  }
  // Pixels of the screen rectangle, as 0xRRGGBB.
  std::vector<unsigned long> Grab(int x, int y, int w, int h) {
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), x, y, unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    std::vector<unsigned long> p;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) p.push_back(XGetPixel(image, i, j) & 0xffffff);
    XDestroyImage(image);
    return p;
  }
  std::vector<unsigned long> GrabIn(Window win, int x, int y, int w, int h) {
    const XWindowAttributes g = x_.Geometry(win);
    return Grab(g.x + x, g.y + y, w, h);
  }
  void DismissBox(const std::string& title) {
    auto box = x_.WaitFor(title, 10);
    ASSERT_TRUE(box) << "no \"" << title << "\" box";
    ASSERT_TRUE(x_.WaitShown(*box)) << "the \"" << title << "\" box is not drawn";
    const XWindowAttributes g = x_.Geometry(*box);
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + g.height / 2));
    Xdo("key Return");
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
  int bare = 0;
  ASSERT_TRUE(Eventually([&] {
    bare = LitWidth();
    return bare > 20;
  }));

  // The prompt comes up with "5"; Return takes it.
  const std::vector<Window> before = x_.Windows();
  SimulationMenu(false);
  const std::optional<Window> prompt = x_.WaitForNewWindow(before);
  ASSERT_TRUE(prompt) << "no prompt";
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

TEST_F(Simulation, DialogMillsRecordsExportsImportsAndCharts) {
  Process program({SORVANE_BIN, folder_ + "/files/cylinder.obj"}, env_);
  auto w = x_.WaitFor(kTitle + " - cylinder.obj", 20);
  ASSERT_TRUE(w) << "the program did not open the cylinder";
  window_ = *w;
  ASSERT_TRUE(x_.WaitMenuBarShown(window_));

  // Tools > Simulation > "CNC Simulation Module": the submenu's first item.
  ASSERT_TRUE(x_.PickFromMenuBar(window_, "Right Right Right Right Right Right Down Right", "Return"))
      << "the Simulation menu did not open";
  auto d = x_.WaitFor("CNC Cutting Simulation Module", 10);
  ASSERT_TRUE(d) << "no CNC dialog";
  const Window dialog = *d;
  ASSERT_TRUE(x_.WaitShown(dialog)) << "the CNC dialog is not drawn";

  ClickIn(dialog, 218, 90);   // "End Mill"
  ClickIn(dialog, 218, 50);   // "Load Tools"
  TypeInto(dialog, 50, 122, "5");  // "CL1-X": start over the work piece
  TypeInto(dialog, 50, 282, "4");  // "Feedrate"
  const std::vector<unsigned long> spinner = GrabIn(dialog, 20, 110, 75, 24);
  const std::vector<unsigned long> view = Grab(CentreX() - 200, CentreY() - 150, 400, 300);
  ClickIn(dialog, 467, 330);  // "Simulation - ON/OFF"
  EXPECT_TRUE(Eventually([&] { return GrabIn(dialog, 20, 110, 75, 24) != spinner; }, 10))
      << "CL1-X does not advance";
  EXPECT_TRUE(Eventually([&] { return Grab(CentreX() - 200, CentreY() - 150, 400, 300) != view; }, 10))
      << "the view does not change";

  // "Generate Tool Path": the thickness prompt answered with its 5.
  const std::vector<Window> before = x_.Windows();
  ClickIn(dialog, 467, 22);
  const std::optional<Window> prompt = x_.WaitForNewWindow(before);
  ASSERT_TRUE(prompt) << "no prompt";
  const XWindowAttributes pg = x_.Geometry(*prompt);
  Xdo("mousemove " + std::to_string(pg.x + pg.width / 2) + " " + std::to_string(pg.y + pg.height / 2));
  Xdo("key Return");
  Sleep(3.0);  // some passes over the work piece

  // "Exp Gc" to a name without extension: ".txt" is added.
  ClickIn(dialog, 468, 58);
  ASSERT_TRUE(x_.TypeIntoDialog("Export Text File As", "path")) << "no chooser";
  DismissBox("Done");
  const std::string text = gui_test::ReadFile(folder_ + "/files/path.txt");
  ASSERT_EQ(text.rfind("# G-Code\n# Total points ", 0), 0u) << text.substr(0, 200);
  std::istringstream in(text);
  std::string line;
  for (int i = 0; i < 6; ++i) std::getline(in, line);
  int records = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    double x = 0, y = 0;
    ASSERT_TRUE(fields >> x >> y) << line;
    // The end mill's tip rides the work piece's top seen through the shell
    // of 5: radius 20, or down to 18 where the mill had cut before the shell
    // was built.
    EXPECT_GT(y, 17.5) << line;
    EXPECT_LT(y, 20.1) << line;
    ++records;
  }
  EXPECT_GT(records, 10);

  // "Imp Gc" reads it back; "Run Gc" replays it.
  ClickIn(dialog, 533, 58);
  ASSERT_TRUE(x_.TypeIntoDialog("Open G-code File", "path.txt")) << "no chooser";
  Sleep(1.0);
  EXPECT_FALSE(x_.Find("Error").size()) << "the import was refused";
  ClickIn(dialog, 592, 60);
  Sleep(1.0);

  // "Show X vs Y Graph - Back View" opens the graphs; the third row's chart
  // draws the cylinder's top in red.
  ClickIn(dialog, 468, 96);
  auto graphs = x_.WaitFor("Graphs Module", 10);
  ASSERT_TRUE(graphs) << "no graphs dialog";
  ASSERT_TRUE(x_.WaitShown(*graphs)) << "the graphs dialog is not drawn";
  ClickIn(*graphs, 50, 187);
  auto chart = x_.WaitFor("Graph 'X vs Y'", 10);
  ASSERT_TRUE(chart) << "no chart";
  int red = 0;
  EXPECT_TRUE(Eventually([&] {
    red = 0;
    for (unsigned long p : GrabIn(*chart, 0, 0, 500, 400))
      red += ((p >> 16) & 255) >= 100 && ((p >> 8) & 255) < 40 && (p & 255) < 40;
    return red > 100;
  })) << red << " red pixels";

  // Escape closes the chart and the graphs; "OK" the CNC dialog.
  for (Window t : {*chart, *graphs}) {
    const XWindowAttributes tg = x_.Geometry(t);
    Xdo("mousemove " + std::to_string(tg.x + 5) + " " + std::to_string(tg.y + 5));
    Xdo("key Escape");
  }
  ClickIn(dialog, 370, 340);
  Xdo("mousemove " + std::to_string(CentreX()) + " " + std::to_string(CentreY()));
  Xdo("key alt+q");
  EXPECT_EQ(program.WaitExit(10), 0);
}

}  // namespace
