// The offline road in the real program under Xvfb, driven with xdotool like a
// user: fringe patterns generated and saved from their dialog; a rendered rig
// (a spherical cap on a plane) scanned from its PNG files through "4-Step"
// and the file chooser, the points and the live mesh seen, the mesh exported
// from the module and, after "OFF Scanning", from File > Export; a
// with-reference "Linear" run with model 3 and the rig's P, L, D, W, H typed
// into the module, exported and scored against the true depth of the cap;
// the phase viewers opened from the module. The exported files are read by
// VTK and by Open3D, and the reference-free ones scored for depth too. Then,
// through the scan test host, the module's choices and boxes after each of
// its buttons against the state the scanner runs with. Last, the sample
// fringe set the start command lays out, scanned with the values of its
// settings.txt.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <vtkNew.h>
#include <vtkDataArray.h>
#include <vtkPLYReader.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include "offline_rig.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "program_window_test.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using namespace offline_rig;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kModule = "Structured Light 3D Scanning Module";
const std::string kPatternDialog = "Sinusoidal Fringe Pattern Generation";

// The texture's orange (BGR 40, 160, 220) as drawn.
bool IsOrange(unsigned long p) {
  const int r = int((p >> 16) & 255), g = int((p >> 8) & 255), b = int(p & 255);
  return r > 70 && r > g + 15 && g > b + 10;
}

vtkSmartPointer<vtkPolyData> ReadPly(const std::string& path) {
  vtkNew<vtkPLYReader> reader;
  reader->SetFileName(path.c_str());
  reader->Update();
  return reader->GetOutput();
}

// The PLY file's vertices as Open3D reads them (x y z per vertex), and its
// triangle count; nullopt when the reader cannot run or fails.
struct Open3dMesh {
  std::vector<cv::Vec3d> vertices;
  size_t triangles = 0;
};
std::optional<Open3dMesh> ReadWithOpen3d(const std::string& path) {
  if (SORVANE_OPEN3D_PYTHON[0] == '\0') return std::nullopt;
  const std::string out = path + ".open3d.txt";
  const std::string command =
      std::string("'") + SORVANE_OPEN3D_PYTHON +
      "' -c 'import sys, open3d as o3d\n"
      "m = o3d.io.read_triangle_mesh(sys.argv[1])\n"
      "with open(sys.argv[2], \"w\") as f:\n"
      "    f.write(\"%d\\n\" % len(m.triangles))\n"
      "    for v in m.vertices: f.write(\"%r %r %r\\n\" % tuple(v))\n' '" +
      path + "' '" + out + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  Open3dMesh mesh;
  std::ifstream in(out);
  if (!(in >> mesh.triangles)) return std::nullopt;
  for (double x, y, z; in >> x >> y >> z;) mesh.vertices.push_back({x, y, z});
  return mesh;
}

