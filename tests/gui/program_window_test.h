#pragma once
// A GUI test's fixture around the real program's main window, with the
// pointer and keyboard steps the tool-dialog tests share: xdotool commands,
// clicks, the window's place, and the main menu walked with the keyboard
// into a submenu; the program's folders and its quitting.
#include <X11/Xlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu_driver.h"
#include "x_driver.h"

namespace gui_test {

// A screen patch's pixels as 0xRRGGBB, row by row.
struct Pixels {
  std::vector<uint32_t> p;
  bool operator==(const Pixels& o) const { return p == o.p; }
  bool operator!=(const Pixels& o) const { return p != o.p; }
};

class ProgramWindowTest : public ::testing::Test {
 protected:
  void Xdo(const std::string& arguments) {
    ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.15);
  }
  void MoveTo(int x, int y) { Xdo("mousemove " + std::to_string(x) + " " + std::to_string(y)); }
  void ClickAt(int x, int y) {
    MoveTo(x, y);
    Xdo("click 1");
  }
  XWindowAttributes Main() { return x_.Geometry(window_); }
  // Pixels of the main window between columns x0 and x1 (the whole width when
  // x1 is negative), the menu bar and the status rows left out, that show the
  // colour (r, g, b in any one scale) at any brightness; dark pixels do not
  // count.
  int PixelsLike(float r, float g, float b, int x0 = 0, int x1 = -1) {
    const XWindowAttributes w = Main();
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), w.x, w.y,
                              unsigned(w.width), unsigned(w.height), AllPlanes, ZPixmap);
    if (!image) return 0;
    if (x1 < 0) x1 = w.width;
    int n = 0;
    const float top = std::max({r, g, b});
    for (int y = 40; y < w.height - 40; ++y)
      for (int x = x0; x < x1; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const float pr = float((p >> 16) & 255), pg = float((p >> 8) & 255), pb = float(p & 255);
        const float ptop = std::max({pr, pg, pb});
        if (ptop < 40) continue;
        const float s = ptop / top;
        n += std::fabs(pr - r * s) < 14 && std::fabs(pg - g * s) < 14 && std::fabs(pb - b * s) < 14;
      }
    XDestroyImage(image);
    return n;
  }
  // The pointer over the main window's view, where no tooltip can cover a
  // dialog or the view's centre.
  void AwayFromDialogs() {
    const XWindowAttributes g = Main();
    MoveTo(g.x + g.width - 60, g.y + 120);
  }
  // Menus are modal: keys and clicks sent before one is up, or while one is
  // still open, go astray on a busy machine. These wait for them.
  bool MenuOpen() { return !x_.OpenMenus().empty(); }
  std::optional<Window> OpenSubmenu() { return x_.OpenSubmenu(); }
  void CloseMenus() { x_.CloseMenus(); }
  // Opens the main menu's top menu `top` (0 = File), walks down to its item
  // `item` (counted from 0) and into that item's submenu.
  // Tried again from the start when a busy machine lost a click or a key.
  bool OpenSubmenuOf(int top, int item) {
    std::string keys;
    for (int i = 0; i < top; ++i) keys += "Right ";
    for (int i = 0; i <= item; ++i) keys += "Down ";
    return x_.OpenMenuBarSubmenu(window_, keys + "Right");
  }
  // The screen x of the menu bar's title `top` (0 = File): its highlighted
  // title window while its menu is open, each Right shown before the next.
  // Found once per title: the bar's titles keep their places in the window.
  std::optional<int> TitleX(int top) {
    const auto known = title_x_.find(top);
    if (known != title_x_.end()) return Main().x + known->second;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!x_.OpenMenuBar(window_)) continue;
      bool arrived = true;
      for (int i = 0; i < top && arrived; ++i) arrived = x_.MenuKey("Right");
      if (!arrived) continue;
      std::optional<int> x;
      int smallest = 1 << 30;
      for (const ScreenBox& b : PopupWindows(x_.display()))
        if (b.h < smallest) smallest = b.h, x = b.x;
      CloseMenus();
      if (x) {
        title_x_[top] = *x - Main().x;
        return x;
      }
    }
    return std::nullopt;
  }
  // Picks the main menu's item at `path` ("Rendering/Smoothing/...") with
  // the pointer, in the rows the menu table gives (greyed items included),
  // tried again when a busy machine lost a click, until `arrived` holds.
  template <class Arrived>
  bool PickPath(const std::string& path, Arrived arrived) {
    const int top = TopMenuIndex(path.substr(0, path.find('/')));
    if (top < 0) return false;
    const std::optional<int> title_x = TitleX(top);
    if (!title_x) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (PickMenu(x_, *title_x, Main().y + 12, path) && Eventually(arrived, 8)) return true;
      CloseMenus();
    }
    return false;
  }
  // The window titled so, opened by picking `path` (already open: as is).
  std::optional<Window> OpenFromMenu(const std::string& path, const std::string& title) {
    if (!PickPath(path, [&] { return !x_.Find(title).empty(); })) return std::nullopt;
    std::optional<Window> w = x_.WaitFor(title, 8);
    if (w && !x_.WaitShown(*w)) return std::nullopt;
    return w;
  }

  Pixels Grab(int x, int y, int w, int h) {
    Pixels b;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), x, y, unsigned(w),
                              unsigned(h), AllPlanes, ZPixmap);
    if (!image) return b;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) b.p.push_back(uint32_t(XGetPixel(image, i, j) & 0xffffff));
    XDestroyImage(image);
    return b;
  }
  // A w x h patch of the 3D view (below the 25-pixel menu bar, above the
  // 20-pixel status strip), its centre (dx, dy) from the view's centre.
  Pixels ViewPatch(int w, int h, int dx = 0, int dy = 0) {
    const XWindowAttributes g = Main();
    return Grab(g.x + g.width / 2 + dx - w / 2, g.y + 25 + (g.height - 45) / 2 + dy - h / 2, w, h);
  }
  // What `view` shows once it has stopped changing (at most 10 s).
  template <class View>
  Pixels Settled(View view) {
    Pixels last = view();
    for (int i = 0; i < 40; ++i) {
      Sleep(0.25);
      Pixels now = view();
      if (now == last) return now;
      last = now;
    }
    return last;
  }

  // Tools > Backup > "Create Internal Backup for Revert", then "Revert" to
  // prove it: without a backup Revert says so in a modal "Warning" box, and
  // a key lost on a busy machine would leave every later Reset refused. The
  // program opens a menu on a click only once it has run the Revert and no
  // box is up.
  void CreateBackup() {
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_TRUE(OpenSubmenuOf(6, 1)) << "no Tools > Backup";
      Xdo("key Return");  // its first item
      CloseMenus();
      ASSERT_TRUE(OpenSubmenuOf(6, 1)) << "no Tools > Backup";
      if (!x_.MenuKey("Down")) continue;  // "Revert", once highlighted
      Xdo("key Return");
      CloseMenus();
      for (int i = 0; i < 20 && x_.Find("Warning").empty(); ++i) {
        const XWindowAttributes g = Main();
        ClickAt(g.x + 18, g.y + 12);
        if (Eventually([&] { return MenuOpen() || !x_.Find("Warning").empty(); }, 2) &&
            x_.Find("Warning").empty()) {
          CloseMenus();
          return;
        }
      }
      ASSERT_TRUE(Eventually([&] {
        const std::vector<Window> boxes = x_.Find("Warning");
        if (boxes.empty()) return true;
        const XWindowAttributes b = x_.Geometry(boxes.front());
        MoveTo(b.x + b.width / 2, b.y + b.height / 2);
        Xdo("key Return");
        return false;
      }, 10)) << "the Warning box stays";
    }
    FAIL() << "no backup could be made";
  }

  // Fresh program folders under /tmp named from the prefix (see
  // ProgramFolders), a settings.ini that hides the axis and the cube, plus
  // `more_settings`, and the files folder as the working folder.
  void MakeProgramFolders(const std::string& prefix, const std::string& more_settings = "") {
    ProgramFolders folders;
    ASSERT_TRUE(folders.Make(prefix)) << prefix;
    folder_ = folders.folder;
    env_ = folders.env;
    std::string settings(10, '\n');
    settings += "3d axis size : 0\nis cube on : 0\nis 3daxis on : 0\n" + more_settings;
    std::ofstream(folder_ + "/home/Documents/SORVANE SCANNER/settings.ini") << settings;
    ASSERT_EQ(chdir((folder_ + "/files").c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  // Starts the program, on that file of the files folder when one is named,
  // and waits for its main window (titled with the file's name).
  void StartProgram(const std::string& file = "", double seconds = 30) {
    std::vector<std::string> argv{SORVANE_BIN};
    std::string title = "Sorvane Scanner Pro (v2.3.1)";
    if (!file.empty()) {
      argv.push_back(folder_ + "/files/" + file);
      title += " - " + file;
    }
    program_ = std::make_unique<Process>(argv, env_);
    const std::optional<Window> w = x_.WaitFor(title, seconds);
    ASSERT_TRUE(w) << "the program did not start" << (file.empty() ? "" : " on " + file);
    window_ = *w;
    ASSERT_TRUE(x_.WaitMenuBarShown(window_, seconds)) << "the program's window is not drawn";
  }
  // Quits the program, if it was started, past any open dialog, and removes
  // the folders.
  void QuitAndRemoveFolders() {
    if (program_) {
      AwayFromDialogs();
      Xdo("key alt+q");
      EXPECT_EQ(program_->WaitExit(10), 0);
    }
    if (chdir("/") != 0) ADD_FAILURE();
    if (!folder_.empty()) gui_test::Run("rm -rf '" + folder_ + "'");
  }

  XServer x_;
  Window window_ = 0;
  std::string folder_;
  std::vector<std::string> env_;
  std::unique_ptr<Process> program_;
  // TitleX's finds, from the main window's left edge.
  std::map<int, int> title_x_;
};

}  // namespace gui_test
