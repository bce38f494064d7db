// The smoothing dialogs in the real program under Xvfb, opened from the real
// menu with xdotool: each opens once beside the main window however often
// it is picked, its Apply changes the view and its Reset brings back the
// backup's pixels exactly, and a closed dialog opens again with its defaults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/main_menu_table.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::XServer;

using gui_test::Eventually;
using gui_test::Sleep;


// A unit sphere with bumps, so that every smoothing tool visibly changes it.
std::string LumpySphereObj() {
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> bump(-0.04, 0.04);
  return gui_test::UvSphereObj(48, 24, [&] { return 1 + bump(rng); });
}

using gui_test::Pixels;

class Smoothing : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-smoothing-gui"));
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/files/lumpy.obj", LumpySphereObj()));
    ASSERT_NO_FATAL_FAILURE(StartProgram("lumpy.obj", 20));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  // Rendering > Smoothing > the item, clicked with the mouse (the keyboard
  // would skip the items still greyed out).
  void PickSmoothingItem(const std::string& label) {
    ASSERT_TRUE(PickPath("Rendering/Smoothing/" + label, [] { return true; })) << label;
  }
  // The dialog of the item, opened from the menu.
  std::optional<Window> OpenDialog(const std::string& item, const std::string& title) {
    return OpenFromMenu("Rendering/Smoothing/" + item, title);
  }
  // The centre of the 3D view.
  Pixels View() { return ViewPatch(200, 200); }
  Pixels Dialog(Window w) {
    const XWindowAttributes a = x_.Geometry(w);
    return Grab(a.x, a.y, a.width, a.height);
  }
  // The view once it has stopped changing.
  Pixels SettledView() { return Settled([&] { return View(); }); }

  // One dialog from its menu item to its second closing.
  void ExerciseDialog(const std::string& item, const std::string& title, const Pixels& backup) {
    SCOPED_TRACE(title);
    std::optional<Window> dialog = OpenDialog(item, title);
    ASSERT_TRUE(dialog) << "no dialog";
    const XWindowAttributes g = Main(), d = x_.Geometry(*dialog);
    EXPECT_EQ(d.x, g.x + 10);
    EXPECT_EQ(d.y, g.y + 60);
    EXPECT_EQ(d.width, 210);
    EXPECT_EQ(d.height, 205);

    AwayFromDialogs();
    const Pixels defaults = Settled([&] { return Dialog(*dialog); });
    // A second pick keeps the one window (brought to the front, its first
    // field taking the keys).
    PickSmoothingItem(item);
    Sleep(1.0);
    EXPECT_EQ(x_.Find(title).size(), 1u);

    // Apply changes the view; Reset brings the backup's pixels back.
    ClickAt(d.x + 165, d.y + 185);
    AwayFromDialogs();
    EXPECT_TRUE(Eventually([&] { return View() != backup; })) << "Apply changed nothing";
    SettledView();
    ClickAt(d.x + 165, d.y + 160);
    AwayFromDialogs();
    EXPECT_TRUE(Eventually([&] { return View() == backup; })) << "Reset did not restore the view";
    ASSERT_TRUE(x_.Find("Warning").empty()) << "Reset refused";

    // Another number typed, the dialog closed and picked again: the defaults.
    ClickAt(d.x + 125, d.y + 50);
    Xdo("key ctrl+a");
    Xdo("type 7");
    AwayFromDialogs();
    EXPECT_TRUE(Eventually([&] { return Dialog(*dialog) != defaults; }, 5));
    MoveTo(d.x + 40, d.y + 180);
    Xdo("key Escape");
    EXPECT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 5)) << "Escape did not close it";
    dialog = OpenDialog(item, title);
    ASSERT_TRUE(dialog) << "no dialog the second time";
    AwayFromDialogs();
    EXPECT_TRUE(Eventually([&] { return Dialog(*dialog) == defaults; }, 5))
        << "the reopened dialog does not show the defaults";
    MoveTo(d.x + 40, d.y + 180);
    Xdo("key Escape");
    EXPECT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 5));
  }

  void ExerciseDialogs(const std::vector<std::pair<std::string, std::string>>& dialogs) {
    CreateBackup();
    AwayFromDialogs();
    const Pixels backup = SettledView();
    for (const auto& [item, title] : dialogs) ExerciseDialog(item, title, backup);
  }
};

TEST_F(Smoothing, UmbrellaDialogs) {
  ExerciseDialogs({{"Laplacian Smooth", "LapLacian Smoothing"},
                   {"Laplacian using Weighted Angle", "Weighted Angle Smoothing"},
                   {"Laplacian HC-Smooth", "Laplacian-HC Smoothing"},
                   {"Taubin Smooth", "Taubin Smoothing"}});
}

TEST_F(Smoothing, EdgeLengthDialogs) {
  ExerciseDialogs({{"Fujiwara Smooth", "Fujiwara Smoothing"},
                   {"Borders or Edges Smoothing", "Borders Smoothing"}});
}

TEST_F(Smoothing, FaceNormalDialogs) {
  ExerciseDialogs({{"Smooth Face Normals", "Face Normals Smoothing"},
                   {"Mesh Mean Filter", "Mean Smoothing"},
                   {"Mesh Median Filter", "Median Smoothing"}});
}

TEST_F(Smoothing, BelyaevAverageAndSusanDialogs) {
  ExerciseDialogs({{"Feature Preserving Belyaev Smooth", "Belyaev Smoothing"},
                   {"Average Smooth (pointclouds or meshes)", "Surface Optimization"},
                   {"Susan Smooth", "Susan Smoothing"}});
}

}  // namespace
