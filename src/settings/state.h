#pragma once
// The viewer's persistent state: the display settings that the renderer and
// the mouse handling read at every use, the ten recent files, and the two
// folders the program reads from. All of it is changed on the GUI thread only.
#include <array>
#include <cstdint>
#include <string>

#include "model/model_hooks.h"

struct SettingsRecord {
  float VertexNormalLength = 48.0f;  // normal lines are |Extent| / this long
  float FaceNormalLength = 48.0f;
  float DotSize = 5.5f;              // point size of the Dots overlay
  float PointSize = 1.5f;            // point size of Points rendering
  float AxisSize = 1.0f;             // origin axes length factor; 0 hides them
  float GridSize = 30.01f;           // grid cells across the ground grid
  float GridLength = 10.0f;          // grid half-width / largest |bound|
  float AnimationSpeed = 0.2f;       // degrees per idle pass
  float ZoomSpeed = 0.006f;          // mouse-drag factors
  float SpinSpeed = 0.2f;
  float PanSpeed = 0.001f;
  float ImageToMeshResolution = 20.0f;  // pixels per grid cell of an image mesh
  float BackgroundTop[3] = {0.0f, 0.0f, 0.0f};       // gradient top, clear colour
  float BackgroundBottom[3] = {0.45f, 0.5f, 0.9f};   // gradient bottom, widgets
  // Index into StartupWindowSizes; kNoStartupWindowSize: default placement.
  int32_t StartupWindowSize = 100;
  // 0 "none", 1 "gtk+", 2 "plastic", 3 "gleam".
  int32_t StartupTheme = 3;
};

inline constexpr int32_t kNoStartupWindowSize = 100;
inline constexpr int kRecentFileCount = 10;

extern SettingsRecord Settings;

// The twelve numeric viewer settings (not the colours, the start-up size or
// the theme) back to their defaults: the Options dialog's Reset.
void ResetNumericSettings();

// The bottom toggles' states when the window is built: 3DAxis, HLines and
// Info ticked.
inline constexpr std::array<int, kToggleCount> kInitialToggleStates = {
    0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0};

// The states of the fifteen bottom toggles as the settings last set or
// stored them. Only used while no toolbar answers SettingsHooks::toggle_state
// (headless runs); starts at the toggles' initial states.
extern std::array<int, kToggleCount> SettingsToggleStates;

// Index 0 is the newest; entry k is the label of File > Recent Files item k+1.
extern std::array<std::string, kRecentFileCount> RecentFiles;

// The folder of the program, and the user's data folder (Documents folder +
// "SORVANE SCANNER/") that holds "settings.ini" and the sample, shader and
// capture folders. Both end with '/'; both are set when the program loads
// (SetUpFolders sets them again).
extern std::string ApplicationFolder;
extern std::string UserDataFolder;
