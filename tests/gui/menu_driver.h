#pragma once
// Picks items of the real program's main menu with the pointer: a click on
// the menu bar's title, the pointer over each submenu's title and a click on
// the item, in the rows the menu table gives them. The titles' screen positions come from
// the program (its own measure of the bar); the open menus are found on the
// X server as the unnamed override-redirect windows that were not there
// before.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstddef>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/ui/main_menu_table.h"
#include "x_driver.h"

namespace gui_test {

struct ScreenBox {
  Window id = 0;
  int x = 0, y = 0, w = 0, h = 0;
};

// Mapped override-redirect windows (the toolkit's menus and tooltips).
inline std::vector<ScreenBox> PopupWindows(Display* d) {
  std::vector<ScreenBox> out;
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count);
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, children[i], &a) && a.map_state == IsViewable &&
        a.override_redirect)
      out.push_back({children[i], a.x, a.y, a.width, a.height});
  }
  if (children) XFree(children);
  return out;
}

// The place of a menu-bar title in the bar (0 = File), or -1.
inline int TopMenuIndex(const std::string& label) {
  std::size_t n = 0;
  const MainMenuEntry* menu = MainMenuTable(&n);
  int index = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (menu[i].depth != 0) continue;
    if (label == menu[i].label) return index;
    ++index;
  }
  return -1;
}

// The rows of a menu path ("Rendering/Render/Lighting") in the menu table:
// for each level, the item's row and the number of rows of its menu.
inline std::vector<std::pair<int, int>> MenuRows(const std::string& path) {
  // "\\/" is a slash within a label ("Overlap Points Removal\\/Merger").
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 1 < path.size() && path[i + 1] == '/') {
      parts.back() += '/';
      ++i;
    } else if (path[i] == '/') {
      parts.emplace_back();
    } else {
      parts.back() += path[i];
    }
  }
  std::size_t n = 0;
  const MainMenuEntry* menu = MainMenuTable(&n);
  std::vector<std::pair<int, int>> rows;
  std::size_t first = 0, end = n;  // the rows of the current menu: [first, end)
  for (size_t level = 0; level < parts.size(); ++level) {
    const int depth = int(level);
    int index = -1, count = 0;
    std::size_t found = n;
    for (std::size_t i = first; i < end; ++i) {
      if (menu[i].depth != depth) continue;
      if (parts[level] == menu[i].label) {
        index = count;
        found = i;
      }
      ++count;
    }
    if (index < 0) return {};
    if (level > 0) rows.push_back({index, count});
    // The item's own menu: the rows after it that are deeper.
    first = found + 1;
    end = first;
    while (end < n && menu[end].depth > depth) ++end;
  }
  return rows;
}

// Clicks the title at screen (title_x, bar_y), then each row of the path in
// the menus that open, each once it has settled. False when a menu does not
// open or the one that opened is not the path's (its rows are not the
// table's): the caller starts again from the top.
inline bool PickMenu(XServer& x, int title_x, int bar_y, const std::string& path) {
  const std::vector<std::pair<int, int>> rows = MenuRows(path);
  if (rows.empty()) return false;
  std::set<Window> seen;
  for (const ScreenBox& b : PopupWindows(x.display())) seen.insert(b.id);
  auto xdo = [](const std::string& what, int px, int py) {
    return Run("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py) + what) == 0;
  };
  // The menu that opened since the last look: the tallest of the new windows
  // (the other is the highlighted title), or none within the time.
  auto new_menu = [&](double seconds) {
    ScreenBox menu;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
    while (menu.id == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      for (const ScreenBox& b : PopupWindows(x.display()))
        if (!seen.count(b.id) && b.h > menu.h) menu = b;
    }
    return menu;
  };
  if (!xdo(" click 1", title_x + 10, bar_y)) return false;
  ScreenBox menu = new_menu(15);
  int row_height = 0;
  for (std::size_t level = 0; level < rows.size(); ++level) {
    const auto [row, count] = rows[level];
    if (menu.id == 0) {
      std::fprintf(stderr, "PickMenu %s: no menu opened for row %d of %d\n", path.c_str(), row,
                   count);
      return false;
    }
    // Sizes may still settle just after the menu is mapped.
    x.SettledMenuLook();
    for (const ScreenBox& b : PopupWindows(x.display())) {
      if (b.id == menu.id) menu = b;
      seen.insert(b.id);
    }
    // Rows are of one height within a 3-pixel frame: a menu more than half
    // a row off the height of the path's is another menu.
    if (level > 0 && std::abs(menu.h - (count * row_height + 3)) > row_height / 2) {
      std::fprintf(stderr, "PickMenu %s: a menu of %d pixels opened for %d rows\n", path.c_str(),
                   menu.h, count);
      return false;
    }
    row_height = (menu.h - 3) / count;
    const int px = menu.x + 20, py = menu.y + int((row + 0.5) * menu.h / count);
    if (level + 1 == rows.size()) {
      if (!xdo(" click 1", px, py)) return false;
      break;
    }
    // A submenu opens under the pointer. A click on its title as well may
    // close it again when a busy program reads the move and the click
    // together, so the click comes only when the pointer alone did not do.
    if (!xdo("", px, py)) return false;
    menu = new_menu(3);
    if (menu.id == 0) {
      if (!xdo(" click 1", px, py)) return false;
      menu = new_menu(15);
    }
  }
  // The click picked the item when the menus close (a greyed item leaves
  // them open: the caller's check tells).
  Eventually([&] { return PopupWindows(x.display()).empty(); }, 5);
  return true;
}

}  // namespace gui_test
