#pragma once
// What the settings, the recent files and the start-up size ask of the window
// and the view. The GUI installs these at start-up (see each field); absent
// hooks do nothing, so the settings work headless and in tests.
//
// Start-up, in the main-window builder, after the toolbar, the detail slider,
// the progress bar and the menu exist and these hooks are installed:
//   ReadSettings(SettingsFilePath());      // toggles, colours, sizes, theme
//   InitRecentFiles(SettingsFilePath());   // list and menu labels
//   ... apply Settings.StartupTheme ...
//   if (Settings.StartupWindowSize != kNoStartupWindowSize) ApplyStartupWindowSize();
// RegisterSettingsCommands() (once, with the other Register...() calls) makes
// File > Exit write the file and registers the menu commands.
#include <functional>
#include <string>

struct SettingsHooks {
  // The current state of a bottom toggle (ToolbarButtons[index]->value()).
  // Absent: the settings keep the seven stored toggles themselves.
  std::function<bool(int index)> toggle_state;
  // AnimateToggleCallback after a stored "is animate on" of 1 ticked the
  // Animate toggle: starts the scene animation.
  std::function<void()> start_animation;
  // SetWidgetsBackgroundColor: the progress bar, the detail slider and the
  // main window take the background's bottom colour.
  std::function<void(float r, float g, float b)> set_widgets_background_color;
  // Points the ten File > Recent Files item labels at RecentFileLabel(0..9).
  std::function<void()> refresh_recent_file_labels;
  // ImportFile(path, centre): replaces the model with the file; 1 on success.
  // Absent: every open fails (there is no reader yet).
  std::function<int(const std::string& path, int centre)> import_file;
  // LoadDefaultShader, after the user accepted the shader suggestion.
  std::function<void()> load_default_shader;
  // SetMainWindowSize(height, width) and MaximizeMainWindow.
  std::function<void(int height, int width)> set_main_window_size;
  std::function<void()> maximize_main_window;
};

SettingsHooks& GetSettingsHooks();
