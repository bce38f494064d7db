/*
 * Applies the stored start-up size through the window hooks, and does nothing when a hook is
 * absent.
 */
#include "settings/startup_window_sizes.h"

#include "settings/settings_hooks.h"
#include "settings/state.h"

void ApplyStartupWindowSize() {
  const int index = Settings.StartupWindowSize;
  const SettingsHooks& hooks = GetSettingsHooks();
  // Entry 19 holds zero sizes, so it maximises instead; 100 matches neither branch.
  if (index >= 0 && index < kMaximumWindowSizeIndex) {
    const StartupWindowSizeEntry& size = StartupWindowSizes[static_cast<std::size_t>(index)];
    if (hooks.set_main_window_size) hooks.set_main_window_size(size.height, size.width);
  } else if (index == kMaximumWindowSizeIndex) {
    if (hooks.maximize_main_window) hooks.maximize_main_window();
  }
}