class OfflineScanGui : public gui_test::ProgramWindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-offline-gui"));
    ASSERT_EQ(chdir(folders_.files.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
    // The reference-free set from the collimated rig, the with-reference set
    // from the pinhole rig; the texture in orange after the fringe images.
    WriteSet("cap", Rig{false, kPitch}, false, false);
    WriteSet("capr", Rig{true, kPitch}, true, true);
    std::vector<std::string> env = folders_.env;
    env.insert(env.end(), host_env_.begin(), host_env_.end());
    program_ = std::make_unique<Process>(std::vector<std::string>{program_bin_}, env);
    auto w = x_.WaitFor(kTitle, 20);
    ASSERT_TRUE(w) << "the program did not start";
    window_ = *w;
    ASSERT_TRUE(x_.WaitMenuBarShown(window_)) << "the program's window is not drawn";
  }
  void TearDown() override {
    if (program_) {
      AwayFromDialogs();
      Xdo("key alt+q");
      EXPECT_EQ(program_->WaitExit(20), 0);
    }
    if (chdir("/") != 0) ADD_FAILURE();
    if (!HasFailure()) folders_.Remove();  // kept for a look after a failure
  }

  // The texture is orange, or (coded) names each pixel by its colour: red
  // its column, green its row, so that exported vertices can be scored.
  void WriteSet(const std::string& stem, const Rig& rig, bool with_reference, bool coded) {
    std::vector<cv::Mat> images = RenderSet(rig, 4, true);
    cv::Mat texture(kRows, kCols, CV_8UC3, cv::Scalar(40, 160, 220));
    if (coded)
      for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) texture.at<cv::Vec3b>(r, c) = cv::Vec3b(128, uchar(r), uchar(c));
    images.push_back(texture);
    if (with_reference)
      for (const cv::Mat& m : RenderSet(rig, 4, false)) images.push_back(m);
    for (size_t i = 0; i < images.size(); ++i)
      ASSERT_TRUE(cv::imwrite(File(stem + "_" + std::to_string(1000000 + i) + ".png"), images[i]));
  }
  std::string File(const std::string& name) const { return folders_.files + "/" + name; }

  // A click at (x, y) inside a window.
  void ClickIn(Window w, int x, int y) {
    const XWindowAttributes g = x_.Geometry(w);
    ClickAt(g.x + x, g.y + y);
  }
  // 3D Scanning's item `item` of its five, by a click at its height.
  bool OpenScanningItem(int item) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!x_.OpenMenuBar(window_)) continue;
      bool arrived = true;
      for (int i = 0; i < 5 && arrived; ++i) arrived = x_.MenuKey("Right");
      if (!arrived) continue;
      std::optional<Window> menu;
      int tallest = 0;
      for (Window w : x_.OpenMenus()) {
        const XWindowAttributes a = x_.Geometry(w);
        if (a.height > tallest) tallest = a.height, menu = w;
      }
      if (!menu) continue;
      const XWindowAttributes a = x_.Geometry(*menu);
      ClickAt(a.x + a.width / 2, a.y + 2 + (a.height - 4) * (2 * item + 1) / 10);
      return true;
    }
    return false;
  }
  // Waits for the box titled so and answers it with Return.
  void Confirm(const std::string& title) {
    auto box = x_.WaitFor(title, 60);
    ASSERT_TRUE(box) << "no \"" << title << "\" box";
    ASSERT_TRUE(x_.WaitShown(*box)) << "the \"" << title << "\" box is not drawn";
    ASSERT_TRUE(x_.KeyOver(*box, "Return"));
    ASSERT_TRUE(Eventually([&] { return x_.Find(title).empty(); }, 10)) << title << " stays";
  }
  // The window that opened since `before` was taken.
  std::optional<Window> NewWindow(const std::set<Window>& before, double seconds = 60) {
    std::optional<Window> found;
    Eventually([&] {
      for (Window w : x_.Find(""))
        if (!before.count(w) && !x_.Geometry(w).override_redirect) found = w;
      return found.has_value();
    }, seconds);
    return found;
  }
  std::set<Window> Windows() {
    std::set<Window> all;
    for (Window w : x_.Find("")) all.insert(w);
    return all;
  }
  // Types the name into the chooser that opens and confirms it.
  void ChooseFile(const std::set<Window>& before, const std::string& name) {
    auto chooser = NewWindow(before);
    if (!chooser) {
      std::string names;
      for (Window w : x_.Find("")) names += " [" + x_.Name(w) + "]";
      if (const char* shot = std::getenv("SORVANE_SCREENSHOT"))
        gui_test::Run("import -window root '" + std::string(shot) + "'");
      FAIL() << "no chooser for " << name << "; windows:" << names;
    }
    ASSERT_TRUE(x_.WaitShown(*chooser)) << "the chooser for " << name << " is not drawn";
    const XWindowAttributes g = x_.Geometry(*chooser);
    MoveTo(g.x + g.width / 2, g.y + g.height / 2);
    Xdo("type --delay 30 '" + name + "'");
    Xdo("key Return");
  }
  // Picks item `index` (the title is 0) of the module's choice at (x, y);
  // its pop-up opens on the item the choice shows, which it keeps.
  // Keys sent before the pop-up is up go astray on a busy machine: the
  // pop-up is waited for, and gone again before the next step.
  void PickFromChoice(int x, int y, int index) {
    int& shown = shown_[x * 10000 + y];
    CloseMenus();
    bool open = false;
    for (int attempt = 0; attempt < 3 && !open; ++attempt) {
      ClickIn(module_, x, y);
      open = Eventually([&] { return MenuOpen(); }, 5);
    }
    ASSERT_TRUE(open) << "the choice at " << x << ", " << y << " did not open";
    Sleep(0.3);
    for (int i = shown; i < index; ++i) Xdo("key Down");
    for (int i = index; i < shown; ++i) Xdo("key Up");
    Xdo("key Return");
    shown = index;
    ASSERT_TRUE(Eventually([&] { return !MenuOpen(); }, 5)) << "the pop-up stays";
    Sleep(0.3);
  }
  // Replaces a spinner's or input's text at (x, y) of the module.
  void TypeInto(int x, int y, const std::string& value) {
    ClickIn(module_, x, y);
    Sleep(0.3);
    Xdo("key ctrl+a");
    Xdo("type --delay 30 '" + value + "'");
    Xdo("key Return");
  }
  // The module, beside the view.
  void OpenModule() {
    std::optional<Window> module;
    for (int attempt = 0; attempt < 3 && !module; ++attempt) {
      ASSERT_TRUE(OpenScanningItem(3));
      module = x_.WaitFor(kModule, 8);
    }
    ASSERT_TRUE(module) << "the module did not open";
    module_ = *module;
    // Clicks go by the module's place: wait until the move has happened.
    Xdo("windowmove " + std::to_string(module_) + " 555 560");
    ASSERT_TRUE(Eventually([&] {
      const XWindowAttributes g = x_.Geometry(module_);
      return g.x == 555 && g.y == 560;
    }, 10)) << "the module did not move";
    Sleep(0.5);
  }
  int OrangeInView() {
    const XWindowAttributes g = Main();
    const int top = 30, height = g.height - 80;
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), g.x, g.y + top,
                              unsigned(g.width), unsigned(height), AllPlanes, ZPixmap);
    if (!image) return 0;
    int n = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < g.width; ++x) n += IsOrange(XGetPixel(image, x, y));
    XDestroyImage(image);
    return n;
  }

  gui_test::ProgramFolders folders_;
  std::unique_ptr<Process> program_;
  // The program, and what it adds to the environment.
  std::string program_bin_ = SORVANE_BIN;
  std::vector<std::string> host_env_;
  Window module_ = 0;
  std::map<int, int> shown_;
};

