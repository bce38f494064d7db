/*
 * Sets the desktop picture along one of three routes chosen from the desktop names: gsettings keys
 * for the GNOME, Cinnamon and MATE schemas, xfconf-query properties for XFCE, or painting the X
 * root window directly for anything else. The style comes from two process-wide strings that
 * SetDesktopRegistryValue stores and DesktopWallpaperStyle reads, so those values must be stored
 * before the two-argument SetDesktopWallpaper for them to count. Every tool run and the root
 * painter go through a WallpaperSeam, so the routing can run with substitute runners. The root
 * painter converts the BGR rows to the visual's channel masks, uploads them into a pixmap and
 * publishes it in root-window properties.
 */
#include "platform/wallpaper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "platform/run_program.h"

namespace platform {
namespace {

// The defaults "2" and "0" give Stretched until a value is stored; one instance is shared by every
// call in the process.
struct DesktopValues {
  std::string wallpaper_style = "2";
  std::string tile_wallpaper = "0";
};
DesktopValues desktop_values;

// The cast to unsigned char keeps bytes above 127 out of the negative range that std::tolower does
// not accept.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The image pixel a root pixel shows; false where the root stays black.
bool SourcePixel(int x, int y, int root_w, int root_h, const WallpaperPixels& p,
                 WallpaperStyle style, int& sx, int& sy) {
  switch (style) {
    // Repeats the image from the top-left corner, e.g. with a 100-pixel-wide image root x = 250
    // shows image x = 50.
    case WallpaperStyle::Tiled:
      sx = x % p.width;
      sy = y % p.height;
      return true;
    // Scales by integer division, e.g. root width 1920 and image width 640 map x = 1919 to 639;
    // the long long product keeps x * width from overflowing int.
    case WallpaperStyle::Stretched:
      sx = static_cast<int>(static_cast<long long>(x) * p.width / root_w);
      sy = static_cast<int>(static_cast<long long>(y) * p.height / root_h);
      return true;
    case WallpaperStyle::Centered:
    // Any other enum value falls through to centring. With root width 1920 and image width 640 the
    // offset is 640, so x = 700 shows image x = 60; an image wider than the root gets a negative
    // offset and is cropped equally on both sides.
    default:
      sx = x - (root_w - p.width) / 2;
      sy = y - (root_h - p.height) / 2;
      return sx >= 0 && sy >= 0 && sx < p.width && sy < p.height;
  }
}

// Position of the mask's lowest set bit, e.g. 0xF800 gives 11; a zero mask gives 0 at once.
int Shift(unsigned long mask) {
  int s = 0;
  while (mask && !(mask & 1)) {
    mask >>= 1;
    ++s;
  }
  return s;
}

// Yields the pixmap only when the request succeeds and the property is exactly one 32-bit PIXMAP
// item; any other type, format or count gives None.
Pixmap PixmapProperty(Display* d, Window root, Atom name) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap result = None;
  if (XGetWindowProperty(d, root, name, 0, 1, False, AnyPropertyType, &type, &format, &count,
                         &after, &data) == Success &&
      type == XA_PIXMAP && format == 32 && count == 1 && data)
    result = *reinterpret_cast<Pixmap*>(data);
  // The buffer may be allocated even when the checks above reject it, so it is freed whenever it
  // was set.
  if (data) XFree(data);
  return result;
}

// Each key is a separate gsettings run. The result needs the first picture key and picture-options
// to exit 0; failures on later picture keys are ignored. picture_keys must not be empty, since
// front() is read.
bool SetWithGsettings(const WallpaperSeam& seam, const std::string& schema,
                      const std::vector<std::string>& picture_keys, const std::string& value,
                      const std::string& options) {
  auto set = [&](const std::string& key, const std::string& v) {
    return seam.run({"gsettings", "set", schema, key, v}, nullptr) == 0;
  };
  bool ok = set(picture_keys.front(), value);
  // Later keys (the dark-style picture) exist only on newer desktops.
  for (std::size_t i = 1; i < picture_keys.size(); ++i) set(picture_keys[i], value);
  // picture-options is written even when the first key failed.
  return set("picture-options", options) && ok;
}

bool SetWithXfconf(const WallpaperSeam& seam, const std::string& path, WallpaperStyle style) {
  // Centered is 1, Tiled 2, and Stretched or any other value 3.
  const std::string image_style =
      style == WallpaperStyle::Centered ? "1" : style == WallpaperStyle::Tiled ? "2" : "3";
  std::string listing;
  // The listing's exit code is not checked: a failed listing leaves no lines, and the create
  // branch below runs.
  seam.run({"xfconf-query", "-c", "xfce4-desktop", "-l"}, &listing);
  std::vector<std::string> images;
  std::istringstream in(listing);
  const std::string suffix = "/last-image";
  // Keeps each property path ending in /last-image, with trailing whitespace trimmed; the strict
  // size check skips a line that is only the suffix.
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    if (line.size() > suffix.size() && line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
      images.push_back(line);
  }
  const bool create = images.empty();
  // With no property found, this one path is created: -n with a type makes xfconf-query create it.
  if (create) images.push_back("/backdrop/screen0/monitor0/workspace0/last-image");
  bool ok = true;
  for (const std::string& image : images) {
    // E.g. "/backdrop/screen0/monitor0/workspace0/last-image" gives base
    // "/backdrop/screen0/monitor0/workspace0", and the style goes to base + "/image-style".
    const std::string base = image.substr(0, image.size() - suffix.size());
    std::vector<std::string> set_image = {"xfconf-query", "-c", "xfce4-desktop", "-p", image};
    std::vector<std::string> set_style = {"xfconf-query", "-c", "xfce4-desktop", "-p",
                                          base + "/image-style"};
    if (create) {
      set_image.insert(set_image.end(), {"-n", "-t", "string"});
      set_style.insert(set_style.end(), {"-n", "-t", "int"});
    } else {
      set_style.insert(set_style.end(), {"-t", "int"});
    }
    set_image.insert(set_image.end(), {"-s", path});
    set_style.insert(set_style.end(), {"-s", image_style});
    // The run comes first in each && so it executes even after an earlier failure; ok ends false
    // if any run failed.
    ok = seam.run(set_image, nullptr) == 0 && ok;
    ok = seam.run(set_style, nullptr) == 0 && ok;
  }
  return ok;
}

}  // namespace

