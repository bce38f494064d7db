// The real program under Xvfb with a model of 500,000 triangles, whose every
// frame (Mesa's software rasteriser) takes several times the 50 ms between
// the moves of a quick drag: the program is still drawing when the drag's
// last move and its release come, and reads them in one batch. A quick drag
// turns the model as far as a slow drag along the same path, in which each
// move is drawn before the next, and the view ends showing that turn.
#include <gtest/gtest.h>

#include <random>
#include <string>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Pixels;

constexpr int kMoves = 10;

int Differing(const Pixels& a, const Pixels& b) {
  if (a.p.size() != b.p.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < a.p.size(); ++i) n += a.p[i] != b.p[i];
  return n;
}

class ViewDrag : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    // A quarter of a degree per pixel: the angles are sums of exact binary
    // fractions, the same however the toolkit groups the moves.
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-drag-gui", "spin speed : 0.25\n"));
    // 500 rings of 500 vertices, lumpy so that a turn shows.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> bump(-0.02, 0.02);
    ASSERT_TRUE(gui_test::WriteUvSpherePly(folder_ + "/files/lumpy.ply", 500, 501,
                                           [&] { return 1 + bump(rng); }));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  // Everything sent so far is handled and drawn: the program has spent no
  // CPU time for half a second.
  void WaitUntilDrawn() {
    ASSERT_TRUE(gui_test::WaitUntilIdle(program_->pid(), 0.5, 60)) << "the program never rests";
  }
  Pixels View() { return ViewPatch(480, 400); }
  // The drag's path: from the view's centre, moves of (6, 2) pixels.
  std::string PointerAt(int move) {
    const XWindowAttributes g = Main();
    return std::to_string(g.x + g.width / 2 + 6 * move) + " " +
           std::to_string(g.y + 25 + (g.height - 45) / 2 + 2 * move);
  }
};

TEST_F(ViewDrag, AQuickDragTurnsALargeModelAsFarAsASlowOne) {
  ASSERT_NO_FATAL_FAILURE(StartProgram("lumpy.ply", 60));
  // A click in the view gives it the keyboard (for "0", Reset View).
  Xdo("mousemove " + PointerAt(0) + " click 1");
  ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
  const Pixels rest = View();

  // Quick: the moves 50 ms apart, let go at once after the last.
  std::string quick = "mousemove " + PointerAt(0) + " mousedown 1";
  for (int m = 1; m <= kMoves; ++m) quick += " sleep 0.05 mousemove " + PointerAt(m);
  Xdo(quick + " mouseup 1");
  ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
  const Pixels after_quick = View();

  Xdo("key 0");
  ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
  ASSERT_EQ(View(), rest) << "Reset View does not show the view of the start";

  // Slow: each move drawn before the next, and before the release.
  Xdo("mousemove " + PointerAt(0) + " mousedown 1");
  for (int m = 1; m <= kMoves; ++m) {
    Xdo("mousemove " + PointerAt(m));
    ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
  }
  Xdo("mouseup 1");
  ASSERT_NO_FATAL_FAILURE(WaitUntilDrawn());
  const Pixels after_slow = View();

  ASSERT_GT(Differing(after_slow, rest), 0) << "a slow drag does not turn the model";
  EXPECT_GT(Differing(after_quick, rest), 0) << "a quick drag leaves the model unturned";
  EXPECT_EQ(Differing(after_quick, after_slow), 0)
      << "pixels where a quick drag shows the model otherwise than a slow one";
}

}  // namespace
