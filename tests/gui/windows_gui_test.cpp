// Windows as a user meets them, in the real program under Xvfb:
//  - a tool dialog that is already open and has gone behind another comes
//    to the front with the keyboard focus when its menu item is picked again,
//    at the place it had;
//  - every window the menu's "Show..." items open, and the docked camera
//    panel, has each widget's label measured against the room it has, the
//    frame lines around it and its neighbours, each choice's longest item
//    against the choice's box and each frame against the window's edges
//    (dialog_layout_host.cpp); every measured window is saved as a picture
//    in the build's test-artefacts folder;
//  - the file choosers, the toolkit's own and GTK's where the toolkit finds
//    GTK, open inside the screen (the pictures of the import choosers are
//    kept too), and each opens a path typed into its location field,
//    absolute or relative to the folder it shows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sphere_obj.h"

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Sleep;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

// The windows whose texts were cut or crossed frame lines in the desktop's
// default sans; each must be among those measured.
const char* const kCheckedWindows[] = {
    "Screen Recorder",        "Lighting",          "Overlap Points Removal/Merging",
    "Overlap Removal",        "Mesh Registration", "Susan Smoothing",
    "Surfel Smoothing",       "Model Reduction",   "Triangle Winding Correction",
    "Camera Calibration",     "Real-time Virtual 3D Scanner",
    "CNC Cutting Simulation Module",               "System Information",
    "Live Camera Module",     "Options",           "Mesh Decimation",
    "Structured Light 3D Scanning Module",         "Create a Torus"};

class Windows : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-windows-gui")); }
  void TearDown() override { QuitAndRemoveFolders(); }

  std::string Files() const { return folder_ + "/files"; }
  void WriteBall(const std::string& path) {
    ASSERT_TRUE(gui_test::WriteText(path, gui_test::UvSphereObj(24, 12, [] { return 1.0; })));
  }
  // True when window a is stacked above window b (both mapped).
  bool StackedAbove(Window a, Window b) {
    const std::vector<Window> order =
        x_.MappedTopLevels([](Window, const XWindowAttributes&) { return true; });
    int ia = -1, ib = -1;
    for (int i = 0; i < int(order.size()); ++i) {
      if (order[i] == a) ia = i;
      if (order[i] == b) ib = i;
    }
    return ia >= 0 && ib >= 0 && ia > ib;
  }
  Window FocusWindow() {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(x_.display(), &focus, &revert);
    return focus;
  }
  // The window's patch (x, y, w, h relative to it) on the screen.
  gui_test::Pixels Patch(Window w, int x, int y, int wd, int h) {
    const XWindowAttributes g = x_.Geometry(w);
    return Grab(g.x + x, g.y + y, wd, h);
  }
  void Shot(Window w, const std::string& name) {
    EXPECT_EQ(gui_test::Run("import -window " + std::to_string(w) + " '" SORVANE_ARTEFACT_DIR "/" +
                            name + ".png'"),
              0)
        << name;
  }
  // GTK's location field, a white entry across the chooser under its top
  // row; where it is hidden the file list's header lies there ("Size",
  // "Modified" in its right half). The field's right half stays white while
  // a path is typed into its left.
  gui_test::Pixels GtkLocationRow(Window chooser) {
    const int w = x_.Geometry(chooser).width;
    return Patch(chooser, w / 2, 69, w / 2 - 60, 1);
  }
  bool GtkLocationShown(Window chooser) {
    const gui_test::Pixels row = GtkLocationRow(chooser);
    return !row.p.empty() &&
           std::all_of(row.p.begin(), row.p.end(), [](uint32_t p) { return p == 0xffffff; });
  }
  // Types the path into the location field of the GTK chooser that has the
  // pointer and takes it with Enter. Ctrl+L opens the field, but hides it
  // when it has the keys, and GTK shows it at once in a chooser that follows
  // one where it was open: the key is pressed only where it is hidden.
  void TypeIntoGtkLocation(Window chooser, const std::string& path) {
    // Drawn: the field is there, or the letters of the list's header.
    const int w = x_.Geometry(chooser).width;
    auto band = [&] { return Patch(chooser, w / 2, 55, w / 2 - 60, 30); };
    ASSERT_TRUE(Eventually([&] {
      const gui_test::Pixels header = band();
      return GtkLocationShown(chooser) || std::any_of(header.p.begin(), header.p.end(),
                                                      [](uint32_t p) { return (p & 0xff) < 0x40; });
    }, 10)) << "the chooser is not drawn";
    Settled(band);
    if (!GtkLocationShown(chooser)) {
      Xdo("key ctrl+l");
      ASSERT_TRUE(Eventually([&] { return GtkLocationShown(chooser); }, 10))
          << "Ctrl+L did not open the location field";
    }
    const gui_test::Pixels empty = Patch(chooser, 90, 60, 400, 18);
    Xdo("type --delay 30 '" + path + "'");
    // The whole path shows (GTK completes names as they are typed).
    ASSERT_TRUE(Eventually([&] { return Patch(chooser, 90, 60, 400, 18) != empty; }, 10))
        << "nothing typed shows in the location field";
    Settled([&] { return Patch(chooser, 90, 60, 400, 18); });
    Xdo("key Return");
  }
  // The chooser titled so lies inside the screen.
  void ExpectInsideTheScreen(Window chooser, const std::string& what) {
    // GTK settles its size after mapping: measured once it holds still.
    XWindowAttributes g = x_.Geometry(chooser);
    EXPECT_TRUE(Eventually([&] {
      Sleep(0.5);
      const XWindowAttributes now = x_.Geometry(chooser);
      const bool still = now.x == g.x && now.y == g.y && now.width == g.width &&
                         now.height == g.height;
      g = now;
      return still;
    }, 10)) << what << " keeps changing its size";
    EXPECT_GE(g.x, 0) << what;
    EXPECT_GE(g.y, 0) << what;
    EXPECT_LE(g.x + g.width, x_.ScreenWidth()) << what << ": " << g.width << " wide at x " << g.x;
    EXPECT_LE(g.y + g.height, x_.ScreenHeight())
        << what << ": " << g.height << " high at y " << g.y;
  }
};