TEST_F(OfflineScanGui, PatternsAndAReferenceFreeScan) {
  // Patterns: generated with the dialog's defaults and saved as BMP files.
  std::optional<Window> patterns;
  for (int attempt = 0; attempt < 3 && !patterns; ++attempt) {
    ASSERT_TRUE(OpenScanningItem(2));
    patterns = x_.WaitFor(kPatternDialog, 8);
  }
  ASSERT_TRUE(patterns) << "no pattern dialog";
  ClickIn(*patterns, 270, 50);  // "Generate"
  Confirm("Done");
  std::set<Window> before = Windows();
  ClickIn(*patterns, 270, 125);  // "Save To Disk"
  ChooseFile(before, "pat");
  Confirm("Done");
  // The default set: 512 x 512, pitch 32, vertical fringes stretched to the
  // full 8-bit range, each shifted a quarter period from the one before.
  std::vector<cv::Mat> saved;
  for (int k = 0; k < 4; ++k) {
    saved.push_back(cv::imread(File("pat_100000" + std::to_string(k) + ".bmp"), cv::IMREAD_GRAYSCALE));
    ASSERT_FALSE(saved.back().empty()) << "pattern " << k << " not saved";
    EXPECT_EQ(saved.back().size(), cv::Size(512, 512));
    double low = 0, high = 0;
    cv::minMaxLoc(saved.back(), &low, &high);
    EXPECT_LE(low, 1);
    EXPECT_GE(high, 254);
    EXPECT_EQ(cv::norm(saved.back().row(0), saved.back().row(511), cv::NORM_INF), 0);
    EXPECT_LE(cv::norm(saved.back().colRange(0, 480), saved.back().colRange(32, 512),
                       cv::NORM_INF), 1);
  }
  EXPECT_LE(cv::norm(saved[0].colRange(8, 512), saved[1].colRange(0, 504), cv::NORM_INF), 1)
      << "not a quarter period apart";
  ASSERT_TRUE(x_.KeyOver(*patterns, "Escape"));

  OpenModule();
  if (HasFatalFailure()) return;

  // The reference-free set through "4-Step" and the chooser.
  ClickIn(module_, 115, 85);  // "Quality-G"
  before = Windows();
  ClickIn(module_, 57, 112);  // "4-Step"
  ChooseFile(before, "cap_1000000.png");
  Confirm("Done");
  ClickIn(module_, 100, 250);  // "Start Point Cloud Rendering"
  Confirm("Warning");          // vertical fringes: Yes
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 15));
  AwayFromDialogs();
  int points = 0;
  EXPECT_TRUE(Eventually([&] { return (points = OrangeInView()) > 1500; }, 20))
      << "the cap's points: " << points;
  ClickIn(module_, 289, 379);  // "ON\nTriangulation"
  AwayFromDialogs();
  int mesh = 0;
  EXPECT_TRUE(Eventually([&] { return (mesh = OrangeInView()) > 2 * points; }, 20))
      << points << " then " << mesh;
  // "Barycenter" off (x and y are then the pixel's place; the live update
  // takes it), and Export " - CCW Triangles (*.ply)".
  ClickIn(module_, 171, 395);
  Sleep(1.0);
  before = Windows();
  PickFromChoice(60, 422, 3);
  ChooseFile(before, "scan.ply");
  Confirm("Done");
  // "OFF Scanning", then File > Export of the model with its colours.
  ClickIn(module_, 289, 414);
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.stl", 15));
  AwayFromDialogs();
  before = Windows();
  Xdo("key alt+x");
  ChooseFile(before, "model");
  Confirm("Warning");  // the colours too
  Confirm("Done");
  const vtkSmartPointer<vtkPolyData> scan = ReadPly(File("scan.ply"));
  const vtkSmartPointer<vtkPolyData> model = ReadPly(File("model.ply"));
  EXPECT_GT(scan->GetNumberOfPoints(), 1000);
  EXPECT_GT(scan->GetNumberOfPolys(), scan->GetNumberOfPoints());
  EXPECT_EQ(model->GetNumberOfPoints(), scan->GetNumberOfPoints());
  EXPECT_EQ(model->GetNumberOfPolys(), scan->GetNumberOfPolys());
  EXPECT_NE(scan->GetPointData()->GetArray("RGB"), nullptr) << "the CW export was picked";

  // Both files as Open3D reads them, every vertex's depth scored against the
  // collimated rig's true surface. The module's defaults hold: x and y are
  // the pixel's column and (bottom-up) row scaled to 140 x 140 (the
  // barycentre was unticked), z = (phase - c Skew / columns) Scale, so
  // z = a h + s c up to whole cycles of Scale, with a = Scale lean / pitch
  // and s = Scale (1 / pitch - Skew / columns).
  for (const char* name : {"scan.ply", "model.ply"}) {
    SCOPED_TRACE(name);
    const std::optional<Open3dMesh> mesh = ReadWithOpen3d(File(name));
    if (SORVANE_OPEN3D_PYTHON[0] == '\0') {
      std::printf("python3 with Open3D not found: the Open3D read is skipped\n");
      break;
    }
    ASSERT_TRUE(mesh) << "Open3D did not read " << name;
    EXPECT_EQ(mesh->vertices.size(), size_t(scan->GetNumberOfPoints()));
    EXPECT_EQ(mesh->triangles, size_t(scan->GetNumberOfPolys()));
    const double scale = 30.48, skew = 14.67;
    const double a = scale * kLean / kPitch, s = scale * (1.0 / kPitch - skew / kCols);
    const double sx = 140.0 / (kCols - 1), sy = 140.0 / (kRows - 1);
    std::vector<Vertex> vertices;
    for (const cv::Vec3d& p : mesh->vertices) {
      const int c = int(std::lround(p[0] / sx)), r = kRows - 1 - int(std::lround(p[1] / sy));
      ASSERT_NEAR(p[0] / sx, c, 1e-3) << "not a pixel's column";
      vertices.push_back({r, c, cv::Vec3d(p[0], p[1], (p[2] - s * c) / a)});
    }
    const DepthScore score = ScoreDepths(vertices, false, scale / a);
    std::printf("%s by Open3D: %zu vertices, %zu on the cap, %.3f within 1%%, worst %.3f\n", name,
                score.vertices, score.on_cap, score.within_1, score.worst);
    EXPECT_GT(score.on_cap, 300u);  // every third pixel ("Render" 3)
    EXPECT_GE(score.within_1, 0.99);
    EXPECT_LT(score.worst, 0.05);
  }
}

