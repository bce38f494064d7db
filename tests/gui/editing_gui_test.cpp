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
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders(
        "sorvane-editing-gui", "Background Color Top : 0 0 0\nBackground Color Bottom : 0 0 0\n"));
    ASSERT_NO_FATAL_FAILURE(StartProgram("", 20));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  // Picks the menu path until a window titled `expect` is up, when one is
  // given.
  void Pick(const std::string& path, const std::string& expect = "") {
    ASSERT_TRUE(PickPath(path, [&] { return expect.empty() || !x_.Find(expect).empty(); }))
        << "could not pick " << path;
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

  std::unique_ptr<Process> program_;
};

TEST_F(Editing, TorusRainbowAndATypedColour) {
  // File, View, 2D, Create.
  Pick("Create/Torus", "Create a Torus");
  const std::optional<Window> dialog = x_.WaitFor("Create a Torus", 5);
  ASSERT_TRUE(dialog);
  const XWindowAttributes d = x_.Geometry(*dialog);
  EXPECT_EQ(d.x, Main().x + 10);
  EXPECT_EQ(d.width, 210);
  ClickAt(d.x + 165, d.y + 185);  // Apply
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Torus.stl", 20)) << "no torus";
  AwayFromDialogs();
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
  Pick("Rendering/Colorize/Rainbow Gradient From -X to X");
  AwayFromDialogs();
  ViewColours rainbow;
  EXPECT_TRUE(Eventually([&] {
    rainbow = Colours();
    return rainbow.red > 200 && rainbow.cyan > 200;
  })) << rainbow.lit << " " << rainbow.red << " " << rainbow.cyan;

  // One colour typed into the chooser (HSV mode: hue 0, saturation 1, value
  // 1 is red): the whole torus turns red.
  Pick("Rendering/Colorize/Selected Color to Mesh", "New color:");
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
  AwayFromDialogs();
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
    Pick("Rendering/Translate, Rotate, Scale/" + item, title);
    const std::optional<Window> w = x_.WaitFor(title, 5);
    ASSERT_TRUE(w) << title;
    EXPECT_EQ(x_.Geometry(*w).x, Main().x + 10) << title;
    MoveTo(x_.Geometry(*w).x + 40, x_.Geometry(*w).y + 180);
    Xdo("key Escape");
    EXPECT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 5)) << title;
  }
}

}  // namespace