TEST_F(Windows, AnOpenToolComesToTheFrontWithTheFocus) {
  ASSERT_NO_FATAL_FAILURE(StartProgram("", 20));
  // Create > Torus, Apply; Create > Cylinder, Apply: the cylinder's dialog
  // now covers the torus's (both open beside the main window).
  const std::optional<Window> torus = OpenFromMenu("Create/Torus", "Create a Torus");
  ASSERT_TRUE(torus) << "no torus dialog";
  const XWindowAttributes t = x_.Geometry(*torus);
  ClickAt(t.x + 165, t.y + 185);  // Apply
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Torus.stl", 20)) << "no torus";
  const std::optional<Window> cylinder = OpenFromMenu("Create/Cylinder", "Create a Cylinder");
  ASSERT_TRUE(cylinder) << "no cylinder dialog";
  const XWindowAttributes c = x_.Geometry(*cylinder);
  ClickAt(c.x + 165, c.y + 185);  // Apply
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Cylinder.stl", 20)) << "no cylinder";
  ASSERT_TRUE(StackedAbove(*cylinder, *torus));
  // Its "Top Radius" field, as it shows now.
  const gui_test::Pixels top_radius = Patch(*cylinder, 100, 40, 70, 20);

  // Create > Torus again: the torus's dialog comes to the front, where it
  // was, and takes the keys.
  ASSERT_TRUE(PickPath("Create/Torus", [&] { return StackedAbove(*torus, *cylinder); }))
      << "the torus's dialog stays behind the cylinder's";
  EXPECT_EQ(x_.Geometry(*torus).x, t.x);
  EXPECT_EQ(x_.Geometry(*torus).y, t.y);
  EXPECT_TRUE(Eventually([&] { return FocusWindow() == *torus; }, 5)) << "no focus";
  const gui_test::Pixels rings = Patch(*torus, 100, 40, 70, 20);
  Xdo("key ctrl+a");
  Xdo("type 3");
  EXPECT_TRUE(Eventually([&] { return Patch(*torus, 100, 40, 70, 20) != rings; }, 5))
      << "the typed Rings did not reach the torus's dialog";
  // The cylinder's dialog, uncovered, shows its Top Radius as it was.
  ASSERT_TRUE(x_.KeyOver(*torus, "Escape"));
  ASSERT_TRUE(Eventually([&] { return x_.Find("Create a Torus").empty(); }, 5));
  Sleep(0.5);
  EXPECT_EQ(Patch(*cylinder, 100, 40, 70, 20), top_radius) << "the keys went to the cylinder";
}

