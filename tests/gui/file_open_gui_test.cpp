// The real program under Xvfb opening, appending, reloading and exporting
// real files: a file given on the command line, a file dropped on the
// window (text/uri-list through the XDND protocol), a file handed over by a
// second start (a DICOM slice by its bare name from another working folder
// too), three files dropped at once, File > Append, Reload and
// Export, and the exported file opened again; damaged files on which the
// libraries ended the program. Checked by the window title, the recent files
// the settings file keeps, what is drawn, the boxes and the written file.
#include <X11/Xatom.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "x_driver.h"

namespace {

using gui_test::Process;
using gui_test::Rgb;
using gui_test::XServer;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
const std::string kImportChooserTitle = "Open Mesh, PointCloud or Image File";

bool HasEnding(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() && text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// An OBJ box from (x0, y0, z0) to (x1, y1, z1).
std::string BoxObj(float x0, float y0, float z0, float x1, float y1, float z1) {
  std::ostringstream s;
  s << "# box\n";
  for (int i = 0; i < 8; ++i)
    s << "v " << ((i & 1) ? x1 : x0) << " " << ((i & 2) ? y1 : y0) << " " << ((i & 4) ? z1 : z0)
      << "\n";
  const int quads[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5},
                           {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
  for (const auto& q : quads)
    s << "f " << q[0] << " " << q[1] << " " << q[2] << " " << q[3] << "\n";
  return s.str();
}


void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The lit grey of the model's faces, against the view's background gradient
// from black to blue.
bool IsModelGrey(const Rgb& p) {
  return std::abs(p.r - p.b) < 20 && std::abs(p.g - p.b) < 20 && p.r > 90;
}

// Drops a text/uri-list on a window the way a file manager does: the XDND
// messages from a window of our own that owns the drag selection and hands
// the list over when the target asks for it.
class XdndSource {
 public:
  explicit XdndSource(Display* d) : d_(d) {
    source_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    for (const char* name :
         {"XdndAware", "XdndEnter", "XdndPosition", "XdndStatus", "XdndDrop", "XdndFinished",
          "XdndLeave", "XdndSelection", "XdndActionCopy", "text/uri-list"})
      atoms_.push_back(XInternAtom(d_, name, False));
  }
  ~XdndSource() { XDestroyWindow(d_, source_); }

  // True when the target accepted the drop and finished it.
  bool Drop(Window target, int root_x, int root_y, const std::string& uri_list) {
    XSetSelectionOwner(d_, AtomOf(kSelection), source_, CurrentTime);
    Send(target, AtomOf(kEnter), {long(source_), 5L << 24, long(AtomOf(kUriList)), 0, 0});
    Send(target, AtomOf(kPosition),
         {long(source_), 0, (long(root_x) << 16) | root_y, CurrentTime, long(AtomOf(kCopy))});
    bool accepted = false, finished = false, dropped = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(gui_test::LoadScaled(10));
    while (!finished && std::chrono::steady_clock::now() < end) {
      while (XPending(d_)) {
        XEvent e;
        XNextEvent(d_, &e);
        if (e.type == ClientMessage && e.xclient.message_type == AtomOf(kStatus)) {
          accepted = (e.xclient.data.l[1] & 1) != 0;
          if (accepted && !dropped) {
            Send(target, AtomOf(kDrop), {long(source_), 0, CurrentTime, 0, 0});
            dropped = true;
          }
        } else if (e.type == ClientMessage && e.xclient.message_type == AtomOf(kFinished)) {
          finished = true;
        } else if (e.type == SelectionRequest) {
          const XSelectionRequestEvent& r = e.xselectionrequest;
          XChangeProperty(d_, r.requestor, r.property, r.target, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(uri_list.data()),
                          int(uri_list.size()));
          XEvent reply{};
          reply.xselection.type = SelectionNotify;
          reply.xselection.requestor = r.requestor;
          reply.xselection.selection = r.selection;
          reply.xselection.target = r.target;
          reply.xselection.property = r.property;
          reply.xselection.time = r.time;
          XSendEvent(d_, r.requestor, False, NoEventMask, &reply);
          XFlush(d_);
        }
      }
      Sleep(0.02);
    }
    return accepted && finished;
  }

 private:
  enum Index {
    kAware,
    kEnter,
    kPosition,
    kStatus,
    kDrop,
    kFinished,
    kLeave,
    kSelection,
    kCopy,
    kUriList
  };
  Atom AtomOf(Index i) const { return atoms_[size_t(i)]; }
  void Send(Window target, Atom type, std::vector<long> data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d_;
    e.xclient.window = target;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (size_t i = 0; i < 5; ++i) e.xclient.data.l[i] = data[i];
    XSendEvent(d_, target, False, NoEventMask, &e);
    XFlush(d_);
  }

  Display* d_;
  Window source_;
  std::vector<Atom> atoms_;
};

// A private runtime folder (the single-instance socket), home (settings and
// the toolkit's own chooser instead of the desktop's) and file folder per
// test; the program runs in the file folder, where its choosers start.
class FileOpen : public ::testing::Test {
 protected:
  void SetUp() override {
    gui_test::ProgramFolders folders;
    ASSERT_TRUE(folders.Make("sorvane-files-gui"));
    folder_ = folders.folder;
    files_ = folders.files;
    env_ = folders.env;
    ASSERT_EQ(chdir(files_.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
    // A box around the origin that reaches further up z than down (its
    // barycentre is not the origin), one to its right and one to its left.
    ASSERT_TRUE(gui_test::WriteText(File("box.obj"), BoxObj(-1, -1, -1, 1, 1, 3)));
    ASSERT_TRUE(gui_test::WriteText(File("right.obj"), BoxObj(4, -1, -1, 6, 1, 1)));
    ASSERT_TRUE(gui_test::WriteText(File("left.obj"), BoxObj(-6, -1, -1, -4, 1, 1)));
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    gui_test::Run("rm -rf '" + folder_ + "'");
  }

  std::string File(const std::string& name) const { return files_ + "/" + name; }
  std::string SettingsFile() const {
    return folder_ + "/home/Documents/SORVANE SCANNER/settings.ini";
  }

  // The main window once its title ends as expected.
  std::optional<Window> WaitForTitle(const std::string& suffix, double seconds = 20) {
    return x_.WaitFor(kTitle + suffix, seconds);
  }
  // The separate stretches of the model's grey (each at least 10 pixels
  // long) along the row of the view 20 pixels below its middle, as [first,
  // last] columns: one per object drawn side by side.
  std::vector<std::pair<int, int>> GreyStretches(Window w) {
    XWindowAttributes g = x_.Geometry(w);
    const int y = g.y + 25 + (g.height - 45) / 2 + 20;
    std::vector<std::pair<int, int>> stretches;
    XImage* row = XGetImage(x_.display(), DefaultRootWindow(x_.display()), g.x, y,
                            unsigned(g.width), 1, AllPlanes, ZPixmap);
    if (!row) return stretches;
    int length = 0;
    for (int x = 0; x <= g.width; ++x) {
      bool grey = false;
      if (x < g.width) {
        const unsigned long p = XGetPixel(row, x, 0);
        grey = IsModelGrey({int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)});
      }
      if (grey) {
        ++length;
      } else {
        if (length >= 10) stretches.push_back({x - length, x - 1});
        length = 0;
      }
    }
    XDestroyImage(row);
    return stretches;
  }
  int GreyRuns(Window w) { return int(GreyStretches(w).size()); }
  // The stretches once the picture has stopped changing.
  std::vector<std::pair<int, int>> SettledStretches(Window w) {
    auto last = GreyStretches(w);
    for (int i = 0; i < 50; ++i) {
      Sleep(0.3);
      auto now = GreyStretches(w);
      if (now == last) break;
      last = now;
    }
    return last;
  }
  // Waits until that many objects are drawn along the row.
  bool WaitForObjects(Window w, int count, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(gui_test::LoadScaled(seconds));
    while (std::chrono::steady_clock::now() < end) {
      if (GreyRuns(w) == count) return true;
      Sleep(0.1);
    }
    ADD_FAILURE() << GreyRuns(w) << " objects drawn, not " << count;
    return false;
  }
  void Key(Window w, const std::string& key) { ASSERT_TRUE(x_.KeyOver(w, key)) << key; }
  void ChooseInDialog(const std::string& title, const std::string& name) {
    ASSERT_TRUE(x_.TypeIntoDialog(title, name)) << "no \"" << title << "\" chooser";
  }
  // Ends the program with File > Exit (Alt+Q), which writes the settings,
  // and returns the recent files it wrote (the first ten lines).
  std::vector<std::string> ExitAndReadRecentFiles(Process& program, Window w) {
    Key(w, "alt+q");
    EXPECT_EQ(program.WaitExit(30), 0);
    std::istringstream in(gui_test::ReadFile(SettingsFile()));
    std::vector<std::string> recent;
    for (std::string line; recent.size() < 10 && std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      recent.push_back(line);
    }
    return recent;
  }
  // The vertex and face counts and the lowest z of an ASCII PLY file.
  struct PlyFacts {
    int vertices = -1, faces = -1;
    float min_z = 1e30f;
  };
  PlyFacts ReadPly(const std::string& path) {
    PlyFacts f;
    std::istringstream in(gui_test::ReadFile(path));
    std::string line;
    while (std::getline(in, line) && line != "end_header") {
      std::sscanf(line.c_str(), "element vertex %d", &f.vertices);
      std::sscanf(line.c_str(), "element face %d", &f.faces);
    }
    for (int i = 0; i < f.vertices && std::getline(in, line); ++i) {
      float x, y, z;
      if (std::sscanf(line.c_str(), "%f %f %f", &x, &y, &z) == 3) f.min_z = std::min(f.min_z, z);
    }
    return f;
  }

  // Sends the key over the window until `done` holds: again when a busy
  // machine lost it.
  bool KeyUntil(Window w, const std::string& key, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!x_.KeyOver(w, key)) return false;
      if (gui_test::Eventually(done, 4)) return true;
    }
    return false;
  }
  // File > Export under the chooser's first entry (PLY) as `name`, and what
  // the written file holds.
  PlyFacts ExportedPly(Window w, const std::string& name) {
    Key(w, "alt+x");
    ChooseInDialog("Save File As", name);
    if (!x_.WaitFor("Done", 10)) ADD_FAILURE() << "no \"Done\" box";
    Key(w, "Return");
    return ReadPly(File(name + ".ply"));
  }

  std::string folder_, files_;
  std::vector<std::string> env_;
  XServer x_;
};

TEST_F(FileOpen, OpensTheFileOfItsCommandLine) {
  Process program({SORVANE_BIN, File("box.obj")}, env_);
  auto window = WaitForTitle(" - box.obj");
  ASSERT_TRUE(window) << "no title naming the file";
  EXPECT_TRUE(WaitForObjects(*window, 1)) << "the box is drawn";
  const auto recent = ExitAndReadRecentFiles(program, *window);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0], File("box.obj"));
}

