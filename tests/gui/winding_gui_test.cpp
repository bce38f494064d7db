// The "Triangle Winding Correction" dialog in the real program under Xvfb,
// opened from Rendering > Normals with the mouse: where it stands, and each
// of its buttons repairing a mis-wound model so that the shaded view shows
// the well-wound model's pixels again. Models are handed to the running
// program by a second start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <utility>

#include "app/ui/main_menu_table.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kDialog = "Triangle Winding Correction";


// The OBJ text with some of its faces (not the first) listed the other way:
// `pick(n)` says which of the faces after the first.
std::string WithFlippedFaces(const std::string& obj, const std::function<bool(int)>& pick) {
  std::istringstream in(obj);
  std::ostringstream out;
  std::string line;
  int face = 0;
  while (std::getline(in, line)) {
    if (line.rfind("f ", 0) == 0) {
      if (face > 0 && pick(face)) {
        std::istringstream f(line.substr(2));
        std::string a, b, c;
        f >> a >> b >> c;
        line = "f " + c + " " + b + " " + a;
      }
      ++face;
    }
    out << line << "\n";
  }
  return out.str();
}

// A flat wavy-edged disc in the XY plane facing +Z (a 2D triangulation).
std::string FlatDiscObj(bool some_clockwise) {
  std::ostringstream s;
  const int ring = 40;
  s << "v 0 0 0\n";
  for (int k = 0; k < ring; ++k) {
    const double a = 2 * M_PI * k / ring, r = 0.9 + 0.1 * std::cos(5 * a);
    s << "v " << r * std::cos(a) << " " << r * std::sin(a) << " 0\n";
  }
  for (int k = 0; k < ring; ++k) {
    const int b = 2 + k, c = 2 + (k + 1) % ring;
    if (some_clockwise && k % 3 == 1)
      s << "f 1 " << c << " " << b << "\n";
    else
      s << "f 1 " << b << " " << c << "\n";
  }
  return s.str();
}

// A Moebius strip of `columns` quads around a circle of radius 100.
std::string MoebiusObj(int columns) {
  std::ostringstream s;
  for (int i = 0; i < columns; ++i) {
    const double a = 2 * M_PI * i / columns, half = a / 2;
    for (int side : {-1, 1}) {
      const double r = 100 + side * std::cos(half);
      s << "v " << r * std::cos(a) << " " << r * std::sin(a) << " " << side * std::sin(half)
        << "\n";
    }
  }
  for (int i = 0; i < columns; ++i) {
    int b0 = 2 * i + 1, t0 = b0 + 1, b1 = 2 * ((i + 1) % columns) + 1, t1 = b1 + 1;
    if (i == columns - 1) std::swap(b1, t1);
    s << "f " << b0 << " " << b1 << " " << t1 << "\nf " << b0 << " " << t1 << " " << t0 << "\n";
  }
  return s.str();
}

using gui_test::Pixels;

// Share of pixels that differ by more than a few levels in any channel.
double Difference(const Pixels& a, const Pixels& b) {
  if (a.p.size() != b.p.size() || a.p.empty()) return 1.0;
  size_t differ = 0;
  for (size_t i = 0; i < a.p.size(); ++i)
    for (int shift : {0, 8, 16}) {
      const int x = int((a.p[i] >> shift) & 0xff), y = int((b.p[i] >> shift) & 0xff);
      if (std::abs(x - y) > 6) {
        ++differ;
        break;
      }
    }
  return double(differ) / double(a.p.size());
}

