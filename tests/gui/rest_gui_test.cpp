// The real program under Xvfb at rest, one start for the whole table: with
// no model, then after each of a table of commands on a model of about
// 100,000 triangles (open, append, a smoothing, a transform, a bottom
// toggle, a material, the Controls window's camera, the cutting planes'
// depth in the Model Reduction dialog) the view shows the command's effect,
// and over the next 5 s the program costs under 2% of one core: its own CPU
// ticks from /proc, so that a busy machine does not count. Ticking "Animate"
// turns the model and keeps the view drawing; unticking it stops both. The
// screen is wide enough for the dialogs to stand beside the main window.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/ui/bottom_toggles.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Pixels;
using gui_test::Sleep;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

// 320 x 160 rings: 101,760 triangles, bumpy so that smoothing shows.
std::string LumpySphereObj() {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> bump(-0.03, 0.03);
  return gui_test::UvSphereObj(320, 160, [&] { return 1 + bump(rng); });
}

// A small box to the right of the sphere.
std::string BoxObj() {
  std::ostringstream s;
  for (int i = 0; i < 8; ++i)
    s << "v " << 1.4 + 0.4 * (i & 1) << " " << -0.2 + 0.4 * ((i >> 1) & 1) << " "
      << -0.2 + 0.4 * ((i >> 2) & 1) << "\n";
  s << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  return s.str();
}


class AtRest : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-rest-gui"));
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/files/lumpy.obj", LumpySphereObj()));
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/files/box.obj", BoxObj()));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  double CoreShare(double seconds) { return gui_test::CoreShare(program_->pid(), seconds); }
  // The command's own work is over.
  void WaitUntilIdle() { gui_test::WaitUntilIdle(program_->pid(), 0.25, 20); }
  // At rest after `what`: under 2% of a core over 5 s.
  void ExpectRest(const std::string& what) {
    AwayFromDialogs();
    WaitUntilIdle();
    const double share = CoreShare(5.0);
    EXPECT_LT(share, 0.02) << "at rest after " << what << ": " << 100 * share << "% of a core";
    std::printf("at rest after %s: %.2f%% of a core\n", what.c_str(), 100 * share);
  }

  // Most of the 3D view, below the menu bar and above the bottom strip.
  Pixels View() {
    const XWindowAttributes g = Main();
    return Grab(g.x + 10, g.y + 40, g.width - 20, g.height - 90);
  }
  Pixels SettledView() { return Settled([&] { return View(); }); }
  // Runs the command and waits until the view shows something else than it
  // did before, and has settled.
  void ExpectEffect(const std::string& what, const std::function<void()>& command) {
    SCOPED_TRACE(what);
    AwayFromDialogs();
    const Pixels before = SettledView();
    command();
    AwayFromDialogs();
    EXPECT_TRUE(Eventually([&] { return SettledView() != before; }, 30))
        << what << " did not change the view";
  }

  // The bottom toggle labelled so (the window at its built size).
  void ClickToggle(const std::string& label) {
    int count = 0;
    const BottomToggle* toggles = BottomToggles(&count);
    for (int i = 0; i < count; ++i)
      if (label == toggles[i].label) {
        const XWindowAttributes g = Main();
        ClickAt(g.x + toggles[i].x + 8, g.y + g.height - 10);
        return;
      }
    ADD_FAILURE() << "no toggle " << label;
  }
  // The dialog of the menu item, moved to the screen's corner beside the
  // main window: a change made in it then reaches the view only by the frame
  // it asks for, never by an exposure of the view under it or its tooltips.
  std::optional<Window> Dialog(const std::string& path, const std::string& title) {
    std::optional<Window> w;
    for (int attempt = 0; attempt < 3 && !w; ++attempt) w = OpenFromMenu(path, title);
    if (!w) return w;
    Xdo("windowmove " + std::to_string(*w) + " 0 0");
    EXPECT_TRUE(Eventually([&] {
      const XWindowAttributes a = x_.Geometry(*w);
      return a.x == 0 && a.y == 0;
    }, 5)) << title << " did not move";
    EXPECT_GT(Main().x, x_.Geometry(*w).width) << "the main window does not leave room";
    return w;
  }
  void CloseDialog(Window w, const std::string& title) {
    const XWindowAttributes d = x_.Geometry(w);
    MoveTo(d.x + 20, d.y + d.height - 10);
    Xdo("key Escape");
    EXPECT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 5)) << title << " stays";
  }
  // Sets the spinner at (x, y) of the window to the typed value and enters it.
  void TypeInto(Window w, int x, int y, const std::string& value) {
    const XWindowAttributes d = x_.Geometry(w);
    ClickAt(d.x + x, d.y + y);
    Xdo("key ctrl+a");
    Xdo("type -- " + value);
    Xdo("key Return");
  }
};

