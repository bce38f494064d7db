// 2D images in the real program under Xvfb, driven by xdotool and checked
// by the pixels on the screen: a picture opened from the command line is
// drawn upright, the "2D" menu's Negative Image and Rotate change what is
// shown, Alt+9 writes the filtered picture over its file and File > Export
// writes it as a PNG; a picture as wide as the largest texture loads
// untextured with its warning, one pixel narrower is textured, and a picture
// with alpha is blended over the background.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/filters_2d.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

using gui_test::Eventually;
using gui_test::Sleep;

// The hue of a clearly coloured pixel: 'r', 'g', 'b', 'c' (cyan), 'y'
// (yellow), 'm' (magenta), 'w' (grey to white); '?' for dark or mixed ones.
char Hue(const Rgb& p) {
  const int hi = std::max({p.r, p.g, p.b});
  if (hi < 60) return '?';
  const bool r = p.r > hi * 2 / 3, g = p.g > hi * 2 / 3, b = p.b > hi * 2 / 3;
  const bool lr = p.r < hi / 3, lg = p.g < hi / 3, lb = p.b < hi / 3;
  if (r && g && b) return 'w';
  if (r && lg && lb) return 'r';
  if (g && lr && lb) return 'g';
  if (b && lr && lg) return 'b';
  if (g && b && lr) return 'c';
  if (r && g && lb) return 'y';
  if (r && b && lg) return 'm';
  return '?';
}

// The same size, type and samples.
bool Same(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty() || a.size() != b.size() || a.type() != b.type()) return false;
  cv::Mat diff;
  cv::compare(a.reshape(1), b.reshape(1), diff, cv::CMP_NE);
  return cv::countNonZero(diff) == 0;
}

std::string Describe(const Rgb& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// Red top, blue bottom and a green marker at the left edge's middle.
cv::Mat MarkedPicture() {
  cv::Mat image(200, 200, CV_8UC3, cv::Scalar(255, 0, 0));
  image(cv::Rect(0, 0, 200, 100)).setTo(cv::Scalar(0, 0, 255));
  image(cv::Rect(0, 80, 30, 40)).setTo(cv::Scalar(0, 255, 0));
  return image;
}

class ImageGui : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_test::ProgramFolders folders;
    ASSERT_TRUE(folders.Make("sorvane-image-gui"));
    folder_ = folders.folder;
    env_ = folders.env;
    ASSERT_EQ(chdir((folder_ + "/files").c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  std::string File(const std::string& name) const { return folder_ + "/files/" + name; }
  // A plain background of the colour, no overlays, the grid step.
  void WriteSettings(const char* background, int step) {
    std::ofstream out(folder_ + "/home/Documents/SORVANE SCANNER/settings.ini");
    for (int i = 0; i < 10; ++i) out << "\r\n";
    out << "Background Color Top : " << background << "\r\nBackground Color Bottom : "
        << background << "\r\n3d axis size : 0\r\nis cube on : 0\r\nis 3daxis on : 0\r\n"
        << "image to mesh resolution : " << step << "\r\n";
  }
  // Starts the program on the file; a box the opening shows (its title) is
  // closed first, since the title follows it.
  std::unique_ptr<Process> Start(const std::string& name, const std::string& box = "") {
    auto program =
        std::make_unique<Process>(std::vector<std::string>{SORVANE_BIN, File(name)}, env_);
    if (!box.empty()) {
      EXPECT_TRUE(CloseBox(box)) << "no \"" << box << "\" box";
    }
    auto w = x_.WaitFor(kTitle + " - " + name, 90);
    EXPECT_TRUE(w) << "the program did not open " << name;
    if (w) {
      window_ = *w;
      EXPECT_TRUE(x_.WaitMenuBarShown(window_, 60)) << "the window is not drawn";
    }
    return program;
  }
  // A later start hands the file to the running program.
  void HandOver(const std::string& name) {
    Process second({SORVANE_BIN, File(name)}, env_);
    EXPECT_EQ(second.WaitExit(20), 0);
    EXPECT_TRUE(x_.WaitFor(kTitle + " - " + name, 90)) << name << " not opened";
    EXPECT_TRUE(x_.WaitMenuBarShown(window_, 60)) << "the window is not drawn";
  }

  int CentreX() { return x_.Geometry(window_).x + x_.Geometry(window_).width / 2; }
  int CentreY() {
    const XWindowAttributes g = x_.Geometry(window_);
    return g.y + 25 + (g.height - 45) / 2;
  }
  Rgb At(int dx, int dy) { return x_.Pixel(CentreX() + dx, CentreY() + dy); }
  char HueAt(int dx, int dy) { return Hue(At(dx, dy)); }

  void Xdo(const std::string& arguments) {
    ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.15);
  }
  void Key(const std::string& key) {
    Xdo("mousemove " + std::to_string(CentreX()) + " " + std::to_string(CentreY()));
    Xdo("key " + key);
  }
  // 2D > (submenu `sub`, from 0) > item `item` (from 0), by the keyboard
  // from the opened File menu.
  void TwoDMenu(int sub, int item) {
    std::string walk = "Right Right", pick;
    for (int i = 0; i <= sub; ++i) walk += " Down";
    for (int i = 0; i < item; ++i) pick += "Down ";
    EXPECT_TRUE(x_.PickFromMenuBar(window_, walk + " Right", pick + "Return"))
        << "the 2D menu did not open";
  }
  // Closes the message box of that title with its button.
  bool CloseBox(const std::string& title) {
    auto box = x_.WaitFor(title, 90);
    if (!box) return false;
    const XWindowAttributes g = x_.Geometry(*box);
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + g.height / 2));
    Xdo("key Return");
    return Eventually([&] { return x_.Find(title).empty(); }, 10);
  }
  // The model's first pixel from the left along the row through the centre.
  int LeftEdge(int dy, const Rgb& background) {
    for (int dx = -CentreX() + x_.Geometry(window_).x + 5; dx < 0; ++dx) {
      const Rgb p = At(dx, dy);
      if (std::abs(p.r - background.r) + std::abs(p.g - background.g) +
              std::abs(p.b - background.b) > 60)
        return dx;
    }
    return 0;
  }
  void ExitProgram(Process& program) {
    Key("alt+q");
    EXPECT_EQ(program.WaitExit(10), 0);
  }

  std::string folder_;
  std::vector<std::string> env_;
  XServer x_;
  Window window_ = 0;
};

