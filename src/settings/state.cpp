#include "settings/state.h"

#include "platform/folders.h"

SettingsRecord Settings;
std::array<std::string, kRecentFileCount> RecentFiles;
// Known from program load, so that nothing can read or write the settings in
// the wrong place whatever the order of start-up.
std::string ApplicationFolder = platform::ApplicationFolder();
std::string UserDataFolder = platform::UserDataFolder();
std::array<int, kToggleCount> SettingsToggleStates = kInitialToggleStates;

void ResetNumericSettings() {
  const SettingsRecord d;
  Settings.VertexNormalLength = d.VertexNormalLength;
  Settings.FaceNormalLength = d.FaceNormalLength;
  Settings.DotSize = d.DotSize;
  Settings.PointSize = d.PointSize;
  Settings.AxisSize = d.AxisSize;
  Settings.GridSize = d.GridSize;
  Settings.GridLength = d.GridLength;
  Settings.AnimationSpeed = d.AnimationSpeed;
  Settings.ZoomSpeed = d.ZoomSpeed;
  Settings.SpinSpeed = d.SpinSpeed;
  Settings.PanSpeed = d.PanSpeed;
  Settings.ImageToMeshResolution = d.ImageToMeshResolution;
}