TEST_F(OfflineScanGui, WithReferenceLinearRunAndViewers) {
  std::set<Window> before;
  OpenModule();
  if (HasFatalFailure()) return;

  // With reference: "Linear" (the least-squares solver), the pinhole rig's
  // P, L, D, W, H typed, model 3, the 4-step set through the chooser.
  PickFromChoice(440, 40, 4);  // "Linear"
  TypeInto(325, 132, std::to_string(kPitch));
  TypeInto(405, 132, std::to_string(int(kL)));
  TypeInto(325, 162, std::to_string(int(kD)));
  TypeInto(405, 192, std::to_string(int((kCols - 1) * kPixel)));
  TypeInto(405, 222, std::to_string(int((kRows - 1) * kPixel)));
  PickFromChoice(370, 290, 3);  // "   3 - Aligned Projector (Perspective)"
  before = Windows();
  PickFromChoice(250, 40, 2);  // "4-Step"
  ChooseFile(before, "capr_1000000.png");
  Confirm("Done");
  ClickIn(module_, 370, 317);  // "Start Point Cloud Rendering", no question
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 15));
  Sleep(1.0);
  EXPECT_TRUE(x_.Find("Warning").empty()) << "the with-reference start asked";
  ClickIn(module_, 289, 379);  // "ON\nTriangulation": the export writes the live mesh
  Sleep(2.0);
  before = Windows();
  PickFromChoice(60, 422, 3);
  ChooseFile(before, "reference.ply");
  Confirm("Done");
  // The item shown, picked again, exports again.
  before = Windows();
  PickFromChoice(60, 422, 3);
  ChooseFile(before, "again.ply");
  Confirm("Done");
  EXPECT_EQ(ReadPly(File("again.ply"))->GetNumberOfPoints(), ReadPly(File("reference.ply"))->GetNumberOfPoints());
  // Every vertex's depth against the true height of the surface its pixel
  // sees, after the constant least squares leaves free.
  const vtkSmartPointer<vtkPolyData> ref = ReadPly(File("reference.ply"));
  vtkDataArray* rgb = ref->GetPointData()->GetArray("RGB");
  ASSERT_NE(rgb, nullptr);
  std::vector<Vertex> vertices;
  for (vtkIdType i = 0; i < ref->GetNumberOfPoints(); ++i) {
    double p[3];
    ref->GetPoint(i, p);
    vertices.push_back({int(std::lround(rgb->GetComponent(i, 1))),
                        int(std::lround(rgb->GetComponent(i, 0))), cv::Vec3d(p[0], p[1], p[2])});
  }
  const DepthScore score = ScoreDepths(vertices, true, -1);
  std::printf("with reference, Linear: %zu vertices, %zu on the cap, %.3f within 1%%, worst %.3f\n",
              score.vertices, score.on_cap, score.within_1, score.worst);
  EXPECT_GT(score.vertices, 1000u);
  EXPECT_GT(score.on_cap, 300u);
  EXPECT_GE(score.within_1, 0.99);
  EXPECT_LT(score.worst, 0.05);

  // A phase viewer: one window per title, however often it is asked for.
  for (int i = 0; i < 2; ++i) PickFromChoice(370, 345, 1);  // " Object Color Map
  const std::string viewer = " - KvqScanner Image Viewer";
  std::vector<Window> viewers;
  EXPECT_TRUE(Eventually([&] {
    viewers.clear();
    for (Window w : x_.Find("")) {
      const std::string name = x_.Name(w);
      if (name.size() > viewer.size() && name.compare(name.size() - viewer.size(), viewer.size(), viewer) == 0)
        viewers.push_back(w);
    }
    return !viewers.empty();
  }, 10)) << "no viewer";
  EXPECT_EQ(viewers.size(), 1u);
  for (Window w : viewers) x_.KeyOver(w, "Escape");
  ClickIn(module_, 289, 414);  // "OFF Scanning"
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.stl", 15));
  EXPECT_TRUE(x_.Find("Error").empty());
}