class Winding : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    // Smooth shading: flat shading lights a flipped triangle's back face as
    // its front, so a mis-wound model would look right.
    ASSERT_NO_FATAL_FAILURE(MakeProgramFolders("sorvane-winding-gui", "is smooth on : 1\n"));
  }
  void TearDown() override { QuitAndRemoveFolders(); }

  std::string File(const std::string& name) { return folder_ + "/files/" + name; }
  // Starts the program on the file, or hands the file to the running one.
  void Open(const std::string& name, const std::string& text) {
    ASSERT_TRUE(gui_test::WriteText(File(name), text));
    if (!program_) {
      program_ = std::make_unique<Process>(std::vector<std::string>{SORVANE_BIN, File(name)}, env_);
    } else {
      Process second({SORVANE_BIN, File(name)}, env_);
      ASSERT_EQ(second.WaitExit(30), 0) << "the second start did not hand over " << name;
    }
    auto w = x_.WaitFor(kTitle + " - " + name, 30);
    ASSERT_TRUE(w) << "the program did not open " << name;
    window_ = *w;
  }

  // Rendering > Normals > "Fix Triangle Winding and Normals" with the mouse;
  // the dialog.
  std::optional<Window> OpenDialog() {
    return OpenFromMenu("Rendering/Normals/Fix Triangle Winding and Normals", kDialog);
  }
  Window Dialog() {
    std::vector<Window> open = x_.Find(kDialog);
    if (!open.empty()) return open.front();
    std::optional<Window> w = OpenDialog();
    EXPECT_TRUE(w) << "no dialog";
    return w ? *w : 0;
  }
  // Clicks the button at `y` of the dialog (each 190 x 20 at x 10).
  void Press(int y) {
    const Window d = Dialog();
    ASSERT_NE(d, 0u);
    // Opening a file raises the main window over it.
    Xdo("windowraise " + std::to_string(d));
    ASSERT_TRUE(Eventually([&] {
      const std::vector<Window> stack = x_.Windows();
      return !stack.empty() && stack.back() == d;
    })) << "the dialog stays under the main window";
    const XWindowAttributes a = x_.Geometry(d);
    ClickAt(a.x + 105, a.y + y + 10);
    AwayFromDialogs();
  }
  // The middle of the 3D view, right of where the dialog stands.
  Pixels View() { return ViewPatch(240, 240, 60, 0); }
  // Once the model is drawn in it (a lit grey pixel: the background runs
  // from black to blue without red) and has stopped changing: a view read
  // before its first frame with the model would be a wrong reference.
  Pixels SettledView() {
    EXPECT_TRUE(Eventually([&] {
      const Pixels v = View();
      return std::any_of(v.p.begin(), v.p.end(), [](uint32_t q) { return (q >> 16 & 255) > 80; });
    })) << "the view shows no model";
    return Settled([&] { return View(); });
  }
  // The view shows the reference (within a few stray pixels).
  bool ShowsReference(const Pixels& reference) {
    const bool ok = Eventually([&] { return Difference(View(), reference) < 0.002; }, 15);
    if (!ok) std::fprintf(stderr, "%.4f of the pixels differ\n", Difference(View(), reference));
    return ok;
  }
};

TEST_F(Winding, EachButtonRepairsAMisWoundModel) {
  std::mt19937 rng(5);
  const std::string sphere = gui_test::UvSphereObj(40, 20, [] { return 1.0; });
  const std::string scattered = WithFlippedFaces(sphere, [](int f) { return f % 7 == 3; });
  const std::string patches = WithFlippedFaces(sphere, [&](int f) { return (f / 40) % 3 == 1; });

  Open("sphere.obj", sphere);
  AwayFromDialogs();
  const Pixels good_sphere = SettledView();

  // The dialog from the menu, beside the main window; a second pick keeps
  // the one window.
  std::optional<Window> dialog = OpenDialog();
  ASSERT_TRUE(dialog);
  const XWindowAttributes g = Main(), d = x_.Geometry(*dialog);
  EXPECT_EQ(d.x, g.x + 10);
  EXPECT_EQ(d.y, g.y + 60);
  EXPECT_EQ(d.width, 210);
  EXPECT_EQ(d.height, 205);
  OpenDialog();
  Sleep(0.5);
  EXPECT_EQ(x_.Find(kDialog).size(), 1u);

  struct Step {
    const char* file;
    const std::string* text;
    int button_y;
  };
  const Step steps[] = {{"patches1.obj", &patches, 55},
                        {"patches2.obj", &patches, 80},
                        {"scattered.obj", &scattered, 105}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.file);
    Open(s.file, *s.text);
    AwayFromDialogs();
    const Pixels broken = SettledView();
    EXPECT_GT(Difference(broken, good_sphere), 0.01) << "the mis-wound sphere looks right";
    Press(s.button_y);
    EXPECT_TRUE(ShowsReference(good_sphere)) << "not repaired";
  }

  Open("disc.obj", FlatDiscObj(false));
  AwayFromDialogs();
  const Pixels good_disc = SettledView();
  Open("disc_cw.obj", FlatDiscObj(true));
  AwayFromDialogs();
  EXPECT_GT(Difference(SettledView(), good_disc), 0.01) << "the mis-wound disc looks right";
  Press(30);
  EXPECT_TRUE(ShowsReference(good_disc)) << "the view-point fix did not repair the disc";
  EXPECT_TRUE(x_.Find("Information").empty());

  // A Moebius strip longer than the propagation's step budget: the real
  // "#E0" box once per visited pass, each answered.
  Open("moebius.obj", MoebiusObj(120000));
  Press(55);
  // The toolkit shows each box in the same window again, so the boxes are
  // counted by the answers they take: one Return each, until none comes
  // back for a few seconds.
  ASSERT_TRUE(x_.WaitFor("Information", 60)) << "no box";
  int answered = 0;
  for (double quiet = 0; quiet < 4 && answered < 10;) {
    const std::vector<Window> boxes = x_.Find("Information");
    if (boxes.empty()) {
      Sleep(0.25);
      quiet += 0.25;
      continue;
    }
    quiet = 0;
    const XWindowAttributes b = x_.Geometry(boxes.front());
    MoveTo(b.x + b.width / 2, b.y + b.height / 2);
    Xdo("key Return");
    ++answered;
    Eventually([&] { return x_.Find("Information").empty(); }, 2);
  }
  EXPECT_EQ(answered, 3);
}

}  // namespace
