// The real program under Xvfb drawing through shaders and textures, driven
// by its menus and windows with xdotool and checked by the pixels on the
// screen: the "Default" program against its formula computed here, the ten
// effects against the fixed pipeline and each other, transparency over the
// background, "Reset", images laid linearly on a square and per face on a
// cube, the projector's "Near/Far", and background pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "app/view/material.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const char* const kEffects[] = {"Transparent", "Color Gradient", "Normal Gradient", "Dots",
                                "Glass",       "Kill",           "Toon",            "Wood",
                                "Gold",        "Shiny Surface"};
// The module window's buttons from the top ("Default" is the seventh).
const int kEffectButton[] = {0, 1, 2, 3, 4, 5, 7, 8, 9, 10};

using gui_test::Eventually;
using gui_test::Sleep;


std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A unit sphere around the origin, fine enough that its shading at the
// centre of the view is the surface's own.
std::string SphereObj() { return gui_test::UvSphereObj(96, 48, [] { return 1.0; }); }

// A square from (-1, -1) to (1, 1) on z = 0 in 4 x 4 cells, facing the camera.
std::string SquareObj() {
  std::ostringstream s;
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) s << "v " << -1 + 0.5 * i << " " << -1 + 0.5 * j << " 0\n";
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i < 4; ++i) {
      const int a = 1 + j * 5 + i;
      s << "f " << a << " " << a + 1 << " " << a + 6 << "\n";
      s << "f " << a << " " << a + 6 << " " << a + 5 << "\n";
    }
  return s.str();
}

std::string CubeObj() {
  std::ostringstream s;
  for (int i = 0; i < 8; ++i)
    s << "v " << ((i & 1) ? 1 : -1) << " " << ((i & 2) ? 1 : -1) << " " << ((i & 4) ? 1 : -1) << "\n";
  const int quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                           {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& q : quads) {
    s << "f " << q[0] << " " << q[1] << " " << q[2] << "\n";
    s << "f " << q[0] << " " << q[2] << " " << q[3] << "\n";
  }
  return s.str();
}

// Four coloured quadrants (top left, top right, bottom left, bottom right),
// each 'r', 'g', 'b' or 'w', at the given depth.
cv::Mat Quadrants(int depth, const std::string& order = "rgbw") {
  const double full = depth == CV_16U ? 65535 : 255;
  cv::Mat image(64, 64, CV_MAKETYPE(depth, 3));
  for (int k = 0; k < 4; ++k) {
    const char c = order[size_t(k)];
    const cv::Scalar bgr(c == 'b' || c == 'w' ? full : 0, c == 'g' || c == 'w' ? full : 0,
                         c == 'r' || c == 'w' ? full : 0);
    image(cv::Rect(32 * (k % 2), 32 * (k / 2), 32, 32)).setTo(bgr);
  }
  return image;
}

// 'r', 'g', 'b', 'w' for a clearly coloured pixel (any brightness), else '?'.
char ColourClass(const Rgb& p) {
  const int hi = std::max({p.r, p.g, p.b}), lo = std::min({p.r, p.g, p.b});
  if (hi < 40) return '?';
  if (hi - lo < hi / 5) return 'w';
  if (p.r == hi && p.g < hi / 2 && p.b < hi / 2) return 'r';
  if (p.g == hi && p.r < hi / 2 && p.b < hi / 2) return 'g';
  if (p.b == hi && p.r < hi / 2 && p.g < hi / 2) return 'b';
  return '?';
}

std::string Describe(const Rgb& p) {
  return "(" + std::to_string(p.r) + ", " + std::to_string(p.g) + ", " + std::to_string(p.b) + ")";
}

// A block of screen pixels.
struct Block {
  int w = 0, h = 0;
  std::vector<Rgb> pixels;
  bool operator==(const Block& o) const {
    if (w != o.w || h != o.h) return false;
    for (size_t i = 0; i < pixels.size(); ++i)
      if (pixels[i].r != o.pixels[i].r || pixels[i].g != o.pixels[i].g || pixels[i].b != o.pixels[i].b)
        return false;
    return true;
  }
  // Mean absolute difference per channel.
  double Difference(const Block& o) const {
    double sum = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
      sum += std::abs(pixels[i].r - o.pixels[i].r) + std::abs(pixels[i].g - o.pixels[i].g) +
             std::abs(pixels[i].b - o.pixels[i].b);
    return sum / (3.0 * double(pixels.size()));
  }
};