// The module's widgets against the state they stand for, through the scan
// test host (the real program that logs every box and, on a "module" line,
// each widget beside its state; its "3-Step" loads a synthetic set).
class ModuleState : public OfflineScanGui {
 protected:
  void SetUp() override {
    program_bin_ = SCAN_HOST_BIN;
    log_ = "/tmp/sorvane-module-state-" + std::to_string(getpid()) + ".log";
    commands_ = log_ + ".commands";
    std::remove(log_.c_str());
    std::ofstream(commands_).flush();
    host_env_ = {"SCAN_HOST_LOG=" + log_, "SCAN_HOST_COMMANDS=" + commands_};
    OfflineScanGui::SetUp();
  }
  void TearDown() override {
    OfflineScanGui::TearDown();
    if (!HasFailure()) {
      std::remove(log_.c_str());
      std::remove(commands_.c_str());
    }
  }
  // The host's "module" line, as field -> (shown, in force).
  std::map<std::string, std::pair<std::string, std::string>> Module() {
    const std::size_t before = gui_test::ReadFile(log_).size();
    std::ofstream(commands_, std::ios::app) << "module\n";
    std::string line;
    EXPECT_TRUE(Eventually([&] {
      const std::string text = gui_test::ReadFile(log_).substr(before);
      const std::size_t at = text.find("module|");
      if (at == std::string::npos || text.find('\n', at) == std::string::npos) return false;
      line = text.substr(at + 7, text.find('\n', at) - at - 7);
      return true;
    }, 15)) << "no module line";
    std::map<std::string, std::pair<std::string, std::string>> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) {
      // "<name> <shown> = <in force>", the name one of the known ones.
      for (const char* name : {"unwrapping", "radios", "model", "steps", "render", "barycenter",
                               "remove ref", "mesh filter", "stop/start"}) {
        const std::string n = name;
        if (field.rfind(n + " ", 0) != 0) continue;
        const std::size_t eq = field.rfind(" = ");
        fields[n] = {field.substr(n.size() + 1, eq - n.size() - 1), field.substr(eq + 3)};
      }
    }
    return fields;
  }
  // The last "Done" box's text.
  std::string LastDone() {
    const std::string text = gui_test::ReadFile(log_);
    const std::size_t at = text.rfind("Done|");
    return at == std::string::npos ? "" : text.substr(at + 5, text.find('\n', at) - at - 5);
  }

  std::string log_, commands_;
};