TEST_F(FileOpen, OpensADroppedFile) {
  ASSERT_TRUE(gui_test::WriteText(File("my box.obj"), BoxObj(-1, -1, -1, 1, 1, 1)));
  Process program({SORVANE_BIN}, env_);
  auto window = WaitForTitle("");
  ASSERT_TRUE(window);
  Sleep(1.0);
  EXPECT_EQ(GreyRuns(*window), 0) << "an empty view at first";
  XWindowAttributes g = x_.Geometry(*window);
  XdndSource source(x_.display());
  // Over the middle of the 3D view, where files are dropped.
  ASSERT_TRUE(source.Drop(*window, g.x + g.width / 2, g.y + g.height / 2,
                          "file://" + files_ + "/my%20box.obj\r\n"));
  window = WaitForTitle(" - my box.obj");
  ASSERT_TRUE(window) << "the dropped file was not opened";
  EXPECT_TRUE(WaitForObjects(*window, 1));
  const auto recent = ExitAndReadRecentFiles(program, *window);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0], File("my box.obj"));
}

TEST_F(FileOpen, OpensAFileHandedOverByASecondStart) {
  Process first({SORVANE_BIN}, env_);
  auto window = WaitForTitle("");
  ASSERT_TRUE(window);
  Sleep(1.0);
  Process second({SORVANE_BIN, File("box.obj")}, env_);
  EXPECT_EQ(second.WaitExit(30), 0) << "the second start hands over and ends";
  window = WaitForTitle(" - box.obj");
  ASSERT_TRUE(window);
  EXPECT_TRUE(WaitForObjects(*window, 1));
  EXPECT_EQ(x_.Find(kTitle).size(), 1u) << "one main window";
  std::string last = File("box.obj");

  // A DICOM slice by its bare name, from a second start in the series'
  // folder (not the running program's): the program reads the series there.
  if (gui_test::Run("/usr/bin/python3 -c 'import pydicom, numpy' 2>/dev/null") == 0) {
    const std::string series = File("series");
    ASSERT_EQ(gui_test::Run("/usr/bin/python3 '" SORVANE_DICOM_SERIES_SCRIPT "' '" + series + "'"), 0);
    auto unnamed = [&] {
      return x_.MappedTopLevels([&](Window w, const XWindowAttributes& a) {
        return !a.override_redirect && a.x >= 0 && a.y >= 0 && x_.Name(w).empty();
      });
    };
    ASSERT_EQ(chdir(series.c_str()), 0);
    Process bare({SORVANE_BIN, "slice003.dcm"}, env_);
    ASSERT_EQ(chdir(files_.c_str()), 0);
    EXPECT_EQ(bare.WaitExit(30), 0);
    // The threshold prompt: its default, OK.
    ASSERT_TRUE(gui_test::Eventually([&] { return !unnamed().empty(); }, 20)) << "no prompt";
    ASSERT_TRUE(KeyUntil(unnamed().back(), "Return", [&] { return unnamed().empty(); }));
    window = WaitForTitle(" - slice003.dcm");
    ASSERT_TRUE(window) << "the series did not open";
    EXPECT_TRUE(x_.Find("Error").empty());
    // The ball's lit surface (its shading may cut the row into pieces).
    EXPECT_TRUE(gui_test::Eventually([&] { return GreyRuns(*window) >= 1; }, 10)) << "not drawn";
    last = series + "/slice003.dcm";
  } else {
    std::printf("python3-pydicom is not installed: no DICOM series handed over\n");
  }
  const auto recent = ExitAndReadRecentFiles(first, *window);
  ASSERT_FALSE(recent.empty());
  EXPECT_EQ(recent[0], last);
}

