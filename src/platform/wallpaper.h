#pragma once
// The desktop wallpaper, in place of the Windows registry values under
// "Control Panel\Desktop" and the system's wallpaper call. GNOME-family
// desktops get the picture through gsettings, XFCE through xfconf-query,
// and a desktop without either (a bare X server) gets the picture as the root
// window's background pixmap, announced with _XROOTPMAP_ID. Tools are started
// by exec with argument lists, never through a shell.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class WallpaperStyle { Centered, Stretched, Tiled };

// The desktop values the wallpaper command writes before it sets the
// picture: "WallpaperStyle" ("0" centred, "2" stretched) and "TileWallpaper"
// ("1" tiles). They are kept for this process and decide the style of the next
// SetDesktopWallpaper. False for any other name.
bool SetDesktopRegistryValue(const std::string& value, const std::string& name);
// The style that the two values name (TileWallpaper "1" wins; WallpaperStyle
// "0" centres, anything else stretches).
WallpaperStyle DesktopWallpaperStyle();

// The picture's pixels: blue, green, red, rows top first.
struct WallpaperPixels {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
  const unsigned char* bgr = nullptr;
};

// How the wallpaper reaches the desktop; tests replace the parts.
struct WallpaperSeam {
  // Runs a tool and waits; its exit code (-1 when it cannot be started).
  std::function<int(const std::vector<std::string>& argv, std::string* output)> run;
  // Paints the root window of the X display.
  std::function<bool(const WallpaperPixels& pixels, WallpaperStyle style)> set_root;
  // The desktop's names, as XDG_CURRENT_DESKTOP gives them ("ubuntu:GNOME").
  std::string desktop;
};
// The real tools, the real X display and XDG_CURRENT_DESKTOP.
WallpaperSeam SystemWallpaperSeam();

enum class DesktopKind { Gnome, Cinnamon, Mate, Xfce, Other };
DesktopKind DetectDesktop(const std::string& xdg_current_desktop);

// Makes the picture file (pixels: its content) the desktop wallpaper with the
// style of the desktop values. False when the desktop refused it.
bool SetDesktopWallpaper(const std::string& path, const WallpaperPixels& pixels);
bool SetDesktopWallpaper(const std::string& path, const WallpaperPixels& pixels,
                         WallpaperStyle style, const WallpaperSeam& seam);

// The picture as the root window's background on the default X display.
bool SetRootWindowBackground(const WallpaperPixels& pixels, WallpaperStyle style);

// A file:// URI of an absolute path, with bytes outside the unreserved set
// (blanks, '%', non-ASCII) percent-encoded.
std::string FileUri(const std::string& path);

}  // namespace platform
