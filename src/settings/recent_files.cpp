#include "settings/recent_files.h"

#include <array>
#include <fstream>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/progress.h"
#include "settings/settings_hooks.h"
#include "settings/state.h"
#include "platform/dialogs.h"

namespace {

// The start-up list before the settings file is read, in the user-data folder.
constexpr const char* kSampleModels[kRecentFileCount] = {
    "Samples/models/ScannedCup.ply",  "Samples/models/lion.lwo",
    "Samples/models/mech_0.xyz",      "Samples/models/bunny.iv",
    "Samples/models/cow.dae",         "Samples/models/apple_0.asc",
    "Samples/models/3Dface_c.obj",    "Samples/models/wheel.ctm",
    "Samples/models/CylinderForCNC.3ds", "Samples/models/glass.off",
};

// The menu labels point into these; rebuilt on every refresh.
std::array<std::string, kRecentFileCount> labels;

std::string MenuLabel(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '&' || c == '@') out += c;
    out += c;
  }
  return out;
}

void SuggestShadersForLargeMesh() {
  HookSetToggle(kToggleShading, true);
  if (platform::AskYesNo("Warning", kLargeMeshShaderQuestion) &&
      GetSettingsHooks().load_default_shader)
    GetSettingsHooks().load_default_shader();
}

}  // namespace

int InitRecentFiles(const std::string& path) {
  for (int k = 0; k < kRecentFileCount; ++k) RecentFiles[k] = UserDataFolder + kSampleModels[k];
  std::ifstream in(path, std::ios::binary);
  if (in) {
    for (int k = 0; k < kRecentFileCount; ++k) {
      // getline empties the entry before it reads, so the entry it reaches
      // just after the last line end becomes empty.
      if (!std::getline(in, RecentFiles[k])) break;
      if (!RecentFiles[k].empty() && RecentFiles[k].back() == '\r') RecentFiles[k].pop_back();
    }
  }
  RefreshRecentFileLabels();
  return 1;
}

void PushRecentFile(const std::string& path) {
  // The path may be one of the entries themselves: copy it before the shift.
  const std::string opened = path;
  MeshRecord.CurrentPath = opened;
  for (int k = kRecentFileCount - 1; k > 0; --k) RecentFiles[k] = std::move(RecentFiles[k - 1]);
  RecentFiles[0] = opened;
  RefreshRecentFileLabels();
}

void OpenRecentFile(int item) {
  if (item < 1 || item > kRecentFileCount) return;
  const std::string path = RecentFiles[item - 1];
  if (path.empty()) return;
  const auto& import_file = GetSettingsHooks().import_file;
  if (import_file && import_file(path, 1)) {
    PushRecentFile(path);
    if (MeshRecord.TriangleCount > 1000000) SuggestShadersForLargeMesh();
    ModelLoaded = 1;
  }
  ProgressEnd();
}

const char* RecentFileLabel(int k) {
  if (k < 0 || k >= kRecentFileCount) return "";
  return labels[k].c_str();
}

void RefreshRecentFileLabels() {
  for (int k = 0; k < kRecentFileCount; ++k) labels[k] = MenuLabel(RecentFiles[k]);
  if (GetSettingsHooks().refresh_recent_file_labels) GetSettingsHooks().refresh_recent_file_labels();
}