TEST_F(FileOpen, ImportsThreeDroppedFilesAtOnce) {
  Process program({SORVANE_BIN}, env_);
  auto window = WaitForTitle("");
  ASSERT_TRUE(window);
  Sleep(1.0);
  XWindowAttributes g = x_.Geometry(*window);
  XdndSource source(x_.display());
  ASSERT_TRUE(source.Drop(*window, g.x + g.width / 2, g.y + g.height / 2,
                          "file://" + File("box.obj") + "\r\nfile://" + File("right.obj") +
                              "\r\nfile://" + File("left.obj") + "\r\n"));
  window = WaitForTitle(" - box.obj");
  ASSERT_TRUE(window) << "the first file names the model";
  // All three are drawn side by side.
  EXPECT_TRUE(WaitForObjects(*window, 3));

  // The model as written: 24 vertices, the first box where its file put it
  // (not moved to its barycentre, which would lower its bottom to z = -2).
  const PlyFacts written = ExportedPly(*window, "three");
  EXPECT_EQ(written.vertices, 24);
  EXPECT_EQ(written.faces, 36);
  EXPECT_EQ(written.min_z, -1.0f);

  // Only the first file enters the recent list.
  const auto recent = ExitAndReadRecentFiles(program, *window);
  ASSERT_GE(recent.size(), 2u);
  EXPECT_EQ(recent[0], File("box.obj"));
  EXPECT_NE(recent[1], File("right.obj"));
  EXPECT_NE(recent[1], File("left.obj"));
}

