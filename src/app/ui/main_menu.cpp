/*
 * Turns the menu table into the FLTK item array the bar shows, greys items whose registered
 * commands are missing, and runs an item's command inside a shell-command scope. Each item's user
 * data points back at its table row, and MenuEntryOf checks that pointer against the table's
 * bounds before it is used. InstallMainMenu has to come first, because the refresh works on the
 * installed array and the path look-ups use the global MenuBar. A depth counter marks the shell
 * busy while a command runs, and the end of each scope asks for a redraw.
 */
#include "app/ui/main_menu.h"

#include <FL/Enumerations.H>
#include <FL/Fl_Menu_Bar.H>

#include <cctype>
#include <cstdio>

#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "model/progress.h"
#include "app/ui/menu_dispatch.h"
#include "app/ui/shell_state.h"
#include "platform/dialogs.h"

namespace {

// The bar keeps a pointer into this vector's storage, so the vector is a function-local static
// that lives for the whole process.
std::vector<Fl_Menu_Item>& InstalledItems() {
  static std::vector<Fl_Menu_Item> items;
  return items;
}

// Counts the ShellCommandScope objects now alive; nested commands raise it above one.
int command_depth = 0;

// Empty names are skipped, so "A,,B" checks only A and B. With "A," the loop reaches start ==
// size, takes an empty name and breaks.
bool Available(const MainMenuEntry& entry) {
  if (!entry.command) return true;
  // A comma-separated list: every command must exist.
  std::string names = entry.command;
  std::size_t start = 0;
  while (start <= names.size()) {
    std::size_t comma = names.find(',', start);
    std::string name = names.substr(start, comma == std::string::npos ? std::string::npos
                                                                       : comma - start);
    if (!name.empty() && !CommandExists(name)) return false;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}

}  // namespace

// Only one modifier prefix is stripped, and what is left must be a single character. "Alt+Shift+z"
// leaves "Shift+z", so it gives 0.
int ParseMenuShortcut(const std::string& text) {
  if (text.empty()) return 0;
  int modifiers = 0;
  std::string key = text;
  if (key.rfind("Alt+", 0) == 0) {
    modifiers = FL_ALT;
    key = key.substr(4);
  } else if (key.rfind("Shift+", 0) == 0) {
    modifiers = FL_SHIFT;
    key = key.substr(6);
  }
  if (key.size() != 1) return 0;
  return modifiers | static_cast<unsigned char>(key[0]);
}

// The key is the low byte, so FL_ALT|'n' becomes "Alt+n".
std::string MenuShortcutText(int shortcut) {
  if (!shortcut) return "";
  std::string text;
  if (shortcut & FL_ALT) text += "Alt+";
  if (shortcut & FL_SHIFT) text += "Shift+";
  text += static_cast<char>(shortcut & 0xff);
  return text;
}

std::vector<Fl_Menu_Item> BuildMainMenuItems() {
  std::size_t count = 0;
  const MainMenuEntry* table = MainMenuTable(&count);
  std::vector<Fl_Menu_Item> items;
  items.reserve(count + 64);
  Fl_Menu_Item terminator{};
  int open_levels = 0;  // submenus not yet closed
  int depth = 0;        // depth of the items now being added
  for (std::size_t i = 0; i < count; ++i) {
    const MainMenuEntry& e = table[i];
    // A row shallower than the current depth closes submenus. For rows File(0, submenu), Open(1),
    // View(0), one terminator ends File before View.
    while (depth > e.depth) {
      items.push_back(terminator);
      --open_levels;
      --depth;
    }
    Fl_Menu_Item item{};
    item.text = e.label;
    item.shortcut_ = ParseMenuShortcut(e.shortcut);
    item.user_data_ = const_cast<MainMenuEntry*>(&e);
    int flags = 0;
    if (e.kind & kSubmenu) flags |= FL_SUBMENU;
    if (e.kind & kCheck) flags |= FL_MENU_TOGGLE;
    if (e.kind & kRadio) flags |= FL_MENU_RADIO;
    if (e.kind & kTicked) flags |= FL_MENU_VALUE;
    if (e.kind & kDivider) flags |= FL_MENU_DIVIDER;
    item.flags = flags;
    // Submenus and label-dispatched rows get no callback, so the bar's MenuBarCallback receives
    // them.
    if (!(e.kind & kSubmenu) && !e.by_label && e.command) item.callback_ = MenuCommandCallback;
    items.push_back(item);
    if (e.kind & kSubmenu) {
      ++open_levels;
      depth = e.depth + 1;
    }
  }
  // One terminator for each submenu still open, then one that ends the whole array.
  for (; open_levels > 0; --open_levels) items.push_back(terminator);
  items.push_back(terminator);
  return items;
}

void InstallMainMenu(Fl_Menu_Bar* bar) {
  InstalledItems() = BuildMainMenuItems();
  bar->menu(InstalledItems().data());
  bar->callback(MenuBarCallback);
  RefreshMainMenuAvailability();
}

void RefreshMainMenuAvailability() {
  for (Fl_Menu_Item& item : InstalledItems()) {
    const MainMenuEntry* entry = MenuEntryOf(&item);
    // Terminators give a null entry; submenu headers are never greyed here.
    if (!entry || (entry->kind & kSubmenu)) continue;
    if (Available(*entry))
      item.activate();
    else
      item.deactivate();
  }
  if (MenuBar) MenuBar->redraw();
}

const MainMenuEntry* MenuEntryOf(const Fl_Menu_Item* item) {
  if (!item || !item->text) return nullptr;
  std::size_t count = 0;
  const MainMenuEntry* table = MainMenuTable(&count);
  auto* entry = static_cast<const MainMenuEntry*>(item->user_data_);
  // Rejects user data that does not point at a row of this table, such as that of items from other
  // menus.
  if (entry < table || entry >= table + count) return nullptr;
  return entry;
}

Fl_Menu_Item* FindMainMenuItem(const std::string& path) {
  if (!MenuBar) return nullptr;
  return const_cast<Fl_Menu_Item*>(MenuBar->find_item(path.c_str()));
}

bool SetMainMenuCheck(const std::string& path, bool checked) {
  Fl_Menu_Item* item = FindMainMenuItem(path);
  if (!item) return false;
  if (checked)
    item->set();
  else
    item->clear();
  if (MenuBar) MenuBar->redraw();
  return true;
}

void MenuCommandCallback(Fl_Widget*, void* data) {
  const MainMenuEntry* entry = static_cast<const MainMenuEntry*>(data);
  if (!entry || !entry->command) return;
  RunShellCommand([entry] {
    // A non-negative argument selects the value form of the command.
    if (entry->argument >= 0)
      RunValueCommand(entry->command, entry->argument);
    else
      RunCommand(entry->command);
  });
}

bool ShellCommandRunning() { return command_depth > 0; }

ShellCommandScope::ShellCommandScope() { ++command_depth; }
// Whatever the command changed, the view shows it (also when it ended in an
// exception, or was dispatched by its label without a registered command).
ShellCommandScope::~ShellCommandScope() {
  --command_depth;
  HookRedraw();
}

// The message goes to stderr, and the user sees a fixed text whatever what says; any progress
// display is then ended.
void ReportCommandException(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  platform::ShowError("Error",
                      "Something went wrong (might be your computer RAM memory is not enough to "
                      "process this operation).");
  ProgressEnd();
}