TEST_F(Windows, EveryDialogsLabelsFitTheirRoom) {
  WriteBall(Files() + "/ball.obj");
  const std::string log = folder_ + "/labels.log";
  std::vector<std::string> env = env_;
  env.push_back("LABEL_HOST_LOG=" + log);
  env.push_back("LABEL_HOST_SHOT_DIR=" SORVANE_ARTEFACT_DIR);
  gui_test::Process host({LABEL_HOST_BIN, Files() + "/ball.obj"}, env);
  ASSERT_TRUE(gui_test::WaitForText(log, "\ndone\n", 240)) << gui_test::ReadFile(log);
  host.Kill(SIGTERM);

  std::istringstream in(gui_test::ReadFile(log));
  std::map<std::string, std::string> windows;  // title -> menu path
  std::map<std::string, std::string> shots;    // title -> picture
  std::vector<std::string> wrong;
  int measured = 0;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream fields(line);
    for (std::string part; std::getline(fields, part, '|');) f.push_back(part);
    if (f.size() == 3 && f[0] == "window") windows[f[1]] = f[2];
    if (f.size() == 3 && f[0] == "shot") shots[f[1]] = f[2];
    if (f.size() == 4 && (f[0] == "label" || f[0] == "choice" || f[0] == "widget")) {
      ++measured;
      if (f[3] != "fits")
        wrong.push_back(f[1] + " (" + windows[f[1]] + "): " + f[0] + " \"" + f[2] + "\" " + f[3]);
    }
  }
  std::string report;
  for (const std::string& c : wrong) report += "\n  " + c;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << measured
                             << " labels, choices and widgets do not fit:" << report;
  // Every measured window is kept as a picture, the docked camera panel too.
  for (const auto& [title, path] : windows) {
    ASSERT_TRUE(shots.count(title)) << title << " has no picture";
    const std::string picture = std::string(SORVANE_ARTEFACT_DIR "/") + shots[title];
    EXPECT_EQ(access(picture.c_str(), R_OK), 0) << picture;
  }
  for (const char* title : kCheckedWindows) EXPECT_TRUE(windows.count(title)) << title << " was not opened";
}

TEST_F(Windows, ChoosersFitTheScreenAndOpenTypedPaths) {
  struct Kind {
    const char* name;
    bool gtk;
  };
  // The toolkit finds GTK by loading its library at the first chooser.
  const bool gtk_here = gui_test::Run("ldconfig -p | grep -q -E 'libgtk-(x11-2.0|3)\\.so'") == 0;
  if (!gtk_here) std::printf("no GTK library here: the toolkit's own chooser only\n");
  for (const Kind kind : {Kind{"own", false}, Kind{"gtk", true}}) {
    if (kind.gtk && !gtk_here) continue;
    SCOPED_TRACE(kind.name);
    if (program_) {  // a fresh start with fresh folders
      QuitAndRemoveFolders();
      program_.reset();
      ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-windows-gui"));
    }
    WriteBall(Files() + "/ball.obj");
    ASSERT_EQ(mkdir((Files() + "/sub").c_str(), 0700), 0);
    WriteBall(Files() + "/sub/moon.obj");
    ASSERT_TRUE(gui_test::WriteText(
        folder_ + "/home/.fltk/fltk.org/fltk.prefs", std::string("; FLTK preferences file format 1.0\n; vendor: fltk.org\n"
                           "; application: fltk\n\n[./options]\nFNFCUsesGTK:") +
                   (kind.gtk ? "1" : "0") + "\n"));
    ASSERT_NO_FATAL_FAILURE(StartProgram("", 20));
    const std::string import_title = "Open Mesh, PointCloud or Image File";
    // File > Import: the whole list of patterns in its first filter entry.
    const struct {
      std::string typed, opened;
    } opens[] = {{Files() + "/ball.obj", "ball.obj"}, {"sub/moon.obj", "moon.obj"}};
    for (const auto& open : opens) {
      AwayFromDialogs();
      Xdo("key alt+i");
      const std::optional<Window> chooser = x_.WaitFor(import_title, 15);
      ASSERT_TRUE(chooser) << "no import chooser";
      ExpectInsideTheScreen(*chooser, "import chooser");
      if (open.opened == "ball.obj") Shot(*chooser, std::string("chooser_import_") + kind.name);
      const XWindowAttributes g = x_.Geometry(*chooser);
      MoveTo(g.x + g.width / 2, g.y + g.height / 2);
      if (kind.gtk) {
        ASSERT_NO_FATAL_FAILURE(TypeIntoGtkLocation(*chooser, open.typed));
      } else {
        // The name field starts with the folder: emptied first.
        Xdo("key ctrl+a BackSpace");
        Xdo("type --delay 30 '" + open.typed + "'");
        Sleep(0.3);
        Xdo("key Return");
      }
      EXPECT_TRUE(x_.WaitFor(kTitle + " - " + open.opened, 20)) << open.typed << " not opened";
      EXPECT_TRUE(Eventually([&] { return x_.Find(import_title).empty(); }, 5));
    }
    // The next chooser, a save chooser, fits too.
    AwayFromDialogs();
    Xdo("key alt+x");
    const std::optional<Window> save = x_.WaitFor("Save File As", 15);
    ASSERT_TRUE(save) << "no export chooser";
    ExpectInsideTheScreen(*save, "export chooser");
    // On a busy machine the chooser may show before GTK takes its keys: an
    // Escape that went nowhere is sent again (one more reaches the main
    // window, which stays).
    auto sent = std::chrono::steady_clock::time_point{};
    EXPECT_TRUE(Eventually([&] {
      if (x_.Find("Save File As").empty()) return true;
      if (std::chrono::steady_clock::now() - sent > std::chrono::seconds(2)) {
        x_.KeyOver(*save, "Escape");
        sent = std::chrono::steady_clock::now();
      }
      return false;
    }, 15)) << "the export chooser stays";
  }
}

}  // namespace
