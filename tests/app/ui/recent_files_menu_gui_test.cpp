// File > Recent Files in a real menu bar under Xvfb, wired the way the main
// window wires it: each item runs its registered command, and the refresh
// hook points the item labels at the list's entries.
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "settings/recent_files.h"
#include "settings/settings_commands.h"
#include "settings/settings_file.h"
#include "settings/settings_hooks.h"
#include "gui_harness.h"

namespace {

void RecentItemCallback(Fl_Widget*, void* item) {
  RunCommand("OpenRecentFile" + std::to_string(reinterpret_cast<std::intptr_t>(item)));
}

TEST(RecentFilesMenu, AnItemImportsItsFileAndTheLabelsFollowTheList) {
  char tmpl[] = "/tmp/sorvane_recent_gui_XXXXXX";
  const std::string folder = mkdtemp(tmpl);
  UserDataFolder = folder + "/";
  {
    std::ofstream out(UserDataFolder + "settings.ini", std::ios::binary);
    out << "/m/a.ply\r\n/m/b&c.obj\r\n/m/c.stl\r\n";
  }

  Fl_Double_Window window(100, 100, 600, 300, "Main");
  Fl_Menu_Bar bar(0, 0, 600, 25);
  for (int n = 1; n <= kRecentFileCount; ++n)
    bar.add(("File/Recent Files/" + std::to_string(n)).c_str(), 0, RecentItemCallback,
            reinterpret_cast<void*>(static_cast<std::intptr_t>(n)));
  bar.add("File/Exit");
  window.end();
  std::vector<int> indices;
  for (int n = 1; n <= kRecentFileCount; ++n)
    indices.push_back(bar.find_index(("File/Recent Files/" + std::to_string(n)).c_str()));
  // replace() copies the label when the menu owns its labels (built with
  // add()); a plain label() would hand the menu a string it later frees.
  GetSettingsHooks().refresh_recent_file_labels = [&] {
    for (int k = 0; k < kRecentFileCount; ++k) bar.replace(indices[k], RecentFileLabel(k));
    bar.redraw();
  };
  auto label = [&](int k) { return std::string(bar.menu()[indices[k]].label()); };
  std::vector<std::pair<std::string, int>> imports;
  GetSettingsHooks().import_file = [&](const std::string& path, int centre) {
    imports.push_back({path, centre});
    return path == "/m/b&c.obj" ? 1 : 0;
  };
  RegisterSettingsCommands();
  ReadSettings(SettingsFilePath());
  InitRecentFiles(SettingsFilePath());
  EXPECT_EQ(label(1), "/m/b&&c.obj");  // shows as "/m/b&c.obj"
  EXPECT_EQ(label(3), "");
  EXPECT_EQ(label(4), UserDataFolder + "Samples/models/cow.dae");

  gui_harness::ShowAndWait(&window);
  // File, then Recent Files, then its second item, as a user would. The
  // menu runs its own event loop once open, so the input comes from a
  // background xdotool while this loop keeps handling events.
  const std::string input = "xdotool mousemove " + std::to_string(window.x_root() + 15) + " " +
                            std::to_string(window.y_root() + 12) +
                            " click 1 sleep 0.5 key Down sleep 0.3 key Right sleep 0.3 key Down"
                            " sleep 0.3 key Return &";
  ASSERT_EQ(std::system(input.c_str()), 0);
  ASSERT_TRUE(gui_harness::WaitUntil([&] { return !imports.empty(); }, 20.0));

  EXPECT_EQ(imports, (std::vector<std::pair<std::string, int>>{{"/m/b&c.obj", 1}}));
  EXPECT_EQ(RecentFiles[0], "/m/b&c.obj");
  EXPECT_EQ(RecentFiles[1], "/m/a.ply");
  EXPECT_EQ(RecentFiles[2], "/m/b&c.obj");
  EXPECT_EQ(label(0), "/m/b&&c.obj");
  EXPECT_EQ(label(1), "/m/a.ply");
  EXPECT_EQ(ModelLoaded, 1);
  EXPECT_EQ(MeshRecord.CurrentPath, "/m/b&c.obj");

  // File > Exit writes the list and the settings back.
  WriteSettings();
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  EXPECT_EQ(first, "/m/b&c.obj\r");
  EXPECT_EQ(second, "/m/a.ply\r");

  GetSettingsHooks() = SettingsHooks();
  std::filesystem::remove_all(folder);
}

}  // namespace
