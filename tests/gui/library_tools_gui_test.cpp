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

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

// Where an item sits in a submenu of Rendering, and where that submenu sits.
struct MenuPlace {
  int submenu = -1, index = -1, count = 0;
};
MenuPlace RenderingItem(const std::string& submenu, const std::string& label) {
  std::size_t n = 0;
  const MainMenuEntry* table = MainMenuTable(&n);
  MenuPlace place;
  bool in_rendering = false, in_submenu = false;
  int submenus = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const MainMenuEntry& e = table[i];
    if (e.depth == 0) in_rendering = std::string(e.label) == "Rendering";
    if (e.depth == 1 && in_rendering) {
      in_submenu = submenu == e.label;
      if (in_submenu) place.submenu = submenus;
      ++submenus;
    }
    if (e.depth != 2 || !in_submenu) continue;
    if (label == e.label) place.index = place.count;
    ++place.count;
  }
  return place;
}

using Pixels = std::vector<uint32_t>;

class LibraryToolsGui : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-library-tools-gui"));
    std::ofstream(folder_ + "/files/ball.obj") << gui_test::UvSphereObj(10, 5, [] { return 1.0; });
    program_ = std::make_unique<Process>(
        std::vector<std::string>{SORVANE_BIN, folder_ + "/files/ball.obj"}, env_);
    auto w = x_.WaitFor(kTitle + " - ball.obj", 20);
    ASSERT_TRUE(w) << "the program did not open the ball";
    window_ = *w;
    Sleep(1.0);
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  void PickItem(const std::string& submenu, const std::string& label) {
    const MenuPlace place = RenderingItem(submenu, label);
    ASSERT_GE(place.index, 0) << label;
    ASSERT_TRUE(OpenSubmenuOf(4, place.submenu)) << "no Rendering > " << submenu;
    Sleep(0.5);
    const XWindowAttributes a = x_.Geometry(*OpenSubmenu());
    const int item_h = (a.height - 3) / place.count;
    ClickAt(a.x + a.width / 2, a.y + 2 + item_h * place.index + item_h / 2);
    CloseMenus();
  }
  Pixels Grab(int x, int y, int w, int h) {
    Pixels b;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), x, y, unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) b.push_back(uint32_t(XGetPixel(image, i, j) & 0xffffff));
    XDestroyImage(image);
    return b;
  }
  int CentreX() { return Main().x + Main().width / 2; }
  int CentreY() { return Main().y + 25 + (Main().height - 45) / 2; }
  Pixels SettledView() {
    Pixels last = Grab(CentreX() - 150, CentreY() - 150, 300, 300);
    for (int i = 0; i < 40; ++i) {
      Sleep(0.25);
      Pixels now = Grab(CentreX() - 150, CentreY() - 150, 300, 300);
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // Distinct colours: a faceted ball shows few shades, a finer one many.
  static size_t Shades(const Pixels& p) {
    std::vector<uint32_t> sorted(p);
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
