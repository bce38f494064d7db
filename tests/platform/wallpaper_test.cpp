/*
 * Tests setting the desktop wallpaper. It covers how the stored desktop style values map to a
 * WallpaperStyle, how the desktop kind is told from its name string, file URIs, and
 * SetDesktopWallpaper's three routes: gsettings on GNOME, xfconf-query on XFCE, and painting the
 * root window otherwise. The routes go through a WallpaperSeam whose desktop, run and set_root
 * members a test can replace. A last test checks that RunProgram passes arguments without a shell.
 */
#include "platform/wallpaper.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "platform/run_program.h"

namespace {

using platform::WallpaperSeam;
using platform::WallpaperStyle;

// The three answers of the style question write these desktop values.
struct StyleCase {
  const char* wallpaper_style;
  const char* tile_wallpaper;
  WallpaperStyle style;
  const char* gnome_option;
};
// Tiling needs both values, 2 and 1; gsettings calls the tiled style 'wallpaper'.
const StyleCase kStyles[] = {
    {"0", "0", WallpaperStyle::Centered, "'centered'"},
    {"2", "0", WallpaperStyle::Stretched, "'stretched'"},
    {"2", "1", WallpaperStyle::Tiled, "'wallpaper'"},
};

TEST(Wallpaper, DesktopValuesNameTheStyle) {
  for (const StyleCase& c : kStyles) {
    EXPECT_TRUE(platform::SetDesktopRegistryValue(c.wallpaper_style, "WallpaperStyle"));
    EXPECT_TRUE(platform::SetDesktopRegistryValue(c.tile_wallpaper, "TileWallpaper"));
    // The style is read back from the pair of values written just before.
    EXPECT_EQ(platform::DesktopWallpaperStyle(), c.style) << c.wallpaper_style << c.tile_wallpaper;
  }
  // An unknown value name is refused.
  EXPECT_FALSE(platform::SetDesktopRegistryValue("1", "Wallpaper"));
}

TEST(Wallpaper, TheDesktopIsKnownByItsNames) {
  using platform::DesktopKind;
  EXPECT_EQ(platform::DetectDesktop("ubuntu:GNOME"), DesktopKind::Gnome);
  // A GNOME part anywhere in a colon-separated name makes the desktop count as GNOME.
  EXPECT_EQ(platform::DetectDesktop("Budgie:GNOME"), DesktopKind::Gnome);
  EXPECT_EQ(platform::DetectDesktop("X-Cinnamon"), DesktopKind::Cinnamon);
  EXPECT_EQ(platform::DetectDesktop("MATE"), DesktopKind::Mate);
  EXPECT_EQ(platform::DetectDesktop("XFCE"), DesktopKind::Xfce);
  EXPECT_EQ(platform::DetectDesktop("KDE"), DesktopKind::Other);
  EXPECT_EQ(platform::DetectDesktop(""), DesktopKind::Other);
}

TEST(Wallpaper, FileUrisEscapeBlanks) {
  EXPECT_EQ(platform::FileUri("/home/u/Documents/SORVANE SCANNER/CapturedImages/desktopimage.bmp"),
            "file:///home/u/Documents/SORVANE%20SCANNER/CapturedImages/desktopimage.bmp");
  // A percent sign becomes %25 and a semicolon %3B.
  EXPECT_EQ(platform::FileUri("/a/100%;b"), "file:///a/100%25%3Bb");
}

// Under GSettings' keyfile back end in a private configuration folder the
// real gsettings tool writes the values that `gsettings get` reads back.
TEST(Wallpaper, GnomeGetsThePictureAndTheStyleThroughGsettings) {
  // The test is skipped unless both the tool and the background schema are there.
  if (!platform::ProgramOnPath("gsettings") ||
      platform::RunProgram({"gsettings", "list-keys", "org.gnome.desktop.background"}, nullptr) != 0)
    GTEST_SKIP() << "gsettings or the GNOME desktop schemas are missing";
  char folder[] = "/tmp/sorvane-gsettings-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The keyfile back end in a private config folder keeps the user's own settings untouched.
  setenv("GSETTINGS_BACKEND", "keyfile", 1);
  setenv("XDG_CONFIG_HOME", folder, 1);
  WallpaperSeam seam = platform::SystemWallpaperSeam();
  seam.desktop = "ubuntu:GNOME";
  // Having set_root fail the test proves the GNOME route never falls through to the root window.
  seam.set_root = [](const platform::WallpaperPixels&, WallpaperStyle) {
    ADD_FAILURE() << "no root window on a GNOME desktop";
    return false;
  };
  // The blank in the folder name makes the URI's escaping part of the test.
  const std::string picture = std::string(folder) + "/SORVANE SCANNER/desktopimage.bmp";
  auto get = [](const char* key) {
    std::string value;
    platform::RunProgram({"gsettings", "get", "org.gnome.desktop.background", key}, &value);
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  };
  for (const StyleCase& c : kStyles) {
    EXPECT_TRUE(platform::SetDesktopWallpaper(picture, {}, c.style, seam));
    EXPECT_EQ(get("picture-options"), c.gnome_option);
    const std::string uri = "'" + platform::FileUri(picture) + "'";
    EXPECT_EQ(get("picture-uri"), uri);
    // The light and the dark picture URI both get the same value.
    EXPECT_EQ(get("picture-uri-dark"), uri);
  }
  unsetenv("GSETTINGS_BACKEND");
  unsetenv("XDG_CONFIG_HOME");
  platform::RunProgram({"rm", "-rf", folder}, nullptr);
}

TEST(Wallpaper, XfceGetsEveryBackdropThroughXfconf) {
  std::vector<std::vector<std::string>> calls;
  WallpaperSeam seam;
  seam.desktop = "XFCE";
  // The fake run records every call and answers each output request with the same three-property
  // listing.
  seam.run = [&](const std::vector<std::string>& argv, std::string* output) {
    calls.push_back(argv);
    if (output)
      *output = "/backdrop/screen0/monitor0/workspace0/last-image\n"
                "/backdrop/screen0/monitor0/workspace0/image-style\n"
                "/backdrop/screen0/monitorHDMI-1/workspace0/last-image\n";
    return 0;
  };
  ASSERT_TRUE(platform::SetDesktopWallpaper("/p/a b.bmp", {}, WallpaperStyle::Tiled, seam));
  // Only calls 3 and 4 are checked: they set the image and then the style of the HDMI-1 backdrop,
  // with the tiled style written as 2 and the blank kept inside a single argument.
  ASSERT_EQ(calls.size(), 5u);
  const std::vector<std::string> image = {"xfconf-query", "-c", "xfce4-desktop", "-p",
                                          "/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
                                          "-s", "/p/a b.bmp"};
  const std::vector<std::string> style = {
      "xfconf-query", "-c", "xfce4-desktop", "-p",
      "/backdrop/screen0/monitorHDMI-1/workspace0/image-style", "-t", "int", "-s", "2"};
  EXPECT_EQ(calls[3], image);
  EXPECT_EQ(calls[4], style);
}

TEST(Wallpaper, ABareXServerGetsTheRootWindow) {
  bool painted = false;
  WallpaperSeam seam;
  // With the desktop left unset, no tool may run, and the wallpaper must be painted on the root
  // window.
  seam.run = [](const std::vector<std::string>&, std::string*) {
    ADD_FAILURE() << "no tool on a bare X server";
    return 1;
  };
  seam.set_root = [&](const platform::WallpaperPixels& p, WallpaperStyle s) {
    // The pixels and style handed to set_root are checked by their width and style.
    painted = p.width == 2 && s == WallpaperStyle::Centered;
    return true;
  };
  const unsigned char pixels[6] = {};
  EXPECT_TRUE(platform::SetDesktopWallpaper("/p.bmp", {2, 1, 6, pixels}, WallpaperStyle::Centered, seam));
  EXPECT_TRUE(painted);
}

TEST(RunProgram, ArgumentsAreNeverShellText) {
  char folder[] = "/tmp/sorvane-run-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/ran";
  std::string output;
  // One argument that a shell would split and run.
  const std::string text = "a b; touch " + marker + " $(touch " + marker + ")";
  EXPECT_EQ(platform::RunProgram({"printf", "%s", text}, &output), 0);
  EXPECT_EQ(output, text);
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "a shell ran the text";
  // The program's exit status comes back as it is, and -1 means the program could not be started.
  EXPECT_EQ(platform::RunProgram({"false"}, nullptr), 1);
  EXPECT_EQ(platform::RunProgram({"/nonexistent/program"}, nullptr), -1);
  EXPECT_FALSE(platform::LaunchProgram({"/nonexistent/program"}));
  EXPECT_TRUE(platform::ProgramOnPath("sh"));
  EXPECT_FALSE(platform::ProgramOnPath("sorvane-no-such-program"));
  platform::RunProgram({"rm", "-rf", folder}, nullptr);
}

}  // namespace