TEST_F(FileOpen, AppendsReloadsExportsAndReadsBack) {
  Process program({SORVANE_BIN, File("box.obj")}, env_);
  auto window = WaitForTitle(" - box.obj");
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitForObjects(*window, 1));
  // Turn the view (key "d" turns it about y by a degree).
  const auto before_turn = SettledStretches(*window);
  for (int i = 0; i < 4; ++i) Key(*window, "--repeat 10 d");
  const auto turned = SettledStretches(*window);
  ASSERT_EQ(turned.size(), 1u);
  ASSERT_NE(turned, before_turn) << "the view did not turn";

  // File > Reload keeps the view as it was.
  Key(*window, "alt+r");
  Sleep(1.0);
  EXPECT_EQ(SettledStretches(*window), turned);

  // File > Append: the right box joins the model, nothing moves.
  Key(*window, "alt+a");
  ChooseInDialog("Open 3D Object", "right.obj");
  EXPECT_TRUE(WaitForObjects(*window, 2)) << "the appended box is drawn beside the first";
  EXPECT_TRUE(x_.WaitFor(kTitle + " - box.obj", 1)) << "the title stays";

  // File > Reload: the file alone again, in the same view.
  Key(*window, "alt+r");
  EXPECT_TRUE(WaitForObjects(*window, 1)) << "the appended box is gone";
  EXPECT_EQ(SettledStretches(*window), turned);

  // File > Export under the first entry (PLY): the extension is added.
  const PlyFacts written = ExportedPly(*window, "written");
  EXPECT_EQ(written.vertices, 8);
  EXPECT_EQ(written.faces, 12);

  // The written file opened again, handed over by a second start.
  Process second({SORVANE_BIN, File("written.ply")}, env_);
  EXPECT_EQ(second.WaitExit(30), 0);
  window = WaitForTitle(" - written.ply");
  ASSERT_TRUE(window) << "the exported file did not open";
  EXPECT_TRUE(WaitForObjects(*window, 1));
  const auto recent = ExitAndReadRecentFiles(program, *window);
  ASSERT_GE(recent.size(), 2u);
  EXPECT_EQ(recent[0], File("written.ply"));
  EXPECT_EQ(recent[1], File("box.obj")) << "appended files do not enter the list";
}

