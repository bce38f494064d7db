#pragma once
// A GUI test's fixture around the real program's main window, with the
// pointer and keyboard steps the tool-dialog tests share: xdotool commands,
// clicks, the window's place, and the main menu walked with the keyboard
// into a submenu; the program's folders and its quitting.
#include <X11/Xlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "x_driver.h"

namespace gui_test {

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
  // The pointer over the main window's view, where no tooltip can cover a
  // dialog or the view's centre.
  void AwayFromDialogs() {
    const XWindowAttributes g = Main();
    MoveTo(g.x + g.width - 60, g.y + 120);
  }
  // Menus are modal: keys and clicks sent before one is up, or while one is
  // still open, go astray on a busy machine. These wait for them.
  bool MenuOpen() { return !x_.OpenMenus().empty(); }
  // A submenu open to the right of its parent: the rightmost open menu.
  std::optional<Window> OpenSubmenu() {
    std::optional<Window> rightmost;
    int left = 1 << 30, right = -1;
    for (Window w : x_.OpenMenus()) {
      const XWindowAttributes a = x_.Geometry(w);
      left = std::min(left, a.x);
      if (a.x > right) right = a.x, rightmost = w;
    }
    if (right > left) return rightmost;
    return std::nullopt;
  }
  void CloseMenus() {
    for (int i = 0; i < 3 && !Eventually([&] { return !MenuOpen(); }, 2); ++i)
      Xdo("key Escape");
  }
  // Opens the main menu's top menu `top` (0 = File), walks down to its item
  // `item` (counted from 0) and into that item's submenu.
  // Tried again from the start when a busy machine lost a click or a key.
  bool OpenSubmenuOf(int top, int item) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      CloseMenus();
      const XWindowAttributes g = Main();
      ClickAt(g.x + 18, g.y + 12);
      if (!Eventually([&] { return MenuOpen(); }, 5)) continue;
      Sleep(0.3);
      std::string keys;
      for (int i = 0; i < top; ++i) keys += " Right";
      for (int i = 0; i <= item; ++i) keys += " Down";
      Xdo("key --delay 150" + keys + " Right");
      if (Eventually([&] { return OpenSubmenu().has_value(); }, 8)) return true;
    }
    return false;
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
      Xdo("key --delay 150 Down Return");  // "Revert"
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
};

}  // namespace gui_test
