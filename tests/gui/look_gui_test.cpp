// The real program under Xvfb, driven by xdotool through its menus and
// windows: the Lighting dialog (a light switched on, light 1 coloured through
// the toolkit's own chooser, Reset, the state shown again on reopening), the
// background dialog (a top colour, a bottom colour, a picture through "Set An
// Image", Reset removing it), the four themes (scheme and boxes, saved, applied at
// the next start) and the Controls window (one window, "Rot in Y" turning the
// model, the zoom kept in front of the target, Reset, ranges from the model
// size). The program is the test host: the program with a line protocol that
// reports its state; what it draws is read from the X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib's macros (None, Status) clash with names above.
#include "menu_driver.h"
#include "x_driver.h"

namespace {

using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The host with its standard input and output on pipes.
class Host {
 public:
  Host(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      close(in[1]);
      close(out[0]);
      gui_test::ExecWithEnvironment(argv, env);
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Host() {
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Sends a request and returns its one-line answer ("" on time-out); the
  // program's own lines on standard output are passed over.
  std::string Ask(const std::string& request, double seconds = 10) {
    const std::string line = request + "\n";
    if (write(to_, line.data(), line.size()) != ssize_t(line.size())) return "";
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(gui_test::LoadScaled(seconds));
    const std::string marker = "reply ";
    while (std::chrono::steady_clock::now() < end) {
      for (size_t nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
        std::string answer = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        if (answer.rfind(marker, 0) == 0) return answer.substr(marker.size());
      }
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        char chunk[4096];
        const ssize_t n = read(from_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer_.append(chunk, size_t(n));
      }
    }
    return "";
  }
  std::optional<int> WaitExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(gui_test::LoadScaled(seconds));
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      Sleep(0.02);
    }
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buffer_;
};

// "key=value key=value ..." as a map.
std::map<std::string, std::string> Parse(const std::string& line) {
  std::map<std::string, std::string> m;
  std::istringstream s(line);
  for (std::string token; s >> token;) {
    const size_t eq = token.find('=');
    if (eq != std::string::npos) m[token.substr(0, eq)] = token.substr(eq + 1);
  }
  return m;
}

std::vector<double> Numbers(const std::string& text) {
  std::vector<double> v;
  std::string t = text;
  for (char& c : t)
    if (c == ',' || c == ':') c = ' ';
  std::istringstream s(t);
  for (double x; s >> x;) v.push_back(x);
  return v;
}


// A cube from -1 to 1 (its barycentre is the origin: S = 6 after the import).
const char* const kCube =
    "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
    "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";

class Look : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-look-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const std::string& d :
         {std::string("/run"), std::string("/home"), std::string("/home/.fltk"),
          std::string("/home/.fltk/fltk.org"), std::string("/home/Documents"),
          std::string("/home/Documents/SORVANE SCANNER")})
      ASSERT_EQ(mkdir((folder_ + d).c_str(), 0700), 0) << d;
    // The toolkit's own file chooser, not the desktop's.
    ASSERT_TRUE(gui_test::WriteOwnChooserPreference(folder_ + "/home"));
    env_ = {"XDG_RUNTIME_DIR=" + folder_ + "/run", "HOME=" + folder_ + "/home"};
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/cube.obj", kCube));
    // A red picture, 4 x 4.
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/red.ppm", "P6\n4 4\n255\n" + std::string(16 * 3, '\0')));
    std::string red = gui_test::ReadFile(folder_ + "/red.ppm");
    for (size_t i = red.size() - 48; i < red.size(); i += 3) red[i] = char(255);
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/red.ppm", red));
    // The program's choosers start in its folder, this one.
    ASSERT_EQ(chdir(folder_.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  // Starts the host (with the cube or an empty view) and waits for its window.
  std::unique_ptr<Host> Start(bool with_cube) {
    std::vector<std::string> argv = {LOOK_HOST_BIN};
    if (with_cube) argv.push_back(folder_ + "/cube.obj");
    auto host = std::make_unique<Host>(argv, env_);
    EXPECT_TRUE(x_.WaitFor(kTitle + (with_cube ? " - cube.obj" : ""), 20)) << "no main window";
    Sleep(1.0);
    state_ = Parse(host->Ask("state"));
    const auto menu = Parse(host->Ask("menu"));
    titles_.clear();
    for (const auto& [k, v] : menu) titles_[k] = std::atoi(v.c_str());
    view_ = Numbers(state_["view"]);
    EXPECT_EQ(view_.size(), 4u);
    return host;
  }
  std::map<std::string, std::string>& Refresh(Host& host) {
    Sleep(0.3);  // the idle pass draws a frame
    state_ = Parse(host.Ask("state"));
    return state_;
  }
  void Pick(const std::string& path) {
    const std::string title = path.substr(0, path.find('/'));
    ASSERT_TRUE(titles_.count(title)) << title;
    ASSERT_TRUE(gui_test::PickMenu(x_, titles_[title], titles_["y"], path)) << path;
  }
  // Clicks at (dx, dy) in the window whose screen position the state gives.
  void ClickIn(const std::string& at_key, int dx, int dy) {
    const std::vector<double> at = Numbers(state_[at_key]);
    ASSERT_EQ(at.size(), 2u) << at_key << " not in the state";
    Xdo("mousemove " + std::to_string(int(at[0]) + dx) + " " + std::to_string(int(at[1]) + dy) +
        " click 1");
  }
  void Xdo(const std::string& arguments) {
    ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.2);
  }
  // Keys to the main window (keyboard focus follows the pointer).
  void KeyToMain(const std::string& key) {
    const std::vector<double> main = Numbers(state_["main"]);
    Xdo("mousemove " + std::to_string(int(main[0]) + 500) + " " + std::to_string(int(main[1]) + 300) +
        " key " + key);
  }
  // A pixel of the view, at (dx, dy) from its top-left corner.
  Rgb ViewPixel(int dx, int dy) { return x_.Pixel(int(view_[0]) + dx, int(view_[1]) + dy); }
  int ViewW() const { return int(view_[2]); }
  int ViewH() const { return int(view_[3]); }
  // The lit grey of the model along a view row: first and last column (the
  // right end of the view, where a window may lie, left out).
  std::pair<int, int> GreyExtent(int row) {
    XImage* line = XGetImage(x_.display(), DefaultRootWindow(x_.display()), int(view_[0]),
                             int(view_[1]) + row, unsigned(ViewW()), 1, AllPlanes, ZPixmap);
    int first = -1, last = -1;
    for (int c = 0; line && c < ViewW() - 80; ++c) {
      const unsigned long p = XGetPixel(line, c, 0);
      const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
      if (std::abs(r - b) < 20 && std::abs(g - b) < 20 && r > 20) {
        if (first < 0) first = c;
        last = c;
      }
    }
    if (line) XDestroyImage(line);
    return {first, last};
  }

  std::string folder_;
  std::vector<std::string> env_;
  XServer x_;
  std::map<std::string, std::string> state_;
  std::map<std::string, int> titles_;
  std::vector<double> view_;
};

int Brightness(const Rgb& p) { return p.r + p.g + p.b; }

TEST_F(Look, LightingDialogSwitchesAndColoursLightsAndShowsItsStateAgain) {
  auto host = Start(true);
  // A point of the cube's front face.
  const int fx = ViewW() / 2 + 60, fy = ViewH() / 2 + 60;
  const Rgb before = ViewPixel(fx, fy);
  ASSERT_GT(before.r, 90) << "the cube's face";

  Pick("Rendering/Render/Lighting");
  ASSERT_TRUE(x_.WaitFor("Lighting", 5));
  EXPECT_EQ(Refresh(*host)["lighting"], "1");
  const std::vector<double> main = Numbers(state_["main"]), at = Numbers(state_["lighting_at"]);
  EXPECT_EQ(at[0], main[0] + 10);
  EXPECT_EQ(at[1], main[1] + 60);

  // Light-2 shines from +x onto the face turned 15 degrees towards it.
  ClickIn("lighting_at", 55, 45);
  EXPECT_EQ(Refresh(*host)["lights"], "1,1,0,0,0");
  const Rgb two = ViewPixel(fx, fy);
  EXPECT_GE(Brightness(two), Brightness(before) + 15);

  // Color-1: the toolkit's chooser in HSV from white; saturation 1 is red.
  ClickIn("lighting_at", 155, 20);
  auto chooser = x_.WaitFor("New color:", 5);
  ASSERT_TRUE(chooser) << "no colour chooser";
  Sleep(0.3);
  XWindowAttributes g = x_.Geometry(*chooser);
  Xdo("mousemove " + std::to_string(g.x + 177) + " " + std::to_string(g.y + 82) +
      " click 1 key ctrl+a type 1");
  Xdo("key Tab");
  Xdo("mousemove " + std::to_string(g.x + 57) + " " + std::to_string(g.y + 177) + " click 1");
  EXPECT_EQ(Refresh(*host)["diffuse0"], "1,0,0,1");
  const Rgb red = ViewPixel(fx, fy);
  EXPECT_GT(red.r, red.g + 60);
  EXPECT_GT(red.r, red.b + 60);

  // Reset: light 1 alone and white again.
  ClickIn("lighting_at", 165, 185);
  Refresh(*host);
  EXPECT_EQ(state_["lights"], "1,0,0,0,0");
  EXPECT_EQ(state_["diffuse0"], "1,1,1,1");
  EXPECT_EQ(state_["lighting_buttons"], "1,0,0,0,0");
  const Rgb after = ViewPixel(fx, fy);
  EXPECT_NEAR(after.r, before.r, 2);
  EXPECT_NEAR(after.g, before.g, 2);

  // Light-3 on, two-sided lighting off, the dialog closed with Escape and
  // picked again: it shows the state in force.
  ClickIn("lighting_at", 55, 70);
  ClickIn("lighting_at", 65, 185);
  Refresh(*host);
  EXPECT_EQ(state_["two_sided"], "0");
  EXPECT_EQ(state_["gl_two_sided"], "0");
  ClickIn("lighting_at", 100, 150);  // the frame, to give the window the keys
  Xdo("key Escape");
  EXPECT_EQ(Refresh(*host)["lighting"], "0");
  Pick("Rendering/Render/Lighting");
  Refresh(*host);
  EXPECT_EQ(state_["lighting_buttons"], "1,0,1,0,0");
  EXPECT_EQ(state_["lighting_two_sided"], "0");
  EXPECT_EQ(x_.Find("Lighting").size(), 1u);

  // A material preset turns two-sided lighting on again, and the dialog says so.
  Pick("Rendering/Material/9.   Gold");
  Refresh(*host);
  EXPECT_EQ(state_["two_sided"], "1");
  EXPECT_EQ(state_["lighting_two_sided"], "1");
  const Rgb gold = ViewPixel(fx, fy);
  EXPECT_GT(gold.r, gold.b + 40);
}

TEST_F(Look, BackgroundColoursFollowTheChoosersAndResetRemovesThePicture) {
  auto host = Start(false);
  Pick("Tools/Background Color");
  ASSERT_TRUE(x_.WaitFor("Select Background Gradient Colors", 5));
  Refresh(*host);
  ASSERT_EQ(state_["background"], "1");
  EXPECT_EQ(state_["set_image_active"], "1");

  // The top chooser's red (its first value field) to 1.
  ClickIn("background_at", 282, 84);
  Xdo("key ctrl+a type 1");
  Xdo("key Tab");
  EXPECT_EQ(Refresh(*host)["top"], "1,0,0");
  const Rgb top = ViewPixel(ViewW() / 2, 1);
  EXPECT_GT(top.r, 240);
  EXPECT_LT(top.g + top.b, 20);

  // The bottom chooser's green to 0: the view's bottom and the widgets follow.
  ClickIn("background_at", 282, 136 + 210);
  Xdo("key ctrl+a type 0");
  Xdo("key Tab");
  Refresh(*host);
  EXPECT_EQ(state_["bottom"], "0.45,0,0.9");
  EXPECT_EQ(state_["progress_color"], "114:0:229");
  EXPECT_EQ(state_["slider_color"], "114:0:229");
  EXPECT_EQ(state_["window_color"], "114:0:229");
  const Rgb bottom = ViewPixel(ViewW() / 2, ViewH() - 1);
  EXPECT_NEAR(bottom.r, 114, 3);
  EXPECT_LT(bottom.g, 4);
  EXPECT_NEAR(bottom.b, 229, 3);

  // "Set An Image": a red picture replaces the gradient; Reset deletes it.
  ClickIn("background_at", 85, 437);
  auto chooser = x_.WaitFor("Open texture image file", 5);
  ASSERT_TRUE(chooser) << "no image chooser";
  Sleep(0.5);
  const XWindowAttributes g = x_.Geometry(*chooser);
  Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + g.height / 2));
  Xdo("type --delay 20 red.ppm");
  Xdo("key Return");
  for (int i = 0; i < 50 && !x_.Find("Open texture image file").empty(); ++i) Sleep(0.1);
  Refresh(*host);
  EXPECT_NE(state_["bgtex"], "0");
  const Rgb picture = ViewPixel(ViewW() / 2, ViewH() - 1);
  EXPECT_GT(picture.r, 240);
  EXPECT_LT(picture.b, 20);
  ClickIn("background_at", 235, 437);
  Refresh(*host);
  EXPECT_EQ(state_["bgtex"], "0");
  EXPECT_EQ(state_["top"], "0,0,0");
  EXPECT_EQ(state_["bottom"], "0.45,0.5,0.9");
  EXPECT_EQ(state_["progress_color"], "114:127:229");
  EXPECT_EQ(state_["slider_color"], "114:127:229");
  EXPECT_EQ(state_["window_color"], "114:127:229");
  const Rgb reset_top = ViewPixel(ViewW() / 2, 1), reset_bottom = ViewPixel(ViewW() / 2, ViewH() - 1);
  EXPECT_LT(Brightness(reset_top), 10);
  EXPECT_NEAR(reset_bottom.r, 114, 3);
  EXPECT_NEAR(reset_bottom.g, 127, 3);
  EXPECT_NEAR(reset_bottom.b, 229, 3);
}