// True while a reader program (the library reads run apart) is a child of
// the program.
bool ReaderRunsUnder(pid_t program) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (const dirent* e = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    // "pid (comm) state ppid ..."
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    found |= text.substr(open + 1, close - open - 1) == "sorvane_reader" && parent == program;
  }
  closedir(proc);
  return found;
}

// Files on which the asset-import library or VTK's DICOM reader ended the
// program (crashes, aborts, hangs, memory without end), handed over one
// after the other to a program holding a box: each shows one "Error" box
// within the reader's time limit (3 s here, instead of 60), and the box
// stays the model, by its title, what is drawn and, at the end, the counts
// written out. While a hanging file is read, a key of the File menu opens
// nothing and a file handed over waits: it opens after the box.
TEST_F(FileOpen, LibraryFilesThatEndedTheProgramShowOneBoxAndKeepTheModel) {
  env_.push_back("SORVANE_READER_TIME_LIMIT=3");
  const std::string faults = files_ + "/faults/";
  ASSERT_EQ(gui_test::Run("cp -r '" SORVANE_LIBRARY_FAULTS "' '" + faults + "'"), 0);
  Process program({SORVANE_BIN, File("box.obj")}, env_);
  auto window = WaitForTitle(" - box.obj");
  ASSERT_TRUE(window);
  ASSERT_TRUE(WaitForObjects(*window, 1));
  // Windows without a name on the screen: the DICOM threshold prompt among
  // them.
  auto unnamed = [&] {
    return x_.MappedTopLevels([&](Window w, const XWindowAttributes& a) {
      return !a.override_redirect && a.x >= 0 && a.y >= 0 && x_.Name(w).empty();
    });
  };
  const char* kFiles[] = {
      "ase_assimp_segv_min.ase",     "cob_assimp_terminate.cob",  "x_text_count_int32max_segv.x",
      "lws_zeros_4k_segv.lws",       "mdl_truncated_segv.mdl",    "ac_assimp_triangulate_abort.ac",
      "q3o_head64_garbage_hang.q3o", "dae_p_list_letter_hang.dae", "dae_fuzz_timeout.dae",
      "x_binary_slow_1GB_min.x",     "dicom_mixed_sizes/zz_ball.dcm",
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const size_t unnamed_before = unnamed().size();
    Process second({SORVANE_BIN, faults + file}, env_);
    EXPECT_EQ(second.WaitExit(30), 0);
    if (HasEnding(file, ".dcm")) {
      // The threshold prompt: its default, OK.
      ASSERT_TRUE(gui_test::Eventually([&] { return unnamed().size() > unnamed_before; }, 20));
      ASSERT_TRUE(KeyUntil(unnamed().back(), "Return",
                           [&] { return unnamed().size() == unnamed_before; }));
    }
    // The time limit, and a start of the reader on a busy machine.
    auto box = x_.WaitFor("Error", 3 + 20);
    ASSERT_TRUE(box) << "no box";
    EXPECT_EQ(x_.Find("Error").size(), 1u);
    ASSERT_TRUE(KeyUntil(*box, "Return", [&] { return x_.Find("Error").empty(); }));
    // No second box follows: the program takes a command again (File >
    // Append opens its chooser).
    ASSERT_TRUE(KeyUntil(*window, "alt+a", [&] { return !x_.Find("Open 3D Object").empty(); }))
        << "the program does not take a command";
    EXPECT_TRUE(x_.Find("Error").empty());
    ASSERT_TRUE(KeyUntil(x_.Find("Open 3D Object").front(), "Escape",
                         [&] { return x_.Find("Open 3D Object").empty(); }));
    EXPECT_EQ(x_.Find(kTitle + " - box.obj").size(), 1u) << "the title changed";
    EXPECT_TRUE(WaitForObjects(*window, 1)) << "the box is not drawn";
  }
  EXPECT_TRUE(program.running());

  // The model is the box as opened: 8 vertices, 12 triangles, its bottom at
  // z = -2 after the move to its barycentre.
  const PlyFacts written = ExportedPly(*window, "kept");
  EXPECT_EQ(written.vertices, 8);
  EXPECT_EQ(written.faces, 12);
  EXPECT_EQ(written.min_z, -2.0f);

  // A busy program: while the reader hangs, File > Import's key opens no
  // chooser, and a file handed over waits for the box.
  Process hang({SORVANE_BIN, faults + "dae_fuzz_timeout.dae"}, env_);
  EXPECT_EQ(hang.WaitExit(30), 0);
  ASSERT_TRUE(gui_test::Eventually([&] { return ReaderRunsUnder(program.pid()); }, 20));
  Key(*window, "alt+i");
  Process waiting({SORVANE_BIN, File("right.obj")}, env_);
  EXPECT_EQ(waiting.WaitExit(30), 0);
  auto box = x_.WaitFor("Error", 3 + 20);
  ASSERT_TRUE(box) << "no box";
  EXPECT_TRUE(x_.Find(kImportChooserTitle).empty()) << "a chooser opened while reading";
  EXPECT_EQ(x_.Find(kTitle + " - box.obj").size(), 1u) << "the waiting file opened while reading";
  ASSERT_TRUE(KeyUntil(*box, "Return", [&] { return x_.Find("Error").empty(); }));
  window = WaitForTitle(" - right.obj");
  EXPECT_TRUE(window) << "the waiting file did not open after the box";
  EXPECT_TRUE(x_.Find(kImportChooserTitle).empty());
  EXPECT_FALSE(ReaderRunsUnder(program.pid()));
  if (window) Key(*window, "alt+q");
  EXPECT_EQ(program.WaitExit(30), 0);
}

