/*
 * Checks ApplyStartupWindowSize against stored indices. Indices 0, 1, 2, 10 and 18 pass a height
 * and width to the window-size hook, 19 maximises the main window, and 100, 20 and -1 call neither
 * hook.
 */
#include "settings/startup_window_sizes.h"

#include <optional>
#include <utility>

#include "settings_fixture.h"

namespace {

TEST_F(SettingsTest, StartupWindowSizeAppliesTheStoredIndex) {
  struct Row {
    int32_t stored;
    std::optional<std::pair<int, int>> size;  // height, width
    bool maximised;
  };
  const Row rows[] = {
      {0, std::make_pair(256, 256), false},   {1, std::make_pair(300, 300), false},
      {2, std::make_pair(240, 320), false},   {10, std::make_pair(768, 1024), false},
      {18, std::make_pair(1080, 1920), false}, {19, std::nullopt, true},
      {100, std::nullopt, false},              {20, std::nullopt, false},
      {-1, std::nullopt, false},
  };
  for (const Row& r : rows) {
    std::optional<std::pair<int, int>> size;
    bool maximised = false;
    // Hooks are installed afresh for each row, capturing that row's own size and flag, so a call
    // from one row cannot show up in the next.
    GetSettingsHooks().set_main_window_size = [&](int h, int w) { size = std::make_pair(h, w); };
    GetSettingsHooks().maximize_main_window = [&] { maximised = true; };
    Settings.StartupWindowSize = r.stored;
    ApplyStartupWindowSize();
    EXPECT_EQ(size, r.size) << r.stored;
    EXPECT_EQ(maximised, r.maximised) << r.stored;
  }
  EXPECT_STREQ(StartupWindowSizes[10].label, "1024 x 768 - Default");
}

}  // namespace
