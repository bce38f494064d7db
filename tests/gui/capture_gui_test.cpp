// The real program under Xvfb turning its view into files and pictures: a
// screenshot of the gradient at 1001 x 701 pixels (an odd row length) that
// equals what the X server shows of the view, the view as the desktop
// wallpaper of a bare X server (the root window's pixels; an "Error" box
// while its folder cannot take the picture), and the view as the background
// behind the model.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
constexpr int kViewWidth = 1001, kViewHeight = 701;
constexpr int kMenuBar = 25, kBottomStrip = 20;
// The default gradient, as the view draws it (blue, green, red).
const cv::Vec3b kTop(0, 0, 0);
const cv::Vec3b kBottom(230, 128, 115);

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }


int MaxDifference(const cv::Vec3b& a, const cv::Vec3b& b) {
  int d = 0;
  for (int i = 0; i < 3; ++i) d = std::max(d, std::abs(int(a[i]) - int(b[i])));
  return d;
}

bool IsGrey(const cv::Vec3b& p) {
  return std::abs(p[0] - p[2]) < 20 && std::abs(p[1] - p[2]) < 20 && p[2] > 90;
}

// The longest run of model grey along a row of a picture of the view.
int GreyRun(const cv::Mat& view, int row) {
  int best = 0, run = 0;
  for (int x = 0; x < view.cols; ++x) {
    run = IsGrey(view.at<cv::Vec3b>(row, x)) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-capture-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    files_ = folder_ + "/files";
    data_ = folder_ + "/home/Documents/SORVANE SCANNER/";
    for (const char* d :
         {"/run", "/home", "/files", "/home/.fltk", "/home/.fltk/fltk.org", "/home/Documents",
          "/home/Documents/SORVANE SCANNER", "/home/Documents/SORVANE SCANNER/CapturedImages"})
      ASSERT_EQ(mkdir((folder_ + d).c_str(), 0700), 0) << d;
    // The toolkit's own chooser, which xdotool can type into.
    ASSERT_TRUE(gui_test::WriteOwnChooserPreference(folder_ + "/home"));
    env_ = {"XDG_RUNTIME_DIR=" + folder_ + "/run", "HOME=" + folder_ + "/home"};
    ASSERT_EQ(chdir(files_.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  std::string File(const std::string& name) const { return files_ + "/" + name; }

  // Starts the program and gives its view 1001 x 701 pixels.
  Window Start(Process*& program, const std::vector<std::string>& args, const std::string& title) {
    std::vector<std::string> argv = {SORVANE_BIN};
    argv.insert(argv.end(), args.begin(), args.end());
    program = new Process(argv, env_);
    auto window = x_.WaitFor(kTitle + title, 20);
    EXPECT_TRUE(window) << "no main window";
    if (!window) return 0;
    Sleep(1.0);
    gui_test::Run("xdotool windowsize " + std::to_string(*window) + " " +
                  std::to_string(kViewWidth) + " " +
                  std::to_string(kViewHeight + kMenuBar + kBottomStrip));
    for (int i = 0; i < 100 && x_.Geometry(*window).width != kViewWidth; ++i) Sleep(0.1);
    Sleep(1.0);
    Key(*window, "c");  // the information overlay (and its frame rate) off
    Sleep(0.5);
    return *window;
  }
  void Key(Window w, const std::string& key) { ASSERT_TRUE(x_.KeyOver(w, key)) << key; }
  void ChooseInDialog(const std::string& title, const std::string& name) {
    ASSERT_TRUE(x_.TypeIntoDialog(title, name)) << "no \"" << title << "\" chooser";
  }
  // The view as the X server shows it (ImageMagick's import of the window).
  cv::Mat ImportView(Window w) {
    const std::string path = folder_ + "/import.png";
    std::remove(path.c_str());
    EXPECT_EQ(gui_test::Run("import -window " + std::to_string(w) + " '" + path + "'"), 0);
    cv::Mat window = cv::imread(path, cv::IMREAD_COLOR);
    if (window.rows < kMenuBar + kViewHeight || window.cols < kViewWidth) {
      ADD_FAILURE() << "the window is " << window.cols << " x " << window.rows;
      return cv::Mat();
    }
    return window(cv::Rect(0, kMenuBar, kViewWidth, kViewHeight)).clone();
  }
  // The view once it has stopped changing: two pictures taken more than a
  // second apart (the frame-rate line changes every second) are equal.
  cv::Mat SettledView(Window w) {
    cv::Mat last = ImportView(w);
    for (int i = 0; i < 20 && !last.empty(); ++i) {
      Sleep(1.2);
      cv::Mat now = ImportView(w);
      if (now.empty() || cv::norm(now, last, cv::NORM_INF) == 0) return now;
      last = now;
    }
    return last;
  }
  void Quit(Process* program, Window w) {
    Key(w, "alt+q");
    EXPECT_EQ(program->WaitExit(30), 0);
    delete program;
  }

  std::string folder_, files_, data_;
  std::vector<std::string> env_;
  XServer x_;
};

TEST_F(Capture, ScreenshotAndWallpaperOfTheGradient) {
  Process* program = nullptr;
  const Window w = Start(program, {}, "");
  ASSERT_NE(w, 0u);
  const cv::Mat shown = SettledView(w);
  ASSERT_FALSE(shown.empty());

  // File > Save Screenshot (Alt+S) with the first entry of the chooser: png.
  Key(w, "alt+s");
  ChooseInDialog("Save Image File As", "shot");
  ASSERT_TRUE(x_.WaitFor("Done", 10)) << "no \"Done\" box";
  Key(w, "Return");
  auto shown_window = x_.WaitFor("Captured Screenshot", 5);
  ASSERT_TRUE(shown_window) << "the screenshot is shown";
  Sleep(0.5);
  Key(*shown_window, "Escape");  // closes it; it lies over the main window
  Sleep(0.5);
  const cv::Mat shot = cv::imread(File("shot.png"), cv::IMREAD_COLOR);
  ASSERT_FALSE(shot.empty()) << "shot.png was not written";
  ASSERT_EQ(shot.cols, kViewWidth);
  ASSERT_EQ(shot.rows, kViewHeight);
  // The right way up: the gradient's top colour in the first row, its
  // bottom colour in the last (away from the corner axes).
  for (int x : {500, 1000}) {
    EXPECT_LE(MaxDifference(shot.at<cv::Vec3b>(0, x), kTop), 2) << x;
    EXPECT_LE(MaxDifference(shot.at<cv::Vec3b>(kViewHeight - 1, x), kBottom), 2) << x;
  }
  cv::Mat difference;
  cv::absdiff(shot, shown, difference);
  double largest = 0;
  cv::minMaxLoc(difference.reshape(1), nullptr, &largest);
  EXPECT_LE(largest, 1.0) << "the screenshot differs from the view on the screen";

  // 2D > Set Current Screen As Desktop Wallpaper (Alt+W) where its folder
  // is missing, is a regular file (which stops root too) or is read-only:
  // an "Error" box, no style question, no file.
  const std::string images = data_ + "CapturedImages";
  for (const std::string& way : gui_test::UnwritableFolderWays()) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(gui_test::SetFolder(images, way));
    Key(w, "alt+w");
    auto error = x_.WaitFor("Error", 10);
    ASSERT_TRUE(error) << "no \"Error\" box";
    EXPECT_TRUE(x_.Find("Wallpaper Style ?").empty());
    Sleep(0.3);
    Key(*error, "Return");
    ASSERT_TRUE(gui_test::Eventually([&] { return x_.Find("Error").empty(); }, 10));
    EXPECT_NE(access((images + "/desktopimage.bmp").c_str(), F_OK), 0);
  }
  ASSERT_TRUE(gui_test::SetFolder(images, ""));

  // Into its folder, tiled (Cancel).
  Key(w, "alt+w");
  ASSERT_TRUE(x_.WaitFor("Wallpaper Style ?", 10)) << "no style question";
  Sleep(0.3);
  gui_test::Run("xdotool key Escape");
  auto rgb = [](const cv::Vec3b& v) { return Rgb{v[2], v[1], v[0]}; };
  const Rgb bottom = rgb(kBottom), top = rgb(kTop);
  auto distance = [](const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  };
  // The root window changes once the picture is painted (seconds on a busy
  // machine).
  for (int i = 0; i < 200 && distance(x_.Pixel(2, kViewHeight - 1), bottom) > 6; ++i) Sleep(0.1);
  const cv::Mat saved = cv::imread(data_ + "CapturedImages/desktopimage.bmp", cv::IMREAD_COLOR);
  ASSERT_FALSE(saved.empty()) << "desktopimage.bmp was not written";
  EXPECT_EQ(saved.size(), cv::Size(kViewWidth, kViewHeight));
  // On a bare X server the root window shows the picture, tiled from its
  // top left corner: left of the main window, screen row 700 is the picture's
  // last (blue) row and row 701 its first (black) one again.
  const Rgb last_row = x_.Pixel(2, kViewHeight - 1), first_row = x_.Pixel(2, kViewHeight);
  EXPECT_LE(distance(last_row, bottom), 6) << last_row.r << " " << last_row.g << " " << last_row.b;
  EXPECT_LE(distance(first_row, top), 6)
      << first_row.r << " " << first_row.g << " " << first_row.b;
  Quit(program, w);
}

TEST_F(Capture, TheScreenBecomesTheBackgroundBehindTheModel) {
  // A bar wide in x and thin in z: turned a quarter round it shows narrow.
  ASSERT_TRUE(gui_test::WriteText(File("bar.obj"),
            "v -3 -0.5 -0.3\nv 3 -0.5 -0.3\nv 3 0.5 -0.3\nv -3 0.5 -0.3\n"
            "v -3 -0.5 0.3\nv 3 -0.5 0.3\nv 3 0.5 0.3\nv -3 0.5 0.3\n"
            "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 4 8 7 3\nf 1 5 8 4\nf 2 3 7 6\n"));
  Process* program = nullptr;
  const Window w = Start(program, {File("bar.obj")}, " - bar.obj");
  ASSERT_NE(w, 0u);
  const cv::Mat before = SettledView(w);
  ASSERT_FALSE(before.empty());
  const int row = kViewHeight / 2;
  const int wide = GreyRun(before, row);
  ASSERT_GT(wide, 200) << "the bar is drawn across the view";

  Key(w, "shift+v");
  Sleep(0.5);
  Key(w, "--repeat 90 --delay 5 d");  // a quarter turn about y
  Sleep(1.0);
  const cv::Mat after = SettledView(w);
  ASSERT_FALSE(after.empty());
  // The old view stays behind the turned bar: both ends of the bar as it
  // was are still there, and the picture is the right way up (dark at the
  // top, blue at the bottom; the edge rows of a repeating texture blend
  // with the opposite edge, so the rows next to them are read).
  int first = -1, last = -1;
  for (int x = 0; x < kViewWidth; ++x)
    if (IsGrey(before.at<cv::Vec3b>(row, x))) {
      if (first < 0) first = x;
      last = x;
    }
  EXPECT_TRUE(IsGrey(after.at<cv::Vec3b>(row, first + 3)));
  EXPECT_TRUE(IsGrey(after.at<cv::Vec3b>(row, last - 3)));
  EXPECT_LT(GreyRun(after, row), wide) << "the bar turned: its dark end shows";
  EXPECT_LE(MaxDifference(after.at<cv::Vec3b>(1, 500), kTop), 3);
  EXPECT_LE(MaxDifference(after.at<cv::Vec3b>(kViewHeight - 2, 500), kBottom), 3);
  Quit(program, w);
}

}  // namespace
