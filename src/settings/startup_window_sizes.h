#pragma once
// The start-up window sizes: the Options dialog's choice and the View > Set
// Current Window Size items store an index into this table in
// Settings.StartupWindowSize; the next start applies it.
#include <array>

struct StartupWindowSizeEntry {
  const char* label;
  int width;   // 0 for "Maximum"
  int height;
};

inline constexpr int kMaximumWindowSizeIndex = 19;

inline constexpr std::array<StartupWindowSizeEntry, 20> StartupWindowSizes = {{
    {"256 x 256", 256, 256},
    {"300 x 300", 300, 300},
    {"320 x 240", 320, 240},
    {"352 x 288", 352, 288},
    {"400 x 400", 400, 400},
    {"512 x 512", 512, 512},
    {"640 x 360", 640, 360},
    {"640 x 480", 640, 480},
    {"800 x 600", 800, 600},
    {"832 x 608", 832, 608},
    {"1024 x 768 - Default", 1024, 768},
    {"1152 x 864", 1152, 864},
    {"1280 x 720", 1280, 720},
    {"1280 x 800", 1280, 800},
    {"1280 x 1024", 1280, 1024},
    {"1400 x 900", 1400, 900},
    {"1600 x 900", 1600, 900},
    {"1680 x 1050", 1680, 1050},
    {"1920 x 1080", 1920, 1080},
    {"Maximum", 0, 0},
}};

// Start-up, after the settings are read and when Settings.StartupWindowSize
// is not 100: indices 0 to 18 size the main window (SetMainWindowSize with the
// table's height and width), 19 maximises it, any other value leaves the
// window as it was built.
void ApplyStartupWindowSize();
