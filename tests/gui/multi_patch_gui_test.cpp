// Multi-patch scanning in the real program under Xvfb, as a user would do it
// with the camera stand-in that sees the projector: the reference plane
// captured and loaded, the sphere scanned live, "Multi-Patches" on, two "Run
// Scan", "Rmv Last Patch" (down to none), and "Multi-Patches" off; the model's counts and
// the view's pixels checked at each step.
#include <gtest/gtest.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "rt_host_session.h"

namespace {

using gui_test::Eventually;
using gui_test::RtHostSession;
using gui_test::Sleep;
using gui_test::XServer;

// The main window's middle as RGB values.
std::vector<unsigned long> Middle(XServer& x, Window main) {
  const XWindowAttributes w = x.Geometry(main);
  std::vector<unsigned long> pixels;
  XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), w.x + w.width / 4,
                            w.y + w.height / 4, unsigned(w.width / 2), unsigned(w.height / 2),
                            AllPlanes, ZPixmap);
  if (!image) return pixels;
  for (int y = 0; y < w.height / 2; ++y)
    for (int xx = 0; xx < w.width / 2; ++xx) pixels.push_back(XGetPixel(image, xx, y));
  XDestroyImage(image);
  return pixels;
}

// Pixels of two shots of the window's middle that differ clearly: against
// the view without a model, what the view draws of the model (the tool
// windows in front stay where they are).
int Differing(const std::vector<unsigned long>& now, const std::vector<unsigned long>& empty) {
  if (now.size() != empty.size()) return -1;
  int n = 0;
  for (size_t i = 0; i < now.size(); ++i) {
    int d = 0;
    for (int shift : {0, 8, 16})
      d = std::max(d, std::abs(int((now[i] >> shift) & 255) - int((empty[i] >> shift) & 255)));
    n += d > 24;
  }
  return n;
}

TEST(MultiPatchGui, TwoRunScansMakeTwoPatchesOneIsRemovedAndOffReturnsToTheLiveScan) {
  XServer x;
  ASSERT_NE(x.display(), nullptr);
  RtHostSession session;
  ASSERT_TRUE(session.Start("sorvane-multi-patch", x)) << session.failure;
  const std::optional<Window>& main = session.main;
  // Shots of the view at each step, compared with the empty view at the end.
  std::vector<std::pair<std::string, std::vector<unsigned long>>> shots;
  auto shoot = [&](const std::string& what) { shots.emplace_back(what, Middle(x, *main)); };
  auto run = [&](const std::string& line) { session.Run(line); };
  auto logged = [&](const std::string& text, double seconds = 20) {
    return session.Logged(text, seconds);
  };
  // The model's counts, as the host logs them.
  int asked = 0;
  auto model = [&]() {
    run("model");
    run("state");
    Eventually([&] { return session.TimesLogged("state sets") > asked; });
    ++asked;
    const std::string text = session.Log();
    const size_t at = text.rfind("model vertices");
    long v = -1, t = -1, patches = -1, loaded = -1;
    if (at != std::string::npos)
      std::sscanf(text.c_str() + at, "model vertices %ld triangles %ld patches %ld loaded %ld", &v,
                  &t, &patches, &loaded);
    return std::array<long, 4>{v, t, patches, loaded};
  };

  // The reference plane, then the sphere live, as in the real-time scan.
  const std::string captured = session.CaptureReferenceSet(x, 4);
  ASSERT_FALSE(captured.empty()) << session.failure;
  ASSERT_TRUE(session.ScanSphereWithReference(captured, 1)) << session.failure;
  shoot("live scan");

  // Multi-Patches on: the capture stops (a set already under way may still
  // be stored).
  run("module multi_patches 1");
  ASSERT_TRUE(logged("run module multi_patches 1")) << session.Log();
  Sleep(3.0);
  std::array<long, 4> m = model();
  const long first = m[2];
  ASSERT_TRUE(first == 0 || first == 1) << session.Log();
  // Each Run Scan takes one set: one patch more, the model all patches. A
  // set stored at the switch was taken live, from frames that may straddle
  // it (on a busy machine they do): its size is its own, and the Run Scan
  // patches are counted on top of it.
  const long before = first == 0 ? 0 : m[0];
  long per_patch = 0;
  for (int k = 1; k <= 2; ++k) {
    SCOPED_TRACE(k);
    run("module run_scan 1");
    ASSERT_TRUE(Eventually([&] { return model()[2] == first + k; }, 60)) << session.Log();
    Sleep(1.0);
    m = model();
    EXPECT_EQ(m[2], first + k) << "one set per Run Scan";
    EXPECT_GT(m[1], 1000 * (first + k));
    EXPECT_EQ(m[3], 1);
    if (k == 1) per_patch = m[0] - before;
    EXPECT_GT(per_patch, 0);
    EXPECT_EQ(m[0], before + k * per_patch);
    std::printf("%ld patches: %ld vertices, %ld triangles\n", first + k, m[0], m[1]);
    shoot(std::to_string(first + k) + " patches");
  }
  // Rmv Last Patch: one patch fewer.
  run("module remove_last_patch 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == first + 1; }, 20)) << session.Log();
  m = model();
  EXPECT_EQ(m[0], before + per_patch);
  shoot("after Rmv Last Patch");
  // Removing the last one empties the view.
  for (long k = first + 1; k > 0; --k) run("module remove_last_patch 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 0; }, 20)) << session.Log();
  Sleep(1.0);
  m = model();
  EXPECT_EQ(m[0], 0);
  const std::vector<unsigned long> none = Middle(x, *main);
  // A further Run Scan stores the first patch again.
  run("module run_scan 1");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 1; }, 60)) << session.Log();
  // Off: the patches go, the live scan comes back.
  run("module multi_patches 0");
  ASSERT_TRUE(Eventually([&] { return model()[2] == 0; }, 20)) << session.Log();
  Sleep(4.0);
  m = model();
  EXPECT_GT(m[0], 10000);
  EXPECT_EQ(m[3], 1);
  shoot("live scan again");
  for (const auto& shot : shots) {
    const int drawn = Differing(shot.second, none);
    std::printf("%s: %d pixels differ from the view without patches\n", shot.first.c_str(), drawn);
    EXPECT_GT(drawn, 5000) << shot.first;
  }
  EXPECT_EQ(session.Log().find("Memory Allocation Error"), std::string::npos) << session.Log();
  run("StopCamera");
  ASSERT_TRUE(logged("run StopCamera", 30));
}

}  // namespace
