#pragma once
// Registers the settings' menu commands under the names the menu table uses:
// "WriteSettings" (Tools > Save Settings) and "OpenRecentFile1" ...
// "OpenRecentFile10" (File > Recent Files items 1 to 10, also the value
// command "OpenRecentFile"), the path commands "ReadSettings",
// "InitRecentFiles" and "PushRecentFile" and the value command
// "ApplyStartupWindowSize" that the main window's builder calls, and makes
// File > Exit write the settings file before the shut-down.
void RegisterSettingsCommands();