TEST_F(ImageGui, APictureIsFilteredTurnedSavedAndExported) {
  WriteSettings("0 0 0", 20);
  const cv::Mat picture = MarkedPicture();
  ASSERT_TRUE(cv::imwrite(File("pic.png"), picture));
  auto program = Start("pic.png");
  ASSERT_TRUE(window_);

  // Upright: red above the middle, blue below, the marker at the left edge.
  EXPECT_TRUE(Eventually([&] { return HueAt(0, -50) == 'r' && HueAt(0, 50) == 'b'; }))
      << Describe(At(0, -50)) << " " << Describe(At(0, 50));
  const int left = LeftEdge(0, At(-CentreX() + x_.Geometry(window_).x + 5, 0));
  ASSERT_LT(left, -50) << "no picture to the left of the centre";
  EXPECT_EQ(HueAt(left + 5, 0), 'g') << Describe(At(left + 5, 0));
  EXPECT_EQ(HueAt(left + 5, -60), 'r');

  // 2D > Effects > Negative Image: the shown picture inverted.
  TwoDMenu(2, 1);
  EXPECT_TRUE(Eventually([&] { return HueAt(0, -50) == 'c' && HueAt(0, 50) == 'y'; }))
      << Describe(At(0, -50)) << " " << Describe(At(0, 50));
  EXPECT_EQ(HueAt(left + 5, 0), 'm');

  // 2D > Filters > Rotate with 90 typed into its prompt: a quarter turn
  // clockwise of the file's picture (filters start from the file): red
  // right, blue left.
  const std::vector<Window> before = x_.Windows();
  TwoDMenu(1, 11);
  const std::optional<Window> prompt = x_.WaitForNewWindow(before);
  ASSERT_TRUE(prompt) << "no prompt";
  const XWindowAttributes pg = x_.Geometry(*prompt);
  Xdo("mousemove " + std::to_string(pg.x + pg.width / 2) + " " + std::to_string(pg.y + pg.height / 2));
  Xdo("key ctrl+a");
  Xdo("type --delay 50 90");
  Xdo("key Return");
  EXPECT_TRUE(Eventually([&] { return HueAt(-50, 0) == 'b' && HueAt(50, 0) == 'r'; }))
      << Describe(At(-50, 0)) << " " << Describe(At(50, 0));

  // Alt+9: the turned picture over the file, exactly as the filter makes it.
  Key("alt+9");
  cv::Mat working, expected;
  cv::flip(picture, working, 0);
  ImageFilterParameter quarter;
  quarter.value = 90;
  cv::flip(RunImageFilter(kFilterRotate, working, quarter), expected, 0);
  cv::Mat saved;
  EXPECT_TRUE(Eventually([&] {
    saved = cv::imread(File("pic.png"), cv::IMREAD_UNCHANGED);
    return Same(saved, expected);
  })) << "the saved file is not the turned picture";

  // File > Export under "Image Format (*.png)" (the 32nd entry).
  Key("alt+x");
  ASSERT_TRUE(gui_test::ExportThroughChooser(x_, 32, "exported")) << "no export chooser";
  EXPECT_TRUE(CloseBox("Done")) << "no \"Done\" box";
  const cv::Mat exported = cv::imread(File("exported.png"), cv::IMREAD_UNCHANGED);
  ASSERT_FALSE(exported.empty()) << "nothing exported";
  EXPECT_TRUE(Same(exported, expected));
  ExitProgram(*program);
}