TEST_F(ModuleState, EveryWidgetShowsWhatTheScannerRuns) {
  OpenModule();
  if (HasFatalFailure()) return;
  // What the test set itself, for the widgets nothing else stands behind.
  std::string steps = "Phase-Shifting Algorithms", render = "3", barycenter = "1", remove_ref = "0";
  const std::vector<std::string> methods = {"Quality-G", "Flood-Fill", "MultiLevel", "Linear"};
  const std::string kUnwrapTitle = "Phase Unwrapping Algorithm";
  const std::string kModelTitle = "Phase-to-Coordinates Conv. Algorithms";
  // After each step every row agrees; the choices' pop-ups then open on
  // what they show.
  auto check = [&](const std::string& step) {
    SCOPED_TRACE(step);
    auto f = Module();
    ASSERT_EQ(f.size(), 9u);
    const auto& [unwrap, method] = f["unwrapping"];
    EXPECT_TRUE(unwrap == method || (unwrap == kUnwrapTitle && method == "Quality-G"))
        << "the unwrapping choice shows " << unwrap << ", the scanner runs " << method;
    const auto& [radio, radio_method] = f["radios"];
    EXPECT_TRUE(radio == radio_method || (radio == "none" && radio_method == "Quality-G"))
        << "the radios show " << radio << ", the scanner runs " << radio_method;
    const auto& [model_label, model] = f["model"];
    EXPECT_TRUE((model_label == kModelTitle && model == "2") ||
                model_label.find("   " + model + " - ") == 0)
        << "the model choice shows \"" << model_label << "\", the scanner converts with " << model;
    EXPECT_EQ(f["steps"].first, steps);
    EXPECT_EQ(f["render"].first, render);
    EXPECT_EQ(f["barycenter"].first, barycenter);
    EXPECT_EQ(f["remove ref"].first, remove_ref);
    EXPECT_EQ(f["mesh filter"].first, f["mesh filter"].second) << "\"Mesh Filter\" shows "
        << f["mesh filter"].first << ", the filter is " << f["mesh filter"].second;
    EXPECT_FALSE(f["stop/start"].first == "1" && f["stop/start"].second == "1")
        << "\"Stop/Start\" shows stopped while the scan updates";
    const auto index = [&](const std::string& label) {
      const auto it = std::find(methods.begin(), methods.end(), label);
      return it == methods.end() ? 0 : int(it - methods.begin()) + 1;
    };
    shown_[440 * 10000 + 40] = index(unwrap);
    shown_[370 * 10000 + 290] =
        model_label == kModelTitle ? 0 : std::atoi(model_label.c_str());
  };
  auto done_names = [&](const std::string& method_words) {
    EXPECT_NE(LastDone().find("unwrapped using " + method_words), std::string::npos) << LastDone();
  };
  auto with_reference_set = [&] {
    const std::set<Window> before = Windows();
    PickFromChoice(250, 40, 2);  // "   4-Step"
    ChooseFile(before, "capr_1000000.png");
    Confirm("Done");
    steps = "   4-Step";
  };
  auto start_with_reference = [&] {
    ClickIn(module_, 370, 317);  // "Start Point Cloud Rendering", no question
    ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 15));
    Sleep(1.0);
  };

  check("the module as it opens");
  PickFromChoice(440, 40, 4);
  check("\"Linear\" picked");
  with_reference_set();
  done_names("Linear");
  check("a 4-step set with reference, Linear");
  // The reset of the rendering start puts the method back to Quality-G.
  start_with_reference();
  check("Start Point Cloud Rendering");
  with_reference_set();
  check("the set again");
  // "Linear" picked again is a pick, and runs.
  PickFromChoice(440, 40, 4);
  with_reference_set();
  done_names("Linear");
  check("\"Linear\" again, the set again");
  ClickIn(module_, 115, 85);  // the "Quality-G" radio
  check("the Quality-G radio");
  ClickIn(module_, 171, 425);  // "Mesh Filter" on
  check("\"Mesh Filter\"");
  ClickIn(module_, 171, 395);  // "Barycenter" off
  barycenter = "0";
  ClickIn(module_, 171, 410);  // "Remove Ref." on
  remove_ref = "1";
  check("\"Barycenter\" and \"Remove Ref.\"");
  PickFromChoice(370, 290, 3);  // "   3 - Aligned Projector (Perspective)"
  ClickIn(module_, 171, 380);   // "Stop/Start": stopped
  check("model 3, stopped");
  start_with_reference();
  check("Start Point Cloud Rendering again");
  ClickIn(module_, 289, 379);  // "ON\nTriangulation"
  Sleep(1.0);
  check("ON Triangulation");
  ClickIn(module_, 289, 414);  // "OFF\nScanning": the take-over resets
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.stl", 15));
  check("OFF Scanning");
  // Without reference: Flood-Fill, a set through "4-Step" and the host's
  // ("3-Step"), rendering.
  ClickIn(module_, 115, 109);  // the "Flood-Fill" radio
  check("the Flood-Fill radio");
  std::set<Window> before = Windows();
  ClickIn(module_, 57, 112);  // "4-Step"
  ChooseFile(before, "cap_1000000.png");
  Confirm("Done");
  done_names("Flood-fill");
  check("4-Step");
  ClickIn(module_, 57, 90);  // "3-Step"
  ASSERT_TRUE(gui_test::WaitForText(log_, "loaded", 20));
  check("3-Step");
  ClickIn(module_, 100, 250);  // "Start Point Cloud Rendering"
  Confirm("Warning");          // vertical fringes: Yes
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 15));
  check("Start Point Cloud Rendering without reference");
}