TEST_F(AtRest, EveryCommandShowsItsEffectAndThenTheProgramRests) {
  ASSERT_NO_FATAL_FAILURE(StartProgram("", 30));
  ExpectRest("the start without a model");

  ExpectEffect("File > Import", [&] {
    ASSERT_TRUE(PickPath("File/Import",
                         [&] { return !x_.Find("Open Mesh, PointCloud or Image File").empty(); }));
    ASSERT_TRUE(x_.TypeIntoDialog("Open Mesh, PointCloud or Image File", "lumpy.obj"));
    ASSERT_TRUE(x_.WaitFor(kTitle + " - lumpy.obj", 30)) << "the sphere was not opened";
  });
  ExpectRest("File > Import");

  ExpectEffect("File > Append", [&] {
    ASSERT_TRUE(PickPath("File/Append", [&] { return !x_.Find("Open 3D Object").empty(); }));
    ASSERT_TRUE(x_.TypeIntoDialog("Open 3D Object", "box.obj"));
  });
  ExpectRest("File > Append");

  // A smoothing from its dialog; the dialog closed again.
  std::optional<Window> dialog = Dialog("Rendering/Smoothing/Laplacian Smooth", "LapLacian Smoothing");
  ASSERT_TRUE(dialog) << "no smoothing dialog";
  ExpectEffect("Laplacian smoothing", [&] {
    const XWindowAttributes d = x_.Geometry(*dialog);
    ClickAt(d.x + 165, d.y + 185);  // Apply
  });
  ExpectRest("Laplacian smoothing");
  CloseDialog(*dialog, "LapLacian Smoothing");

  dialog = Dialog("Rendering/Translate, Rotate, Scale/Translate", "Translate");
  ASSERT_TRUE(dialog) << "no Translate dialog";
  ExpectEffect("a translation", [&] {
    TypeInto(*dialog, 125, 50, "0.5");  // X
    const XWindowAttributes d = x_.Geometry(*dialog);
    ClickAt(d.x + 165, d.y + 185);  // Apply
  });
  ExpectRest("a translation");
  CloseDialog(*dialog, "Translate");

  ExpectEffect("the \"BBox\" toggle", [&] { ClickToggle("BBox"); });
  ExpectRest("the \"BBox\" toggle");

  ExpectEffect("a material", [&] {
    ASSERT_TRUE(PickPath("Rendering/Material/9.   Gold", [] { return true; }));
  });
  ExpectRest("a material");

  // The Controls window: the zoom slider and a dial move the camera.
  dialog = Dialog("View/Controls", "Controls");
  ASSERT_TRUE(dialog) << "no Controls window";
  ExpectEffect("the Controls zoom", [&] {
    const XWindowAttributes d = x_.Geometry(*dialog);
    ClickAt(d.x + 35, d.y + 115);  // above the middle of the vertical slider
  });
  ExpectRest("the Controls zoom");
  ExpectEffect("the Controls \"Rot in X\" dial", [&] {
    const XWindowAttributes d = x_.Geometry(*dialog);
    ClickAt(d.x + 40, d.y + 300);  // the dial's upper left
  });
  ExpectRest("the Controls \"Rot in X\" dial");
  ExpectEffect("the Controls \"Reset\"", [&] {
    const XWindowAttributes d = x_.Geometry(*dialog);
    ClickAt(d.x + 150, d.y + 422);
  });
  ExpectRest("the Controls \"Reset\"");
  CloseDialog(*dialog, "Controls");

  // The Model Reduction dialog: a Ctrl + click shows its cutting planes, and
  // its depth moves them before anything is cut.
  dialog = Dialog("Rendering/Data Reduction/Using Cutting Planes", "Model Reduction");
  ASSERT_TRUE(dialog) << "no Model Reduction dialog";
  ExpectEffect("the cutting planes", [&] {
    const XWindowAttributes g = Main();
    MoveTo(g.x + g.width / 2 + 40, g.y + 25 + (g.height - 45) / 2 - 40);
    Xdo("keydown ctrl");
    Xdo("click 1");
    Xdo("keyup ctrl");
  });
  ExpectRest("the cutting planes");
  ExpectEffect("the cutting depth", [&] { TypeInto(*dialog, 125, 50, "-1"); });
  ExpectRest("the cutting depth");
  CloseDialog(*dialog, "Model Reduction");

  // "Animate": the model turns and the view keeps drawing until it is
  // unticked.
  AwayFromDialogs();
  WaitUntilIdle();
  ClickToggle("Animate");
  AwayFromDialogs();
  std::vector<Pixels> seen{View()};
  EXPECT_TRUE(Eventually([&] {
    const Pixels now = View();
    if (now != seen.back()) seen.push_back(now);
    return seen.size() >= 4;
  }, 30)) << "the model does not turn";
  const double turning = CoreShare(3.0);
  std::printf("while the model turns: %.2f%% of a core\n", 100 * turning);
  EXPECT_GT(turning, 0.1) << "the view does not keep drawing";
  ClickToggle("Animate");
  AwayFromDialogs();
  const Pixels stopped = SettledView();
  ExpectRest("unticking \"Animate\"");
  EXPECT_EQ(View(), stopped) << "the model turns on";
}

}  // namespace