TEST_F(ImageGui, TheLargestTextureSideAndPicturesWithAlpha) {
  WriteSettings("1 0 0", 256);
  // Grey level 40: dark where the texture is shown, the lit white grid
  // where it is not. 16384 is the largest texture side of Mesa's llvmpipe.
  ASSERT_TRUE(cv::imwrite(File("w16384.png"), cv::Mat(1024, 16384, CV_8UC1, cv::Scalar(40))));
  ASSERT_TRUE(cv::imwrite(File("w16383.png"), cv::Mat(1024, 16383, CV_8UC1, cv::Scalar(40))));
  cv::Mat alpha(600, 600, CV_8UC4, cv::Scalar(255, 0, 0, 255));
  alpha(cv::Rect(0, 0, 300, 600)).setTo(cv::Scalar(0, 255, 0, 0));
  ASSERT_TRUE(cv::imwrite(File("alpha.png"), alpha));
  const std::string logo = std::string(SORVANE_SKIMAGE_DATA) + "/logo.png";
  std::ifstream logo_in(logo, std::ios::binary);
  if (logo_in) std::ofstream(File("logo.png"), std::ios::binary) << logo_in.rdbuf();

  auto program = Start("w16384.png", "Warning");
  ASSERT_TRUE(window_);
  auto brightness = [&] {
    const Rgb p = At(0, 0);
    return (p.r + p.g + p.b) / 3;
  };
  EXPECT_TRUE(Eventually([&] { return brightness() > 100 && Hue(At(0, 0)) == 'w'; }, 60))
      << "untextured grid expected: " << Describe(At(0, 0));

  HandOver("w16383.png");
  EXPECT_TRUE(x_.Find("Warning").empty()) << "no warning one pixel narrower";
  EXPECT_TRUE(Eventually([&] { return brightness() < 80; }, 60))
      << "textured grid expected: " << Describe(At(0, 0));

  // Alpha: the transparent left half lets the red background through.
  HandOver("alpha.png");
  EXPECT_TRUE(Eventually([&] { return HueAt(-40, 0) == 'r' && HueAt(40, 0) == 'b'; }))
      << Describe(At(-40, 0)) << " " << Describe(At(40, 0));

  if (logo_in) {
    HandOver("logo.png");
    EXPECT_TRUE(x_.Find("Warning").empty());
    EXPECT_TRUE(Eventually([&] { return Hue(At(0, 0)) != 'r'; })) << "the logo is drawn";
  }
  ExitProgram(*program);
}

}  // namespace