// Names match exactly and case-sensitively; values are stored as given and read only by
// DesktopWallpaperStyle.
bool SetDesktopRegistryValue(const std::string& value, const std::string& name) {
  if (name == "WallpaperStyle") {
    desktop_values.wallpaper_style = value;
    return true;
  }
  if (name == "TileWallpaper") {
    desktop_values.tile_wallpaper = value;
    return true;
  }
  return false;
}

WallpaperStyle DesktopWallpaperStyle() {
  if (desktop_values.tile_wallpaper == "1") return WallpaperStyle::Tiled;
  return desktop_values.wallpaper_style == "0" ? WallpaperStyle::Centered
                                               : WallpaperStyle::Stretched;
}

// XFCE, Cinnamon and MATE return at their first match, while a GNOME-family name is only
// remembered, so "GNOME:XFCE" gives Xfce and "ubuntu:GNOME" gives Gnome; an empty string gives
// Other.
DesktopKind DetectDesktop(const std::string& xdg_current_desktop) {
  DesktopKind kind = DesktopKind::Other;
  std::istringstream in(Lower(xdg_current_desktop));
  for (std::string name; std::getline(in, name, ':');) {
    if (name == "xfce") return DesktopKind::Xfce;
    if (name == "x-cinnamon" || name == "cinnamon") return DesktopKind::Cinnamon;
    if (name == "mate") return DesktopKind::Mate;
    if (name == "gnome" || name == "unity" || name == "budgie" || name == "pantheon" ||
        name == "gnome-classic" || name == "gnome-flashback")
      kind = DesktopKind::Gnome;
  }
  return kind;
}

// Keeps ASCII letters, digits and / - _ . ~ and writes every other byte as % and two uppercase hex
// digits, e.g. a space becomes %20.
std::string FileUri(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      // High nibble first, then low nibble: byte 0x20 gives '2' then '0'.
      uri += hex[c >> 4];
      uri += hex[c & 15];
    }
  }
  return uri;
}

WallpaperSeam SystemWallpaperSeam() {
  WallpaperSeam seam;
  seam.run = [](const std::vector<std::string>& argv, std::string* output) {
    return RunProgram(argv, output);
  };
  seam.set_root = SetRootWindowBackground;
  // With XDG_CURRENT_DESKTOP unset the name stays empty, which DetectDesktop maps to Other and so
  // to the root painter.
  if (const char* d = std::getenv("XDG_CURRENT_DESKTOP")) seam.desktop = d;
  return seam;
}

bool SetDesktopWallpaper(const std::string& path, const WallpaperPixels& pixels) {
  return SetDesktopWallpaper(path, pixels, DesktopWallpaperStyle(), SystemWallpaperSeam());
}

bool SetDesktopWallpaper(const std::string& path, const WallpaperPixels& pixels,
                         WallpaperStyle style, const WallpaperSeam& seam) {
  // Tiled, or any value that is not Centered or Stretched, is written as "wallpaper".
  const std::string options = style == WallpaperStyle::Centered    ? "centered"
                              : style == WallpaperStyle::Stretched ? "stretched"
                                                                   : "wallpaper";
  switch (DetectDesktop(seam.desktop)) {
    case DesktopKind::Gnome:
      // GNOME gets both the light and dark picture keys as file URIs, while MATE's
      // picture-filename below takes the plain path.
      return SetWithGsettings(seam, "org.gnome.desktop.background",
                              {"picture-uri", "picture-uri-dark"}, FileUri(path), options);
    case DesktopKind::Cinnamon:
      return SetWithGsettings(seam, "org.cinnamon.desktop.background", {"picture-uri"},
                              FileUri(path), options);
    case DesktopKind::Mate:
      return SetWithGsettings(seam, "org.mate.background", {"picture-filename"}, path, options);
    case DesktopKind::Xfce:
      return SetWithXfconf(seam, path, style);
    case DesktopKind::Other:
    default:
      // Without a set_root the result is false, with no call through an empty function.
      return seam.set_root && seam.set_root(pixels, style);
  }
}

