// The main window in this process under Xvfb: menu picks with their effects
// on the real window, the keep-above request, and a progress bar that repaints
// without handling any event.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Progress.H>

#include <optional>
#include <string>
#include <vector>

#include "model/command_registry.h"
#include "model/progress.h"
#include "app/ui/main_menu.h"
#include "app/ui/main_window.h"
#include "app/ui/progress_bar.h"
#include "app/ui/shell_state.h"
#include "app/ui/startup.h"
#include "support/scripted_dialogs.h"

// Last: the X11 headers define names such as None and Bool.
#include <FL/x.H>
#include <GL/gl.h>

#include "x_driver.h"

namespace {

int frames = 0;
void CountingDisplay() {
  ++frames;
  glViewport(0, 0, GlViewWidth, GlViewHeight);
  glClearColor(0.5f, 0.5f, 0.5f, 1);
  glClear(GL_COLOR_BUFFER_BIT);
}

void Pump(double seconds) {
  for (double t = 0; t < seconds; t += 0.02) Fl::wait(0.02);
}

// One main window for the whole program, as in the real one.
void EnsureMainWindow() {
  if (MainWindow) return;
  static testing_support::ScopedScriptedDialogs dialogs;
  Fl::lock();  // as the program does: wake-ups work
  InstallProgressBarSink();
  InstallFltkModelHooks();
  View().display = CountingDisplay;
  static char name[] = "shell_window_test";
  static char* argv[] = {name, nullptr};
  CreateMainWindow(std::nullopt, 1, argv);
  Pump(1.0);
}

TEST(MainWindowLive, ProgressUpdateRepaintsTheBarWithoutHandlingEvents) {
  EnsureMainWindow();
  ASSERT_EQ(MainWindow->w(), 1024);
  gui_test::XServer x;
  int wx, wy;
  Window child;
  XTranslateCoordinates(x.display(), fl_xid(MainWindow), DefaultRootWindow(x.display()), 0, 0, &wx,
                        &wy, &child);
  const int bar_x = wx + ProgressBar->x(), bar_y = wy + ProgressBar->y() + ProgressBar->h() / 2;

  ProgressBegin();
  Pump(0.3);
  gui_test::Rgb empty = x.Pixel(bar_x + 8, bar_y);  // clear of the centred label
  EXPECT_LT(empty.r + empty.g + empty.b, 60) << "a black, empty bar";

  // Work queued for the event loop: a wake-up, an idle pass and a frame.
  static int woken = 0, idles = 0;
  Fl::awake([](void*) { ++woken; }, nullptr);
  Fl::add_idle([](void*) { ++idles; });
  GlutView->redraw();
  const int frames_before = frames;
  for (int i = 0; i <= 5000; ++i) ProgressUpdate(i, 20000);  // shows 25%
  EXPECT_STREQ(ProgressBar->label(), "25%");
  gui_test::Rgb filled = x.Pixel(bar_x + 8, bar_y);
  gui_test::Rgb unfilled = x.Pixel(bar_x + 88, bar_y);
  EXPECT_GT(filled.b, 150) << "the first quarter is drawn at once";
  EXPECT_LT(unfilled.r + unfilled.g + unfilled.b, 60);
  EXPECT_EQ(woken, 0);
  EXPECT_EQ(idles, 0);
  EXPECT_EQ(frames, frames_before);

  Pump(0.3);
  EXPECT_EQ(woken, 1);
  EXPECT_GT(idles, 0);
  EXPECT_GT(frames, frames_before);
  Fl::remove_idle([](void*) {});
  ProgressEnd();
}

TEST(MainWindowLive, WindowSizeItemsResizeTheWindowAndItsView) {
  EnsureMainWindow();
  gui_test::XServer x;
  struct Case {
    const char* item;
    int x, y, w, h, index;
  } cases[] = {
      {"View/Set Current Window Size/800 x 600", 240, 212, 800, 600, 8},
      // 1920 x 1080 clamped to the 1280 x 1024 screen.
      {"View/Set Current Window Size/Maximum", 12, 30, 1256, 984, 19},
      {"View/Set Current Window Size/1024 x 768 - Default             ", 128, 128, 1024, 768, 10},
  };
  for (const Case& c : cases) {
    Fl_Menu_Item* item = FindMainMenuItem(c.item);
    ASSERT_NE(item, nullptr) << c.item;
    MenuBar->picked(item);
    Pump(0.5);
    XWindowAttributes a = x.Geometry(fl_xid(MainWindow));
    EXPECT_EQ(a.x, c.x) << c.item;
    EXPECT_EQ(a.y, c.y) << c.item;
    EXPECT_EQ(a.width, c.w) << c.item;
    EXPECT_EQ(a.height, c.h) << c.item;
    EXPECT_EQ(Settings.StartupWindowSize, c.index);
    EXPECT_EQ(MainWindowWidth, c.w);
    EXPECT_EQ(GlViewHeight, c.h - 45);
    // The view sits below the 25-pixel menu bar and fills the width.
    EXPECT_EQ(GlutView->x(), 0);
    EXPECT_EQ(GlutView->y(), 25);
    EXPECT_EQ(GlutView->w(), c.w);
    EXPECT_EQ(GlutView->h(), c.h - 45);
    EXPECT_EQ(MenuBar->h(), 25);
    // The view's frame fills it: its lowest row is drawn, not left black.
    Pump(0.3);
    frames = 0;
    GlutView->redraw();
    Pump(0.3);
    EXPECT_GT(frames, 0);
    gui_test::Rgb low = x.Pixel(a.x + c.w / 2, a.y + c.h - 22);
    EXPECT_GT(low.r + low.g + low.b, 100) << c.item;
  }
}

TEST(MainWindowLive, AlwaysOnTopAsksTheWindowManagerForTheMainWindow) {
  EnsureMainWindow();
  // Listen on the root window as a window manager would.
  gui_test::XServer wm;
  XSelectInput(wm.display(), DefaultRootWindow(wm.display()), SubstructureNotifyMask);
  XSync(wm.display(), False);
  const Atom state = XInternAtom(wm.display(), "_NET_WM_STATE", False);
  const Atom above = XInternAtom(wm.display(), "_NET_WM_STATE_ABOVE", False);
  Fl_Menu_Item* item = FindMainMenuItem("View/Make Window Always On Top");
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(item->active());
  for (long expected : {1L, 0L}) {
    MenuBar->picked(item);
    XFlush(fl_display);
    // Wait for the request as a window manager would receive it.
    bool seen = false;
    for (int tries = 0; tries < 100 && !seen; ++tries) {
      Pump(0.02);
      XSync(wm.display(), False);
      while (!seen && XPending(wm.display())) {
        XEvent e;
        XNextEvent(wm.display(), &e);
        if (e.type != ClientMessage || e.xclient.message_type != state) continue;
        EXPECT_EQ(e.xclient.window, fl_xid(MainWindow));
        EXPECT_EQ(e.xclient.data.l[0], expected);
        EXPECT_EQ(static_cast<Atom>(e.xclient.data.l[1]), above);
        seen = true;
      }
    }
    EXPECT_TRUE(seen) << "no request for state " << expected;
  }
}

TEST(MainWindowLive, RenderItemsTickTheVisibleToggles) {
  EnsureMainWindow();
  int runs = 0;
  RegisterCommand("VertexNormalToggleCallback", [&] { ++runs; });
  RefreshMainMenuAvailability();
  MenuBar->picked(FindMainMenuItem("Rendering/Render/Points"));
  MenuBar->picked(FindMainMenuItem("Rendering/Render/Vertex Normal"));
  MenuBar->picked(FindMainMenuItem("Rendering/Render/Cube"));  // ticked at start: unticks
  Pump(0.2);
  EXPECT_TRUE(ToolbarButtons[2]->value());
  EXPECT_TRUE(ToolbarButtons[0]->value());
  EXPECT_FALSE(ToolbarButtons[9]->value());
  EXPECT_EQ(runs, 1);
  RegisterCommand("VertexNormalToggleCallback", nullptr);
}

TEST(MainWindowLive, TheDropTargetTakesDroppedFiles) {
  EnsureMainWindow();
  std::vector<std::string> opened;
  RegisterPathCommand("ImportFile", [&](const std::string& path, int centre) {
    opened.push_back(path + " " + std::to_string(centre));
    return 1;
  });
  ASSERT_NE(DropTarget, nullptr);
  EXPECT_EQ(DropTarget->x(), 0);
  EXPECT_EQ(DropTarget->y(), 0);
  EXPECT_EQ(DropTarget->w(), MainWindow->w());
  EXPECT_EQ(DropTarget->h(), MainWindow->h());
  EXPECT_EQ(DropTarget->handle(FL_DND_ENTER), 1);
  EXPECT_EQ(DropTarget->handle(FL_DND_DRAG), 1);
  EXPECT_EQ(DropTarget->handle(FL_DND_RELEASE), 1);
  static char text[] = "file:///data/my%20scan.ply\r\n";
  Fl::e_text = text;
  Fl::e_length = static_cast<int>(sizeof text - 1);
  EXPECT_EQ(DropTarget->handle(FL_PASTE), 1);
  EXPECT_EQ(opened, std::vector<std::string>{"/data/my scan.ply 1"});
  RegisterPathCommand("ImportFile", nullptr);
}

}  // namespace