// Pixels of the view showing the colour (r, g, b in 0..1) lit to between
// 85 % and 105 % of itself: the faces that face the light.
int PixelsOfColour(XImage* image, float r, float g, float b) {
  const float top = std::max(r, std::max(g, b)) * 255;
  int n = 0;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const float pr = float((p >> 16) & 255), pg = float((p >> 8) & 255), pb = float(p & 255);
      const float s = std::max(pr, std::max(pg, pb)) / top;
      if (s < 0.85f || s > 1.05f) continue;
      if (std::abs(pr - s * r * 255) <= 8 && std::abs(pg - s * g * 255) <= 8 &&
          std::abs(pb - s * b * 255) <= 8)
        ++n;
    }
  return n;
}

// A 3DS file of five cubes with a material each (a real file of Debian's
// assimp-testmodels) opened from the command line: every material's colour
// is drawn; exported as 3DS (the second type of the export chooser) and the
// written file opened again, as one object.
TEST_F(FileOpen, OpensAThreeDsFileInItsMaterialColoursAndExportsIt) {
  const std::string source = "/usr/share/assimp/models/3DS/cubes_with_alpha.3DS";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_EQ(gui_test::Run("cp '" + source + "' '" + files_ + "/'"), 0);
  Process program({SORVANE_BIN, File("cubes_with_alpha.3DS")}, env_);
  auto window = WaitForTitle(" - cubes_with_alpha.3DS");
  ASSERT_TRUE(window) << "no title naming the file";
  // The diffuse colours of the file's five materials (as lib3ds reads them).
  const float colours[5][3] = {{0.427451f, 0.f, 0.019608f},
                               {0.788235f, 0.482353f, 0.f},
                               {0.752941f, 0.f, 0.862745f},
                               {0.184314f, 0.243137f, 0.f},
                               {0.698039f, 0.031373f, 0.f}};
  std::vector<int> counts(5, 0);
  const bool all_shown = gui_test::Eventually([&] {
    const XWindowAttributes g = x_.Geometry(*window);
    XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), g.x, g.y,
                              unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
    if (!image) return false;
    bool all = true;
    for (int i = 0; i < 5; ++i) {
      counts[size_t(i)] = PixelsOfColour(image, colours[i][0], colours[i][1], colours[i][2]);
      all = all && counts[size_t(i)] >= 50;
    }
    XDestroyImage(image);
    return all;
  });
  EXPECT_TRUE(all_shown) << "pixels per material: " << counts[0] << " " << counts[1] << " "
                         << counts[2] << " " << counts[3] << " " << counts[4];

  // File > Export: the name typed, then "3D Studio (*.3ds)" picked from the
  // chooser's "Show:" list (the second entry), then confirmed.
  Key(*window, "alt+x");
  auto chooser = x_.WaitFor("Save File As", 10);
  ASSERT_TRUE(chooser) << "no \"Save File As\" chooser";
  Sleep(0.5);
  XWindowAttributes c = x_.Geometry(*chooser);
  const std::string at = std::to_string(c.x + c.width / 2) + " " + std::to_string(c.y + c.height / 2);
  ASSERT_EQ(std::system(("xdotool mousemove " + at + " && xdotool type --delay 30 cubes").c_str()), 0);
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(c.x + 170) + " " +
                         std::to_string(c.y + 22) + " click 1 && sleep 0.5 && xdotool key Down " +
                         "&& sleep 0.3 && xdotool key Return && sleep 0.5 && xdotool mousemove " +
                         at + " key Return")
                            .c_str()),
            0);
  ASSERT_TRUE(x_.WaitFor("Done", 10)) << "no \"Done\" box";
  Key(*window, "Return");
  const std::string written = gui_test::ReadFile(File("cubes.3ds"));
  ASSERT_GE(written.size(), 26u) << "no cubes.3ds written";
  EXPECT_EQ(written.substr(0, 2), std::string("\x4d\x4d", 2)) << "a 3DS main chunk first";

  // The written file opened again, handed over by a second start: one
  // object, drawn in the model's grey.
  Process second({SORVANE_BIN, File("cubes.3ds")}, env_);
  EXPECT_EQ(second.WaitExit(30), 0);
  window = WaitForTitle(" - cubes.3ds");
  ASSERT_TRUE(window) << "the exported file did not open";
  EXPECT_TRUE(gui_test::Eventually([&] { return GreyRuns(*window) >= 1; })) << "drawn in grey";
  Key(*window, "alt+q");
  EXPECT_EQ(program.WaitExit(30), 0);
}