// The sample fringe set (the virtual scanner's capture of a sphere of radius
// 4 on its reference plane, 12 high) as the start command's layout step puts
// it in the user-data folder, scanned as its settings.txt tells a user: each
// of its values entered in the module's with-reference group (the values
// come from the file; only where each one goes is known here), the set
// opened through the chooser, the live mesh exported and measured, then kept
// as the model.
class SampleFringeSet : public OfflineScanGui {
 protected:
  void SetUp() override {
    OfflineScanGui::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(gui_test::RunWithEnvironment(folders_.env,
                                           "'" SORVANE_LAY_OUT_SCRIPT "' > /dev/null"),
              0);
    set_ = folders_.folder + "/home/Documents/SORVANE SCANNER/Samples/fringe_images/sphere/";
  }
  std::string set_;
};

TEST_F(SampleFringeSet, ScansWithTheValuesOfItsSettingsFile) {
  // Its "Name: value" lines, in the file's order.
  std::vector<std::pair<std::string, std::string>> values;
  std::istringstream settings(gui_test::ReadFile(set_ + "settings.txt"));
  for (std::string line; std::getline(settings, line);) {
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) values.push_back({line.substr(0, colon), line.substr(colon + 2)});
  }
  ASSERT_FALSE(values.empty()) << "no settings.txt laid out";
  OpenModule();
  if (HasFatalFailure()) return;

  // The with-reference group: its fields by their labels, its choices by
  // their titles with their items (the module indents them).
  const std::map<std::string, std::pair<int, int>> fields = {
      {"Residue", {325, 102}}, {"Range", {405, 102}}, {"P", {325, 132}}, {"L", {405, 132}},
      {"D", {325, 162}},       {"Do", {405, 162}},    {"X", {325, 222}}, {"W", {405, 192}},
      {"H", {405, 222}},       {"Y", {325, 252}},     {"Z", {405, 252}}};
  struct Choice {
    int x, y;
    std::vector<std::string> items;
  };
  const std::map<std::string, Choice> choices = {
      {"Phase-Shifting Algorithms", {250, 40, {"3-Step", "4-Step", "5-Step", "7-Step"}}},
      {"Phase Unwrapping Algorithm", {440, 40, {"Quality-G", "Flood-Fill", "MultiLevel", "Linear"}}},
      {"Phase-to-Coordinates Conv. Algorithms",
       {370, 290,
        {"1 - Aligned Camera (Perspective)", "2 - Aligned Camera (Perspective)",
         "3 - Aligned Projector (Perspective)", "4 - Aligned Camera (Collimating)",
         "5 - Aligned Laser (Collimating)"}}}};
  // The step count last: its pick opens the chooser for the set.
  int step_item = 0;
  for (const auto& [name, value] : values) {
    SCOPED_TRACE(name + ": " + value);
    if (const auto f = fields.find(name); f != fields.end()) {
      TypeInto(f->second.first, f->second.second, value);
      continue;
    }
    const auto c = choices.find(name);
    ASSERT_NE(c, choices.end()) << "a value the module's group has no place for";
    const auto& items = c->second.items;
    const auto item = std::find(items.begin(), items.end(), value);
    ASSERT_NE(item, items.end()) << "not an item of the choice";
    if (name == "Phase-Shifting Algorithms")
      step_item = int(item - items.begin()) + 1;
    else
      PickFromChoice(c->second.x, c->second.y, int(item - items.begin()) + 1);
  }
  ASSERT_GT(step_item, 0) << "settings.txt names no step count";
  std::set<Window> before = Windows();
  PickFromChoice(250, 40, step_item);
  // Typed after the chooser's folder, the working one (the files folder).
  ChooseFile(before, "../home/Documents/SORVANE SCANNER/Samples/fringe_images/sphere/"
                     "sphere_1000000.bmp");
  Confirm("Done");
  ClickIn(module_, 370, 317);  // "Start Point Cloud Rendering" of the group
  ASSERT_TRUE(x_.WaitFor(kTitle + " - Untitled.pts", 15));
  ClickIn(module_, 289, 379);  // "ON\nTriangulation"
  // "Barycenter" off for the measure: x and y are then the pixel's place
  // about the image's centre, z the height over the plane.
  ClickIn(module_, 171, 395);
  Sleep(2.0);
  before = Windows();
  PickFromChoice(60, 422, 3);  // Export " - CCW Triangles (*.ply)"
  ChooseFile(before, "sample.ply");
  Confirm("Done");

  // A mesh of the plane with the sphere's front half on it.
  const vtkSmartPointer<vtkPolyData> mesh = ReadPly(File("sample.ply"));
  const vtkIdType n = mesh->GetNumberOfPoints();
  int plane = 0, sphere = 0, fitting = 0;
  double highest = 0;
  for (vtkIdType i = 0; i < n; ++i) {
    double p[3];
    mesh->GetPoint(i, p);
    const double r = std::hypot(p[0], p[1]);
    if (std::fabs(p[2]) < 0.05 && r > 4.2) ++plane;
    if (r > 3.5 || std::fabs(p[2]) < 0.05) continue;
    ++sphere;
    highest = std::max(highest, std::fabs(p[2]));
    fitting += std::fabs(std::fabs(p[2]) - std::sqrt(16 - r * r)) < 0.2;
  }
  std::printf("the sample set: %lld vertices, %lld triangles; %d on the plane, %d on the sphere "
              "(%d within 0.2 of it), highest %.3f\n",
              static_cast<long long>(n), static_cast<long long>(mesh->GetNumberOfPolys()), plane,
              sphere, fitting, highest);
  EXPECT_GT(mesh->GetNumberOfPolys(), n);
  EXPECT_GT(plane, 3000);
  EXPECT_GT(sphere, 800);
  EXPECT_GT(fitting, sphere * 95 / 100);
  EXPECT_NEAR(highest, 4.0, 0.25);

  ClickIn(module_, 289, 414);  // "OFF\nScanning": the scan becomes the model
  EXPECT_TRUE(x_.WaitFor(kTitle + " - Untitled.stl", 15));
  EXPECT_TRUE(x_.Find("Error").empty());
}

}  // namespace
