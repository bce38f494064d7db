#pragma once
// A clean settings state in a temporary user-data folder for each test, with
// the hooks and the global model flags the settings touch reset afterwards.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "settings/settings_hooks.h"
#include "settings/state.h"

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/sorvane_settings_XXXXXX";
    folder_ = mkdtemp(tmpl);
    UserDataFolder = folder_ + "/";
    Settings = SettingsRecord();
    SettingsToggleStates = kInitialToggleStates;
    for (auto& e : RecentFiles) e.clear();
    GetSettingsHooks() = SettingsHooks();
    Hooks() = ModelHooks();
    ModelLoaded = 0;
    MeshRecord.TriangleCount = 0;
    MeshRecord.CurrentPath.clear();
  }
  void TearDown() override {
    GetSettingsHooks() = SettingsHooks();
    Hooks() = ModelHooks();
    MeshRecord.TriangleCount = 0;
    UserDataFolder.clear();
    std::filesystem::remove_all(folder_);
  }

  std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }

  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream out(PathOf(name), std::ios::binary);
    out << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Every file left in the folder (to spot stray temporary files).
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string folder_;
};
