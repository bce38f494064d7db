/*
 * Registers WriteSettings and one numbered OpenRecentFile command per recent-file slot, each
 * capturing its slot number, and hands WriteSettings to the exit path.
 */
#include "app/settings/settings_commands.h"

#include <string>

#include "app/model/command_registry.h"
#include "app/model/model_lifecycle.h"
#include "app/settings/recent_files.h"
#include "app/settings/settings_file.h"
#include "app/settings/state.h"

void RegisterSettingsCommands() {
  RegisterCommand("WriteSettings", [] { WriteSettings(); });
  for (int item = 1; item <= kRecentFileCount; ++item)
    RegisterCommand("OpenRecentFile" + std::to_string(item), [item] { OpenRecentFile(item); });
  SetExitSettingsWriter(WriteSettings);
}