TEST_F(Look, ThemesSetSchemeAndBoxesAndComeBackAtTheNextStart) {
  struct Theme {
    const char* item;
    int index;
    const char* scheme;
    // Boxes right after the pick (following the previous pick) and after a
    // fresh start with this theme.
    const char* picked_box;
    const char* started_box;
  } themes[] = {
      {"Aqua", 2, "plastic", "gtk_down", "gtk_down"},
      {"Gleam", 3, "gleam", "gtk_down", "down"},  // Gleam leaves the boxes as they were
      {"GTK", 0, "none", "down", "down"},
      {"Red Hat", 1, "gtk+", "down", "down"},
  };
  const std::string settings = folder_ + "/home/Documents/SORVANE SCANNER/settings.ini";
  auto host = Start(false);
  EXPECT_EQ(state_["scheme"], "gleam");  // the default start-up theme
  for (const Theme& t : themes) {
    Pick(std::string("Tools/Theme/") + t.item);
    Refresh(*host);
    EXPECT_EQ(state_["scheme"], t.scheme) << t.item;
    EXPECT_EQ(state_["theme"], std::to_string(t.index)) << t.item;
    EXPECT_EQ(state_["progress_box"], t.picked_box) << t.item;
    EXPECT_EQ(state_["slider_box"], t.picked_box) << t.item;
    EXPECT_EQ(state_["menubar_box"], "gleam_up") << t.item;
    // Tools > Save Settings (Shift+S) writes it; File > Exit (Alt+Q) ends.
    KeyToMain("shift+s");
    EXPECT_TRUE(gui_test::WaitForText(
        settings, "Set Default StartUp Window Theme : " + std::to_string(t.index), 5))
        << t.item;
    KeyToMain("alt+q");
    EXPECT_EQ(host->WaitExit(10), 0);
    host = Start(false);
    EXPECT_EQ(state_["scheme"], t.scheme) << t.item << " at the next start";
    EXPECT_EQ(state_["progress_box"], t.started_box) << t.item << " at the next start";
    EXPECT_EQ(state_["slider_box"], t.started_box) << t.item << " at the next start";
    EXPECT_EQ(state_["menubar_box"], "gleam_up") << t.item << " at the next start";
  }
}

