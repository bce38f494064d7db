// The real program under Xvfb, driven from its menu with xdotool: Create >
// Torus builds the torus from its dialog (title " - Torus.stl", drawn in the
// view), Rendering > Colorize > "Rainbow Gradient From -X to X" colours it,
// and "Selected Color to Mesh" takes a colour typed into the toolkit's own
// colour chooser; the transform dialogs open from their menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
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

// How many of the view's centre pixels are lit, and how many of them are
// clearly red or clearly cyan-ish (blue and green well above red).
struct ViewColours {
  int lit = 0, red = 0, cyan = 0;
};

class Editing : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-editing-gui"));
    std::string settings(10, '\n');
    settings +=
        "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n3d axis size : 0\n"
        "is cube on : 0\nis 3daxis on : 0\n";
    std::ofstream(folders_.folder + "/home/Documents/SORVANE SCANNER/settings.ini") << settings;
    ASSERT_EQ(chdir(folders_.files.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
    program_ = std::make_unique<Process>(std::vector<std::string>{SORVANE_BIN}, folders_.env);
    auto w = x_.WaitFor(kTitle, 20);
    ASSERT_TRUE(w) << "no main window";
    window_ = *w;
    Sleep(1.0);
  }
  void TearDown() override {
    if (program_) {
      Away();
      Xdo("key alt+q");
      EXPECT_EQ(program_->WaitExit(10), 0);
    }
    if (chdir("/") != 0) ADD_FAILURE();
    folders_.Remove();
  }

  void Away() {
    const XWindowAttributes g = Main();
    MoveTo(g.x + g.width - 60, g.y + 120);
  }
  // The screen x of a menu-bar title: its highlighted title window while its
  // menu is open (File, then Right `top` times).
  std::optional<int> TitleX(int top) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      for (int i = 0; i < 3 && !x_.OpenMenus().empty(); ++i) Xdo("key Escape");
      const XWindowAttributes g = Main();
      ClickAt(g.x + 18, g.y + 12);
      if (!Eventually([&] { return !x_.OpenMenus().empty(); }, 5)) continue;
      for (int i = 0; i < top; ++i) Xdo("key Right");
      Sleep(0.5);
      std::optional<int> x;
      int smallest = 1 << 30;
      for (const gui_test::ScreenBox& b : gui_test::PopupWindows(x_.display()))
        if (b.h < smallest) smallest = b.h, x = b.x;
      for (int i = 0; i < 3 && !x_.OpenMenus().empty(); ++i) Xdo("key Escape");
      if (x) return x;
    }
    return std::nullopt;
  }
  // Picks the menu path with the pointer (tried again when a busy machine
  // lost a click) until a window titled `expect` is up, when one is given.
  void Pick(int top, const std::string& path, const std::string& expect = "") {
    const std::optional<int> title_x = TitleX(top);
    ASSERT_TRUE(title_x) << "no title for " << path;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (gui_test::PickMenu(x_, *title_x, Main().y + 12, path) &&
          (expect.empty() || x_.WaitFor(expect, 8)))
        return;
      for (int i = 0; i < 3 && !x_.OpenMenus().empty(); ++i) Xdo("key Escape");
    }
    FAIL() << "could not pick " << path;
  }
  ViewColours Colours() {
    const XWindowAttributes g = Main();
    const int cx = g.x + g.width / 2, cy = g.y + 25 + (g.height - 45) / 2, half = 150;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), cx - half, cy - half,
                              2 * half, 2 * half, AllPlanes, ZPixmap);
    ViewColours c;
    for (int j = 0; j < 2 * half; ++j)
      for (int i = 0; i < 2 * half; ++i) {
        const unsigned long p = XGetPixel(image, i, j);
        const int r = int((p >> 16) & 255), gr = int((p >> 8) & 255), b = int(p & 255);
        if (std::max({r, gr, b}) <= 12) continue;
        ++c.lit;
        c.red += r > gr + 60 && r > b + 60;
        c.cyan += gr > r + 60 && b > r + 60;
      }
    XDestroyImage(image);
    return c;
  }

  gui_test::ProgramFolders folders_;
  std::unique_ptr<Process> program_;
};

TEST_F(Editing, TorusRainbowAndATypedColour) {
  // File, View, 2D, Create.
  Pick(3, "Create/Torus", "Create a Torus");
  const std::optional<Window> dialog = x_.WaitFor("Create a Torus", 5);
  ASSERT_TRUE(dialog);
  const XWindowAttributes d = x_.Geometry(*dialog);
  EXPECT_EQ(d.x, Main().x + 10);
  EXPECT_EQ(d.width, 210);
  ClickAt(d.x + 165, d.y + 185);  // Apply
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Torus.stl", 20)) << "no torus";
  Away();
  ViewColours plain;
  ASSERT_TRUE(Eventually([&] {
    plain = Colours();
    return plain.lit > 2000;
  })) << "the torus is not drawn";
  EXPECT_LT(plain.red + plain.cyan, plain.lit / 20) << "grey before the gradient";
  MoveTo(d.x + 40, d.y + 180);
  Xdo("key Escape");

  // Rendering (the fifth title) > Colorize > the rainbow along X: red at both
  // ends of the torus, cyan in the middle.
  Pick(4, "Rendering/Colorize/Rainbow Gradient From -X to X");
  Away();
  ViewColours rainbow;
  EXPECT_TRUE(Eventually([&] {
    rainbow = Colours();
    return rainbow.red > 200 && rainbow.cyan > 200;
  })) << rainbow.lit << " " << rainbow.red << " " << rainbow.cyan;

  // One colour typed into the chooser (HSV mode: hue 0, saturation 1, value
  // 1 is red): the whole torus turns red.
  Pick(4, "Rendering/Colorize/Selected Color to Mesh", "New color:");
  const std::optional<Window> chooser = x_.WaitFor("New color:", 5);
  ASSERT_TRUE(chooser) << "no colour chooser";
  Sleep(0.5);
  const XWindowAttributes c = x_.Geometry(*chooser);
  const struct {
    int y;
    const char* value;
  } inputs[] = {{40, "0"}, {70, "1"}, {100, "1"}};
  for (const auto& in : inputs) {
    ClickAt(c.x + 175, c.y + in.y + 2);
    Xdo("key ctrl+a");
    Xdo(std::string("type ") + in.value);
    Xdo("key Tab");
  }
  ClickAt(c.x + 57, c.y + 177);  // OK
  Away();
  ViewColours red;
  EXPECT_TRUE(Eventually([&] {
    red = Colours();
    return red.cyan == 0 && red.red > red.lit / 2;
  })) << red.lit << " " << red.red << " " << red.cyan;

  // The transform dialogs open from their menu beside the main window.
  for (const auto& [item, title] :
       std::vector<std::pair<std::string, std::string>>{{"Translate", "Translate"},
                                                        {"Rotate", "Rotation Parameters"},
                                                        {"Scale", "Scaling"}}) {
    Pick(4, "Rendering/Translate, Rotate, Scale/" + item, title);
    const std::optional<Window> w = x_.WaitFor(title, 5);
    ASSERT_TRUE(w) << title;
    EXPECT_EQ(x_.Geometry(*w).x, Main().x + 10) << title;
    MoveTo(x_.Geometry(*w).x + 40, x_.Geometry(*w).y + 180);
    Xdo("key Escape");
    EXPECT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 5)) << title;
  }
}

}  // namespace