// The motion-capture figure of Debian's assimp-testmodels (VRML 2.0, 24
// shapes, 8 materials) opened from the command line: every material's
// colour is drawn; exported as VRML 2.0 (the 27th type of the export
// chooser), one shape per object, and the written file opened again in the
// same colours.
TEST_F(FileOpen, OpensAVrmlFileInItsMaterialColoursAndExportsItAsVrml2) {
  const std::string source = "/usr/share/assimp/models/WRL/MotionCaptureROM.WRL";
  if (access(source.c_str(), R_OK) != 0) GTEST_SKIP() << "assimp-testmodels is not installed";
  ASSERT_EQ(gui_test::Run("cp '" + source + "' '" + files_ + "/'"), 0);
  Process program({SORVANE_BIN, File("MotionCaptureROM.WRL")}, env_);
  auto window = WaitForTitle(" - MotionCaptureROM.WRL");
  ASSERT_TRUE(window) << "no title naming the file";
  const float colours[8][3] = {{0.02353f, 0.5255f, 0.02353f}, {0.03137f, 0.4314f, 0.5255f},
                               {0.1098f, 0.1098f, 0.6941f},   {0.4235f, 0.03137f, 0.5333f},
                               {0.4431f, 0.5255f, 0.02353f},  {0.5255f, 0.02353f, 0.02353f},
                               {0.651f, 0.7922f, 0.9412f},    {0.8784f, 0.7765f, 0.3412f}};
  // Seen from above the figure hides some parts behind others: the view is
  // turned by dragging until every material has been seen. One material
  // colours only a toe of about one unit, which sits inside the body (the
  // file's transforms are not applied): it is never drawn, and the unit
  // tests find its colour in the model's colour array.
  constexpr int kHiddenToe = 4;
  auto all_colours_shown = [&](Window w) {
    std::vector<int> best(8, 0);
    auto grab = [&] {
      const XWindowAttributes g = x_.Geometry(w);
      XImage* image = XGetImage(x_.display(), DefaultRootWindow(x_.display()), g.x, g.y,
                                unsigned(g.width), unsigned(g.height), AllPlanes, ZPixmap);
      if (!image) return false;
      bool all = true;
      for (int i = 0; i < 8; ++i) {
        best[size_t(i)] = std::max(best[size_t(i)], PixelsOfColour(image, colours[i][0], colours[i][1], colours[i][2]));
        all = all && (i == kHiddenToe || best[size_t(i)] >= 5);
      }
      XDestroyImage(image);
      return all;
    };
    bool shown = gui_test::Eventually([&] { return grab() || best[2] > 0; });
    for (int turn = 0; turn < 12 && !(shown = grab()); ++turn) {
      const XWindowAttributes g = x_.Geometry(w);
      const int cx = g.x + g.width / 2, cy = g.y + g.height / 2;
      // Turns about the horizontal and the vertical axis by turns.
      const int dx = turn % 2 ? 40 : 0, dy = turn % 2 ? 0 : 40;
      auto to = [&](int k) { return std::to_string(cx + k * dx) + " " + std::to_string(cy + k * dy); };
      ASSERT_EQ(std::system(("xdotool mousemove " + to(0) + " mousedown 1 sleep 0.2 mousemove " +
                             to(1) + " sleep 0.2 mousemove " + to(2) + " sleep 0.2 mouseup 1")
                                .c_str()),
                0);
      Sleep(0.8);
    }
    std::string text;
    for (int n : best) text += std::to_string(n) + " ";
    EXPECT_TRUE(shown) << "pixels per material: " << text;
  };
  all_colours_shown(*window);

  Key(*window, "alt+x");
  auto chooser = x_.WaitFor("Save File As", 10);
  ASSERT_TRUE(chooser) << "no \"Save File As\" chooser";
  Sleep(0.5);
  XWindowAttributes c = x_.Geometry(*chooser);
  const std::string at = std::to_string(c.x + c.width / 2) + " " + std::to_string(c.y + c.height / 2);
  ASSERT_EQ(std::system(("xdotool mousemove " + at + " && xdotool type --delay 30 figure").c_str()), 0);
  ASSERT_EQ(std::system(("xdotool mousemove " + std::to_string(c.x + 170) + " " +
                         std::to_string(c.y + 22) + " click 1 && sleep 0.5 && xdotool key --delay 60 " +
                         "--repeat 26 Down && sleep 0.3 && xdotool key Return && sleep 0.5 && " +
                         "xdotool mousemove " + at + " key Return")
                            .c_str()),
            0);
  ASSERT_TRUE(x_.WaitFor("Done", 10)) << "no \"Done\" box";
  Key(*window, "Return");
  const std::string written = gui_test::ReadFile(File("figure.wrl"));
  ASSERT_EQ(written.rfind("#VRML V2.0 utf8\n", 0), 0u) << "no VRML 2.0 file written";
  size_t shapes = 0;
  for (size_t at_shape = written.find("Shape {"); at_shape != std::string::npos;
       at_shape = written.find("Shape {", at_shape + 1))
    ++shapes;
  EXPECT_EQ(shapes, 24u);

  Process second({SORVANE_BIN, File("figure.wrl")}, env_);
  EXPECT_EQ(second.WaitExit(30), 0);
  window = WaitForTitle(" - figure.wrl");
  ASSERT_TRUE(window) << "the exported file did not open";
  all_colours_shown(*window);
  Key(*window, "alt+q");
  EXPECT_EQ(program.WaitExit(30), 0);
}

}  // namespace