// Where the view shows model point (x, 0, z) turned by `degrees` about y
// (camera at distance d on +z, 45 degree field of view).
double ScreenX(double x, double z, double degrees, double d, int width, int height) {
  const double a = degrees * M_PI / 180.0;
  const double xr = x * std::cos(a) + z * std::sin(a);
  const double zr = -x * std::sin(a) + z * std::cos(a);
  const double f = (height / 2.0) / std::tan(22.5 * M_PI / 180.0);
  return width / 2.0 + f * xr / (d - zr);
}

// The cube's left and right edge along the middle row.
std::pair<double, double> CubeExtent(double degrees, double d, int w, int h) {
  double lo = 1e9, hi = -1e9;
  for (int sx : {-1, 1})
    for (int sz : {-1, 1}) {
      const double px = ScreenX(sx, sz, degrees, d, w, h);
      lo = std::min(lo, px);
      hi = std::max(hi, px);
    }
  return {lo, hi};
}

TEST_F(Look, ControlsWindowTurnsAndZoomsTheCameraOnce) {
  auto host = Start(true);
  ASSERT_EQ(state_["size"], "6");
  const int row = ViewH() / 2 + 40;  // below the origin axes
  auto expected = CubeExtent(15, 6, ViewW(), ViewH());
  auto seen = GreyExtent(row);
  EXPECT_NEAR(seen.first, expected.first, 3);
  EXPECT_NEAR(seen.second, expected.second, 3);

  Pick("View/Controls");
  Pick("View/Controls");
  auto controls = x_.WaitFor("Controls", 5);
  ASSERT_TRUE(controls);
  EXPECT_EQ(x_.Find("Controls").size(), 1u) << "asked twice, one window";
  Refresh(*host);
  const std::vector<double> main = Numbers(state_["main"]), placed = Numbers(state_["controls_at"]);
  EXPECT_EQ(placed[0], main[0] + 10);
  EXPECT_EQ(placed[1], main[1] + 60);
  // Out of the cube's way, over the right end of the view.
  Xdo("windowmove " + std::to_string(*controls) + " 1100 300");
  Refresh(*host);
  EXPECT_EQ(state_["zoom_range"], "-18,18");
  EXPECT_EQ(state_["panx_range"], "-6,6");
  EXPECT_EQ(state_["pany_range"], "-6,6");

  // "Rot in Y": a click 30 degrees clockwise from the dial's top sets 30.
  ClickIn("controls_at", 142 + 26, 327 - 15);
  Refresh(*host);
  const double turned = std::atof(state_["roty"].c_str());
  EXPECT_NEAR(turned, 30.0, 0.1);
  EXPECT_EQ(state_["rotx"], "0");
  EXPECT_EQ(state_["rotz"], "0");
  expected = CubeExtent(turned, 6, ViewW(), ViewH());
  seen = GreyExtent(row);
  EXPECT_NEAR(seen.first, expected.first, 3);
  EXPECT_NEAR(seen.second, expected.second, 3);

  // "Zoom" dragged to its top end (-3 S) stops in front of the target.
  const std::vector<double> at = Numbers(state_["controls_at"]);
  Xdo("mousemove " + std::to_string(int(at[0]) + 35) + " " + std::to_string(int(at[1]) + 138) +
      " mousedown 1");
  Xdo("mousemove " + std::to_string(int(at[0]) + 35) + " " + std::to_string(int(at[1]) + 90));
  Xdo("mousemove " + std::to_string(int(at[0]) + 35) + " " + std::to_string(int(at[1]) + 20) +
      " mouseup 1");
  Refresh(*host);
  EXPECT_NEAR(std::atof(state_["zoom"].c_str()), 0.01 * 6 - 6, 1e-4);

  // Reset: the camera, not the widgets.
  ClickIn("controls_at", 150, 422);
  Refresh(*host);
  EXPECT_EQ(state_["roty"], "15");
  EXPECT_EQ(state_["zoom"], "0");
  EXPECT_EQ(state_["panx"], "0");
  EXPECT_NEAR(std::atof(state_["dial_y"].c_str()), turned, 1e-6);
  expected = CubeExtent(15, 6, ViewW(), ViewH());
  seen = GreyExtent(row);
  EXPECT_NEAR(seen.first, expected.first, 3);
  EXPECT_NEAR(seen.second, expected.second, 3);
}

}  // namespace
