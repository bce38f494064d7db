/*
 * Connects the settings and recent-file functions to the command registry under fixed names, and
 * hands WriteSettings to the exit path. The path commands return 1 or 0 as their result.
 */
#include "settings/settings_commands.h"

#include <string>

#include "model/command_registry.h"
#include "model/model_lifecycle.h"
#include "settings/recent_files.h"
#include "settings/settings_file.h"
#include "settings/startup_window_sizes.h"
#include "settings/state.h"

void RegisterSettingsCommands() {
  RegisterCommand("WriteSettings", [] { WriteSettings(); });
  // Each lambda copies its own slot number, so "OpenRecentFile3" always opens item 3.
  for (int item = 1; item <= kRecentFileCount; ++item)
    RegisterCommand("OpenRecentFile" + std::to_string(item), [item] { OpenRecentFile(item); });
  // The menu's recent-file items pass their slot number.
  RegisterValueCommand("OpenRecentFile", [](int item) { OpenRecentFile(item); });
  // What the main window's builder and the open paths call.
  RegisterPathCommand("ReadSettings",
                      [](const std::string& path, int) { return ReadSettings(path) ? 1 : 0; });
  RegisterPathCommand("InitRecentFiles",
                      [](const std::string& path, int) { return InitRecentFiles(path); });
  RegisterPathCommand("PushRecentFile", [](const std::string& path, int) {
    PushRecentFile(path);
    return 1;
  });
  RegisterValueCommand("ApplyStartupWindowSize", [](int index) {
    // Stored first because ApplyStartupWindowSize reads the index from Settings, not from an
    // argument.
    Settings.StartupWindowSize = index;
    ApplyStartupWindowSize();
  });
  SetExitSettingsWriter(WriteSettings);
}
