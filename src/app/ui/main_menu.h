#pragma once
// The main menu bar built from the menu table: FLTK items, grey state from the
// command registry, look-up by path, and the running of an item's command.
#include <exception>
#include <string>
#include <vector>

#include <FL/Fl_Menu_Item.H>

#include "app/ui/main_menu_table.h"

class Fl_Menu_Bar;

// "Alt+n" -> FL_ALT + 'n', "Shift+z" -> FL_SHIFT + 'z', "p" -> 'p', "" -> 0.
int ParseMenuShortcut(const std::string& text);
// The inverse, for checks and tooltips.
std::string MenuShortcutText(int shortcut);

// The FLTK item array of the table (submenus closed by terminators). Each
// item's user data points at its table row; items with a command of their own
// get MenuCommandCallback, items dispatched by label no callback (the bar's
// MenuBarCallback gets them).
std::vector<Fl_Menu_Item> BuildMainMenuItems();

// Gives the bar the main menu (one main menu per process) and its default
// callback, and greys out what cannot run yet.
void InstallMainMenu(Fl_Menu_Bar* bar);
// Greys out (FL_MENU_INACTIVE) every item whose command is not registered and
// activates the others. Call again after registering commands.
void RefreshMainMenuAvailability();

// The row of an item of the main menu (null for terminators and foreign items).
const MainMenuEntry* MenuEntryOf(const Fl_Menu_Item* item);
// An item of the installed main menu by its path ("Rendering/Render/Colors").
Fl_Menu_Item* FindMainMenuItem(const std::string& path);
// Ticks or unticks an item by path; false when there is no such item.
bool SetMainMenuCheck(const std::string& path, bool checked);

// The callback of items with a command of their own.
void MenuCommandCallback(Fl_Widget* widget, void* entry);

// True while a menu command runs (including the dialogs it shows, whose event
// loops may run other handlers). Opening files from outside waits meanwhile.
bool ShellCommandRunning();

// Runs fn as a command of the shell: marks the shell busy and catches library
// exceptions, which are reported and end the command; at its end the view is
// asked for a frame.
template <typename Fn>
void RunShellCommand(Fn&& fn);

// Implementation detail of RunShellCommand.
struct ShellCommandScope {
  ShellCommandScope();
  ~ShellCommandScope();
};
void ReportCommandException(const char* what);

template <typename Fn>
void RunShellCommand(Fn&& fn) {
  ShellCommandScope scope;
  try {
    fn();
  } catch (const std::exception& e) {
    ReportCommandException(e.what());
  } catch (...) {
    ReportCommandException("unknown exception");
  }
}
