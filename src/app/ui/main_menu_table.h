#pragma once
// The main menu as data: one row per item in declaration order, each naming
// the command it runs. The menu bar is built from it (main_menu.h).
#include <cstddef>

enum MainMenuKind : unsigned {
  kSubmenu = 1u << 0,
  kCheck = 1u << 1,    // toggle item
  kRadio = 1u << 2,    // consecutive radio items form one group
  kTicked = 1u << 3,   // checked at start
  kDivider = 1u << 4,  // a line below the item
};

struct MainMenuEntry {
  // 0: a menu of the bar (File, View, ...); 1: its items; 2, 3: nested items.
  int depth;
  const char* label;
  // As written: "Alt+n", "Shift+z", "p", "0"; empty for none.
  const char* shortcut;
  unsigned kind;
  // Items with a command of their own: the registered command that runs
  // (a value command when argument >= 0). Items dispatched by label: the
  // commands, comma-separated, that the label's action needs from other
  // subsystems (null when the shell does it all). The item is greyed out
  // while any of them is missing.
  const char* command;
  int argument;
  bool by_label;
};

// The table and its length.
const MainMenuEntry* MainMenuTable(std::size_t* count);