// The program with a user-data folder of its own: the effects copied in as
// the start command copies them, and a settings file that switches off the
// overlays (axes, information cube) and sets the background and shading.
class Shading : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvane-shading-gui-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    for (const std::string& d :
         {std::string("/run"), std::string("/home"), std::string("/files"),
          std::string("/home/.fltk"), std::string("/home/.fltk/fltk.org"),
          std::string("/home/Documents"), std::string("/home/Documents/SORVANE SCANNER"),
          std::string("/home/Documents/SORVANE SCANNER/Shaders")})
      ASSERT_EQ(mkdir((folder_ + d).c_str(), 0700), 0) << d;
    ASSERT_TRUE(gui_test::WriteOwnChooserPreference(folder_ + "/home"));
    const std::string shaders = folder_ + "/home/Documents/SORVANE SCANNER/Shaders/";
    for (const char* name : {"transparent", "colors", "colors2", "dots", "glass", "kill", "toon",
                             "woodtexture", "gold", "shiny_surface"})
      for (const char* ext : {".vert", ".frag"})
        ASSERT_TRUE(gui_test::WriteText(shaders + name + ext,
                  ReadText(std::string(SORVANE_SHADERS_DIR) + "/" + name + ext)));
    env_ = {"XDG_RUNTIME_DIR=" + folder_ + "/run", "HOME=" + folder_ + "/home"};
    ASSERT_EQ(chdir((folder_ + "/files").c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  std::string File(const std::string& name) const { return folder_ + "/files/" + name; }
  void WriteSettings(const char* background, bool smooth) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "\r\n";
    text += std::string("Background Color Top : ") + background + "\r\n";
    text += std::string("Background Color Bottom : ") + background + "\r\n";
    text += "3d axis size : 0\r\nis cube on : 0\r\nis 3daxis on : 0\r\n";
    text += std::string("is smooth on : ") + (smooth ? "1" : "0") + "\r\n";
    ASSERT_TRUE(gui_test::WriteText(folder_ + "/home/Documents/SORVANE SCANNER/settings.ini", text));
  }

  // Starts the program on the file and waits for its window.
  std::unique_ptr<Process> Start(const std::string& file) {
    auto program = std::make_unique<Process>(std::vector<std::string>{SORVANE_BIN, File(file)}, env_);
    auto w = x_.WaitFor(kTitle + " - " + file, 20);
    EXPECT_TRUE(w) << "the program did not open " << file;
    if (w) {
      window_ = *w;
      EXPECT_TRUE(x_.WaitMenuBarShown(window_)) << "the window is not drawn";
    }
    return program;
  }

  // The centre of the 3D view on the screen.
  int CentreX() { return x_.Geometry(window_).x + x_.Geometry(window_).width / 2; }
  int CentreY() {
    const XWindowAttributes g = x_.Geometry(window_);
    return g.y + 25 + (g.height - 45) / 2;
  }
  int ViewTop() { return x_.Geometry(window_).y + 25; }
  int ViewBottom() {
    const XWindowAttributes g = x_.Geometry(window_);
    return g.y + g.height - 21;
  }

  void Xdo(const std::string& arguments) {
    ASSERT_EQ(gui_test::Run("xdotool " + arguments), 0) << arguments;
    Sleep(0.15);
  }
  // A key over the view.
  void Key(const std::string& key) {
    Xdo("mousemove " + std::to_string(CentreX()) + " " + std::to_string(CentreY()));
    Xdo("key " + key);
  }
  // Rendering > (submenu `sub`, counted from 0) > item `item` (from 0), by
  // the keyboard from the opened File menu.
  void RenderingMenu(int sub, int item) {
    std::string walk = "Right Right Right Right", pick;  // File, View, 2D, Create, Rendering
    for (int i = 0; i <= sub; ++i) walk += " Down";
    for (int i = 0; i < item; ++i) pick += "Down ";
    EXPECT_TRUE(x_.PickFromMenuBar(window_, walk + " Right", pick + "Return"))
        << "the Rendering menu did not open";
  }
  // A texturing item that asks for an image, and the file's name typed into
  // its "Open texture image file" chooser (which starts in the program's
  // folder, the files folder). The menu is tried again when no chooser came.
  void TexturingWithImage(int item, const std::string& name) {
    std::optional<Window> dialog;
    for (int attempt = 0; attempt < 3 && !dialog; ++attempt) {
      if (attempt) Xdo("key Escape");  // a menu left open
      RenderingMenu(0, item);
      dialog = x_.WaitFor("Open texture image file", 5);
    }
    ASSERT_TRUE(dialog) << "no chooser";
    ASSERT_TRUE(x_.WaitShown(*dialog)) << "the chooser is not drawn";
    const XWindowAttributes g = x_.Geometry(*dialog);
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + g.height / 2));
    Xdo("type --delay 20 '" + name + "'");
    Xdo("key Return");
    ASSERT_TRUE(Eventually([&] { return x_.Find("Open texture image file").empty(); }))
        << "the chooser stays";
  }
  // A block around the view's centre once the picture has stopped changing.
  Block Settled(int half = 100) {
    Block last = Grab(half);
    for (int i = 0; i < 30; ++i) {
      Sleep(0.25);
      Block now = Grab(half);
      if (now == last) return now;
      last = now;
    }
    return last;
  }
  // The block once it has changed from `before` (the program may take a
  // while to act on a click on a busy machine) and stopped changing.
  Block Changed(const Block& before, int half = 100) {
    for (int i = 0; i < 100 && Grab(half) == before; ++i) Sleep(0.1);
    return Settled(half);
  }
  Block Grab(int half) {
    Block b;
    b.w = b.h = 2 * half;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), CentreX() - half,
                              CentreY() - half, unsigned(b.w), unsigned(b.h), AllPlanes, ZPixmap);
    for (int y = 0; y < b.h; ++y)
      for (int x = 0; x < b.w; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        b.pixels.push_back({int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
      }
    XDestroyImage(image);
    return b;
  }
  Rgb At(int dx, int dy) { return x_.Pixel(CentreX() + dx, CentreY() + dy); }
  // The four samples around the centre: top left, top right, bottom left, bottom right.
  std::string Quads(int d) {
    return {ColourClass(At(-d, -d)), ColourClass(At(d, -d)), ColourClass(At(-d, d)),
            ColourClass(At(d, d))};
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

// Light 0 and the "Diffused" material as the view sets them up, through the
// "Default" fragment program for a model without colours or texture.
std::array<double, 3> DefaultFormula(const std::array<double, 3>& v, const std::array<double, 3>& n) {
  const MaterialRecord& m = DiffusedMaterial();
  const double light[3] = {0.5, 0.5, 10000};  // light 0's position
  auto normalize = [](std::array<double, 3> a) {
    const double l = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
    return std::array<double, 3>{a[0] / l, a[1] / l, a[2] / l};
  };
  auto dot = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
  };
  const auto L = normalize({light[0] - v[0], light[1] - v[1], light[2] - v[2]});
  const auto E = normalize({-v[0], -v[1], -v[2]});
  const double nl = dot(n, L);
  const auto R = normalize({-(L[0] - 2 * nl * n[0]), -(L[1] - 2 * nl * n[1]), -(L[2] - 2 * nl * n[2])});
  std::array<double, 3> out;
  for (int i = 0; i < 3; ++i) {
    // scene colour (no emission, black global ambient) + light ambient x
    // material ambient + white diffuse x material diffuse + light specular
    // (the material's) x material specular.
    const double ambient = m.ambient[i] * m.ambient[i];
    const double diffuse = 1.0 * m.diffuse[i] * std::max(nl, 0.0);
    const double specular = m.specular[i] * m.specular[i] *
                            std::pow(std::max(dot(R, E), 0.0), 0.3 * m.shininess);
    out[size_t(i)] = std::min(1.0, ambient + diffuse + specular) * 255.0;
  }
  return out;
}

TEST_F(Shading, DefaultAndTheTenEffectsOnASphere) {
  WriteSettings("1 0 0", true);
  ASSERT_TRUE(gui_test::WriteText(File("sphere.obj"), SphereObj()));
  auto program = Start("sphere.obj");
  ASSERT_TRUE(window_);
  const Block fixed = Settled();
  const Rgb fixed_centre = At(0, 0);
  EXPECT_EQ(ColourClass(fixed_centre), 'w') << "a grey sphere " << Describe(fixed_centre);

  // Rendering > Shaders > Module.
  RenderingMenu(1, 0);
  auto module = x_.WaitFor("OpenGL Shaders", 10);
  ASSERT_TRUE(module) << "no module window";
  const XWindowAttributes mg = x_.Geometry(*module);
  const XWindowAttributes wg = x_.Geometry(window_);
  EXPECT_EQ(mg.x, wg.x + 10);
  EXPECT_EQ(mg.y, wg.y + 60);
  auto click_button = [&](int k) {
    Xdo("mousemove " + std::to_string(mg.x + 115) + " " + std::to_string(mg.y + 30 + 22 * k) +
        " click 1");
  };

  // "Default": the sphere's point nearest the eye has the normal (0, 0, 1) in
  // the scene's frame and lies at (0, 0, 1); the look-at lives in the
  // projection, so the program's eye vector points at the scene's origin.
  click_button(6);
  const Block default_drawn = Changed(fixed);
  const Rgb centre = At(0, 0);
  const auto expected = DefaultFormula({0, 0, 1}, {0, 0, 1});
  EXPECT_NEAR(centre.r, expected[0], 2.0) << Describe(centre);
  EXPECT_NEAR(centre.g, expected[1], 2.0) << Describe(centre);
  EXPECT_NEAR(centre.b, expected[2], 2.0) << Describe(centre);
  EXPECT_GT(std::abs(centre.r - fixed_centre.r), 10) << "unlike the fixed pipeline";

  std::vector<Block> drawn;
  for (int e = 0; e < 10; ++e) {
    click_button(kEffectButton[e]);
    drawn.push_back(Changed(e == 0 ? default_drawn : drawn.back()));
    EXPECT_GT(drawn.back().Difference(fixed), 4.0) << kEffects[e] << " looks like the fixed pipeline";
    if (e == 0) {
      // Transparent: the red background shows through the sphere's middle.
      const Rgb p = At(0, 0);
      EXPECT_GT(p.r, 200) << Describe(p);
      EXPECT_GT(p.r - p.g, 100) << Describe(p);
      EXPECT_GT(p.r - p.b, 100) << Describe(p);
    }
  }
  for (int a = 0; a < 10; ++a)
    for (int b = a + 1; b < 10; ++b)
      EXPECT_GT(drawn[size_t(a)].Difference(drawn[size_t(b)]), 4.0)
          << kEffects[a] << " and " << kEffects[b] << " look alike";

  // "Reset": the fixed pipeline's pixels exactly.
  // On a busy machine the frame may rest a moment on its way there, so wait
  // for the fixed picture itself rather than for the first settled change.
  Xdo("mousemove " + std::to_string(mg.x + 115) + " " + std::to_string(mg.y + 340) + " click 1");
  bool restored = false;
  for (int i = 0; i < 120 && !(restored = Grab(100) == fixed); ++i) Sleep(0.25);
  EXPECT_TRUE(restored) << "Reset does not restore the fixed pipeline";
  ExitProgram(*program);
}

TEST_F(Shading, ImagesOnASquareTheProjectorAndTheBackground) {
  WriteSettings("0 0 0", false);
  ASSERT_TRUE(gui_test::WriteText(File("square.obj"), SquareObj()));
  ASSERT_TRUE(cv::imwrite(File("four.png"), Quadrants(CV_8U)));
  ASSERT_TRUE(cv::imwrite(File("four16.png"), Quadrants(CV_16U, "wbgr")));
  auto program = Start("square.obj");
  ASSERT_TRUE(window_);
  auto quads_are = [&](const std::string& expected) {
    return Eventually([&] { return Quads(100) == expected; });
  };

  // Linear coordinates: the image lies on the square top row up.
  TexturingWithImage(1, "four.png");
  EXPECT_TRUE(quads_are("rgbw")) << Quads(100);
  // A 16-bit picture shows its colours as well.
  TexturingWithImage(1, "four16.png");
  EXPECT_TRUE(quads_are("wbgr")) << Quads(100);

  // Projection: with the projector where the camera is ("Near/Far" 0), the
  // picture lies on the square as the camera sees it; the slider moves the
  // projector along its axis and the picture on the square follows.
  TexturingWithImage(3, "four.png");
  auto projector = x_.WaitFor("Translate Projector/Light Source", 10);
  ASSERT_TRUE(projector) << "no projector window";
  EXPECT_TRUE(quads_are("rgbw")) << Quads(100);
  const Block at_camera = Settled();
  const XWindowAttributes pg = x_.Geometry(*projector);
  // Press and release apart: a click's quick press and release on the
  // slider are sometimes taken as nothing.
  auto click_slider = [&](int y) {
    Xdo("mousemove " + std::to_string(pg.x + 50) + " " + std::to_string(pg.y + y));
    Xdo("mousedown 1");
    Sleep(0.2);
    Xdo("mouseup 1");
  };
  click_slider(290);  // towards +1000
  EXPECT_TRUE(Eventually([&] { return Quads(100) != "rgbw"; }));
  EXPECT_GT(Settled().Difference(at_camera), 20.0) << "the far projector changes the picture";
  // Escape closes the projector window.
  Xdo("mousemove " + std::to_string(pg.x + 40) + " " + std::to_string(pg.y + 20));
  Xdo("key Escape");
  EXPECT_TRUE(Eventually([&] { return x_.Find("Translate Projector/Light Source").empty(); }));

  // Unload Texture: the normal camera and the plain square.
  RenderingMenu(0, 4);
  EXPECT_TRUE(quads_are("wwww")) << Quads(100);

  // Background pictures: red top rows over blue, at 8 and 16 bits, and with
  // an alpha channel.
  cv::Mat top_red(64, 64, CV_8UC3, cv::Scalar(255, 0, 0));
  top_red(cv::Rect(0, 0, 64, 8)).setTo(cv::Scalar(0, 0, 255));
  cv::Mat deep;
  top_red.convertTo(deep, CV_16U, 257);
  cv::Mat alpha;
  cv::cvtColor(top_red, alpha, cv::COLOR_BGR2BGRA);
  ASSERT_TRUE(cv::imwrite(File("bg.png"), top_red));
  ASSERT_TRUE(cv::imwrite(File("bg16.png"), deep));
  ASSERT_TRUE(cv::imwrite(File("bg4.png"), alpha));
  auto top = [&] { return x_.Pixel(CentreX() - 300, ViewTop() + 3); };
  auto bottom = [&] { return x_.Pixel(CentreX() - 300, ViewBottom() - 3); };
  bool loaded = false;
  for (const char* name : {"bg.png", "bg16.png", "bg4.png"}) {
    SCOPED_TRACE(name);
    if (loaded) {
      RenderingMenu(0, 5);  // unticks: unloads, the black gradient again
      EXPECT_TRUE(Eventually([&] { return ColourClass(top()) == '?'; })) << Describe(top());
    }
    TexturingWithImage(5, name);
    loaded = true;
    EXPECT_TRUE(Eventually([&] { return ColourClass(top()) == 'r' && ColourClass(bottom()) == 'b'; }))
        << Describe(top()) << " " << Describe(bottom());
  }
  ExitProgram(*program);
}

TEST_F(Shading, FlatSurfacesTextureEveryCubeFace) {
  WriteSettings("0 0 0", false);
  ASSERT_TRUE(gui_test::WriteText(File("cube.obj"), CubeObj()));
  ASSERT_TRUE(cv::imwrite(File("four.png"), Quadrants(CV_8U)));
  auto program = Start("cube.obj");
  ASSERT_TRUE(window_);
  TexturingWithImage(2, "four.png");
  // Each view preset shows one face head-on: all four quadrants on it.
  for (const char* preset : {"1", "2", "3", "4", "5", "6"}) {
    SCOPED_TRACE(preset);
    Key(preset);
    EXPECT_TRUE(Eventually([&] {
      const std::string q = Quads(60);
      return std::set<char>(q.begin(), q.end()) == std::set<char>{'r', 'g', 'b', 'w'};
    })) << Quads(60);
  }
  ExitProgram(*program);
}

}  // namespace
