#pragma once
// "settings.ini" in the user-data folder: the ten recent files, one per line,
// newest first, then one "key : value" line per setting, every line ended by
// CR LF. Read once at start-up; written at exit and by Tools > Save Settings.
#include <string>

inline constexpr const char* kSettingsFileName = "settings.ini";

// Sets ApplicationFolder and UserDataFolder from the platform layer again
// (they are already set when the program loads).
void SetUpFolders();

// UserDataFolder + "settings.ini".
std::string SettingsFilePath();

// Applies every line of the file that starts with a known key, wherever it
// stands; a later line of the same key wins. Keys are matched from the first
// character; each blank of a key matches any run of white space, none
// included ("dot size:5.5" is accepted, " dot size : 5.5" is not). A known key
// with a value that does not parse, is not finite or lies outside the key's
// range gets the key's default. Other lines are ignored. False when the file
// cannot be opened (nothing changes then).
bool ReadSettings(const std::string& path);

// The text WriteSettings writes for the current state.
std::string SettingsFileText();

// Writes the settings file at the path: a temporary file in the same folder,
// then renamed over the old one, so a crash or a full disk never leaves a
// half-written file. False when it could not be written (the old file stays).
bool WriteSettingsFile(const std::string& path);

// Tools > Save Settings and File > Exit: writes UserDataFolder +
// "settings.ini". Gives up silently when it cannot (no user-data folder, the
// folder does not exist, the disk is full).
void WriteSettings();