bool SetRootWindowBackground(const WallpaperPixels& pixels, WallpaperStyle style) {
  // The stride must cover three bytes per pixel, e.g. width 100 needs a stride of at least 300.
  if (!pixels.bgr || pixels.width <= 0 || pixels.height <= 0 ||
      pixels.stride < static_cast<std::size_t>(pixels.width) * 3)
    return false;
  // A connection of its own: its pixmap outlives it (RetainPermanent), as
  // the root window's background must.
  Display* d = XOpenDisplay(nullptr);
  if (!d) return false;
  const int screen = DefaultScreen(d);
  const Window root = RootWindow(d, screen);
  const int w = DisplayWidth(d, screen), h = DisplayHeight(d, screen);
  const int depth = DefaultDepth(d, screen);
  Visual* visual = DefaultVisual(d, screen);
  // Only TrueColor visuals of depth 15 or more are handled, because pixels are assembled from the
  // visual's red, green and blue masks.
  if (visual->c_class != TrueColor || depth < 15) {
    XCloseDisplay(d);
    return false;
  }
  // A null data pointer with bytes_per_line 0 lets Xlib compute the row length; the buffer is
  // attached below.
  XImage* image = XCreateImage(d, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr,
                               static_cast<unsigned>(w), static_cast<unsigned>(h), 32, 0);
  if (!image) {
    XCloseDisplay(d);
    return false;
  }
  // calloc zeroes the buffer, so root pixels that SourcePixel skips stay black; XDestroyImage
  // frees it with the image.
  image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line),
                                               static_cast<std::size_t>(h)));
  if (!image->data) {
    XDestroyImage(image);
    XCloseDisplay(d);
    return false;
  }
  const unsigned long rm = visual->red_mask, gm = visual->green_mask, bm = visual->blue_mask;
  const int rs = Shift(rm), gs = Shift(gm), bs = Shift(bm);
  // Rounds to the nearest level of the channel, e.g. a 6-bit green mask 0x07E0 (shift 5, top 63)
  // maps 255 to (255 * 63 + 127) / 255 = 63 and 128 to 32, then shifts into place.
  auto channel = [](unsigned char v, unsigned long mask, int shift) {
    const unsigned long top = mask >> shift;  // the channel's largest value
    return ((static_cast<unsigned long>(v) * top + 127) / 255) << shift;
  };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int sx = 0, sy = 0;
      if (!SourcePixel(x, y, w, h, pixels, style, sx, sy)) continue;
      const unsigned char* p = pixels.bgr + static_cast<std::size_t>(sy) * pixels.stride + sx * 3;
      // Rows are BGR, so p[2] is red, p[1] green and p[0] blue.
      XPutPixel(image, x, y, channel(p[2], rm, rs) | channel(p[1], gm, gs) | channel(p[0], bm, bs));
    }
  const Pixmap pixmap = XCreatePixmap(d, root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                      static_cast<unsigned>(depth));
  GC gc = XCreateGC(d, pixmap, 0, nullptr);
  XPutImage(d, pixmap, gc, image, 0, 0, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
  XFreeGC(d, gc);
  XDestroyImage(image);

  // The pixmap of an earlier setter that kept its resources for the root is
  // released with them.
  const Atom root_id = XInternAtom(d, "_XROOTPMAP_ID", False);
  const Atom esetroot_id = XInternAtom(d, "ESETROOT_PMAP_ID", False);
  const Pixmap old_root = PixmapProperty(d, root, root_id);
  const Pixmap old_esetroot = PixmapProperty(d, root, esetroot_id);
  // Only a pixmap named by both properties is treated as an earlier setter's retained resources
  // and killed by its ID; differing or missing properties kill nothing.
  if (old_root != None && old_root == old_esetroot) XKillClient(d, old_root);

  // Both properties name the new pixmap, so a later run finds them equal and can release it the
  // same way.
  XChangeProperty(d, root, root_id, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XChangeProperty(d, root, esetroot_id, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pixmap), 1);
  XSetWindowBackgroundPixmap(d, root, pixmap);
  XClearWindow(d, root);
  XFlush(d);
  // Without this mode, closing the connection would free the pixmap; kept, it stays until a later
  // run's XKillClient releases it.
  XSetCloseDownMode(d, RetainPermanent);
  XCloseDisplay(d);
  return true;
}

}  // namespace platform
