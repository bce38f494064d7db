// Rendering > Data Reduction in the real program under Xvfb, driven with
// xdotool: a Ctrl + click shows the green and the red cutting plane over the
// model, Ctrl + Up turns the red one, Apply cuts; an Alt + drag shows the
// picked triangles in red and Apply deletes them; a rule answered in the real
// prompt removes triangles.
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
#include <set>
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


using gui_test::Pixels;

class DataReductionGui : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-reduction-gui"));
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/files/ball.obj", gui_test::UvSphereObj(48, 24, [] { return 1.0; })));
    ASSERT_NO_FATAL_FAILURE(StartProgram("ball.obj", 20));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  void PickItem(const std::string& label) {
    ASSERT_TRUE(PickPath("Rendering/Data Reduction/" + label, [] { return true; })) << label;
  }
  // The 3D view's centre square, below the 25-pixel menu bar.
  int CentreX() { return Main().x + Main().width / 2; }
  int CentreY() { return Main().y + 25 + (Main().height - 45) / 2; }
  Pixels View() { return ViewPatch(300, 300); }
  Pixels SettledView() { return Settled([&] { return View(); }); }
};

// Pixels that gained at least 40 in one channel and at most 8 in the others.
int Gained(const Pixels& before, const Pixels& after, int channel) {
  int n = 0;
  for (size_t i = 0; i < before.p.size(); ++i) {
    int gain[3];
    for (int c = 0; c < 3; ++c)
      gain[c] = int((after.p[i] >> (16 - 8 * c)) & 255) - int((before.p[i] >> (16 - 8 * c)) & 255);
    bool only = gain[channel] >= 40;
    for (int c = 0; c < 3; ++c)
      if (c != channel && gain[c] > 8) only = false;
    n += only ? 1 : 0;
  }
  return n;
}

TEST_F(DataReductionGui, CuttingPlanesDrawnTurnedAndApplied) {
  std::optional<Window> dialog;
  for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
    PickItem("Using Cutting Planes");
    dialog = x_.WaitFor("Model Reduction", 8);
  }
  ASSERT_TRUE(dialog) << "no Model Reduction dialog";
  AwayFromDialogs();
  const Pixels model = SettledView();
  // Ctrl + click up and to the right of the ball's centre.
  MoveTo(CentreX() + 50, CentreY() - 50);
  Xdo("keydown ctrl");
  Xdo("click 1");
  Xdo("keyup ctrl");
  AwayFromDialogs();
  Pixels planes;
  ASSERT_TRUE(Eventually([&] {
    planes = SettledView();
    return Gained(model, planes, 1) > 100 && Gained(model, planes, 0) > 100;
  }, 20)) << "green " << Gained(model, planes, 1) << " red " << Gained(model, planes, 0);
  // Ctrl + Up turns the red plane; the green one stays.
  MoveTo(CentreX(), CentreY() + 120);
  Xdo("key ctrl+Up ctrl+Up ctrl+Up ctrl+Up");
  AwayFromDialogs();
  EXPECT_TRUE(Eventually([&] { return SettledView() != planes; }, 10)) << "the red plane stayed";
  // Apply keeps the wedge: most of the ball goes.
  const XWindowAttributes d = x_.Geometry(*dialog);
  ClickAt(d.x + 165, d.y + 185);
  AwayFromDialogs();
  EXPECT_TRUE(Eventually([&] {
    const Pixels after = SettledView();
    size_t changed = 0;
    for (size_t i = 0; i < after.p.size(); ++i) changed += after.p[i] != planes.p[i];
    return changed > after.p.size() / 10;
  }, 20)) << "Apply did not cut";
  EXPECT_TRUE(x_.Find("Error").empty()) << "Apply refused";
}

// One start of the program for both: the Alt + drag pick of triangles, then a
// rule answered in its real prompt.
TEST_F(DataReductionGui, PickedTrianglesDeletedAndARuleAnsweredInItsPrompt) {
  std::optional<Window> dialog;
  for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
    PickItem("Remove Selected Triangles");
    dialog = x_.WaitFor("Pick And Delete Triangles", 8);
  }
  ASSERT_TRUE(dialog) << "no Pick And Delete Triangles dialog";
  const XWindowAttributes d = x_.Geometry(*dialog);
  ClickAt(d.x + 95, d.y + 80);  // "Press to ON"
  AwayFromDialogs();
  const Pixels model = SettledView();

  // Alt + drag over the ball's middle, within the view's centre square.
  MoveTo(CentreX() - 60, CentreY() - 40);
  Xdo("keydown alt");
  Xdo("mousedown 1");
  for (int step = 1; step <= 6; ++step)
    MoveTo(CentreX() - 60 + 20 * step, CentreY() - 40 + 13 * step);
  Xdo("mouseup 1");
  Xdo("keyup alt");
  AwayFromDialogs();
  Pixels picked;
  ASSERT_TRUE(Eventually([&] {
    picked = SettledView();
    return Gained(model, picked, 0) > 2000;
  }, 20)) << "red " << Gained(model, picked, 0);
  // Only the rectangle turned red: the view's corners kept their pixels.
  const int red = Gained(model, picked, 0);
  EXPECT_LT(red, 120 * 78 + 2000) << "more than the rectangle turned red";

  // Apply deletes them: the red goes and the ball has a hole where it was.
  ClickAt(d.x + 165, d.y + 185);
  AwayFromDialogs();
  Pixels deleted;
  EXPECT_TRUE(Eventually([&] {
    deleted = SettledView();
    return Gained(model, deleted, 0) < red / 20;
  }, 20)) << "red left " << Gained(model, deleted, 0);
  std::size_t changed = 0;
  for (std::size_t i = 0; i < deleted.p.size(); ++i) changed += deleted.p[i] != model.p[i];
  EXPECT_GT(changed, std::size_t(red / 2)) << "the picked triangles stayed";
  EXPECT_TRUE(x_.Find("Error").empty());
  // Escape closes the dialog (and picking).
  ASSERT_TRUE(x_.KeyOver(*dialog, "Escape"));
  EXPECT_TRUE(Eventually([&] { return x_.Find("Pick And Delete Triangles").empty(); }, 10));

  // "Remove Triangles based on Area" with 0.005 typed over its "5.0" (which
  // removes nothing on this ball): the band round the equator goes.
  const Pixels before_rule = SettledView();
  std::set<Window> before;
  for (Window x : x_.Find("")) before.insert(x);
  std::optional<Window> prompt;
  for (int attempt = 0; attempt < 5 && !prompt; ++attempt) {
    PickItem("Remove Triangles based on Area");
    Eventually([&] {
      for (Window x : x_.Find(""))
        if (!before.count(x)) prompt = x;
      return prompt.has_value();
    }, 8);
  }
  ASSERT_TRUE(prompt) << "no prompt";
  Sleep(0.5);
  const XWindowAttributes pg = x_.Geometry(*prompt);
  MoveTo(pg.x + pg.width / 2, pg.y + pg.height / 2);
  Xdo("key --delay 60 End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
  Xdo("type --delay 40 0.005");
  Xdo("key Return");
  AwayFromDialogs();
  EXPECT_TRUE(Eventually([&] {
    const Pixels after = SettledView();
    std::size_t n = 0;
    for (std::size_t i = 0; i < after.p.size(); ++i) n += after.p[i] != before_rule.p[i];
    return n > after.p.size() / 10;
  }, 20)) << "the rule removed nothing";
  EXPECT_TRUE(x_.Find("Error").empty());
}

}  // namespace
