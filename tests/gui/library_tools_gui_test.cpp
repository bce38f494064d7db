// The library mesh tools in the real program under Xvfb, driven with
// xdotool: Rendering > Subdivision > CatmullClark draws a finer model, and the "Mesh Decimation" dialog's "Method" greys the values the
// chosen method does not read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/main_menu_table.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;

using gui_test::Pixels;

class LibraryToolsGui : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-library-tools-gui"));
    std::ofstream(folder_ + "/files/ball.obj") << gui_test::UvSphereObj(10, 5, [] { return 1.0; });
    ASSERT_NO_FATAL_FAILURE(StartProgram("ball.obj", 20));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  void PickItem(const std::string& submenu, const std::string& label) {
    ASSERT_TRUE(PickPath("Rendering/" + submenu + "/" + label, [] { return true; })) << label;
  }
  Pixels SettledView() { return Settled([&] { return ViewPatch(300, 300); }); }
  // Distinct colours: a faceted ball shows few shades, a finer one many.
  static size_t Shades(const Pixels& p) {
    std::vector<uint32_t> sorted(p.p);
    std::sort(sorted.begin(), sorted.end());
    return size_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
  }
};

// One start of the program for both.
TEST_F(LibraryToolsGui, CatmullClarkAndTheDecimationMethodChoice) {
  AwayFromDialogs();
  const Pixels coarse = SettledView();
  PickItem("Subdivision", "CatmullClark");
  AwayFromDialogs();
  Pixels fine;
  ASSERT_TRUE(Eventually([&] {
    fine = SettledView();
    return fine != coarse && Shades(fine) > Shades(coarse);
  }, 30)) << "shades " << Shades(coarse) << " -> " << Shades(fine);
  EXPECT_TRUE(x_.Find("Error").empty()) << "the subdivision was refused";

  std::optional<Window> dialog;
  for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
    PickItem("Data Reduction", "Mesh Decimation (Advanced Version)");
    dialog = x_.WaitFor("Mesh Decimation", 8);
  }
  ASSERT_TRUE(dialog) << "no Mesh Decimation dialog";
  Sleep(0.5);
  XWindowAttributes d = x_.Geometry(*dialog);
  // The spinners' fields: "Reduction %age" at y 20, "X - Division" at y 70.
  auto reduction = [&] { return Grab(d.x + 102, d.y + 22, 50, 16); };
  auto x_division = [&] { return Grab(d.x + 102, d.y + 72, 50, 16); };
  AwayFromDialogs();
  const Pixels reduction_on = reduction(), x_off = x_division();

  // "Method" opens its list over the choice; "Quadric Clustering" is its
  // third item.
  std::optional<Window> list;
  for (int attempt = 0; attempt < 4 && !list; ++attempt) {
    ClickAt(d.x + 135, d.y + 155);
    if (Eventually([&] { return MenuOpen(); }, 5)) list = x_.OpenMenus().front();
  }
  ASSERT_TRUE(list) << "the Method list did not open";
  Sleep(0.3);
  const XWindowAttributes l = x_.Geometry(*list);
  const int item_h = (l.height - 3) / 4;
  ClickAt(l.x + l.width / 2, l.y + 2 + item_h * 2 + item_h / 2);
  CloseMenus();
  AwayFromDialogs();
  d = x_.Geometry(*dialog);
  EXPECT_TRUE(Eventually([&] { return x_division() != x_off && reduction() != reduction_on; }, 10))
      << "the divisions stayed grey or the reduction stayed active";
}

}  // namespace
