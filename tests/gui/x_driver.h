#pragma once
// Small helpers for GUI tests: start programs, find their windows on the X
// server, read pixels and send keys.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/read_only_folders.h"

namespace gui_test {

inline void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

inline int Run(const std::string& command) { return std::system(command.c_str()); }
// Runs the shell command with the extra environment entries ("NAME=value")
// a program of the test gets.
inline int RunWithEnvironment(const std::vector<std::string>& env, const std::string& command) {
  std::string line = "env";
  for (const std::string& e : env) line += " '" + e + "'";
  return Run(line + " " + command);
}

// A wait's time, written for an idle machine, stretched by how far the
// machine is oversubscribed (the last minute's load per core, at most three
// times): beside a build or other tests a program takes that much longer to
// start and to answer. A wait that is met returns at once all the same.
inline double LoadScaled(double seconds) {
  double load = 0;
  // The cores this process may run on (taskset, a container's cpuset), not
  // every core the machine has online.
  long cores = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
    cores = CPU_COUNT(&allowed);
  if (seconds <= 0 || cores < 1 || getloadavg(&load, 1) != 1) return seconds;
  return seconds * std::clamp(load / double(cores), 1.0, 3.0);
}

// Polls the condition every 0.1 s until it holds (the program may be slow
// on a busy machine); false when the (load-scaled) time ran out first.
inline bool Eventually(const std::function<bool()>& condition, double seconds = 15) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Sleep(0.1);
  }
  return true;
}

struct Rgb {
  int r, g, b;
};

// In a forked child: runs argv with extra environment entries ("NAME=value").
[[noreturn]] inline void ExecWithEnvironment(const std::vector<std::string>& argv,
                                             const std::vector<std::string>& env) {
  for (const std::string& e : env) putenv(strdup(e.c_str()));
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(strdup(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  _exit(127);
}

class Process {
 public:
  // Starts argv with extra environment entries ("NAME=value").
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    pid_ = fork();
    if (pid_ == 0) ExecWithEnvironment(argv, env);
  }
  ~Process() { Kill(SIGKILL); }
  // The exit code, or nullopt when it has not ended within the time. A start
  // loads some hundreds of shared libraries first: on a busy machine that
  // alone takes seconds, so callers allow tens of them.
  std::optional<int> WaitExit(double seconds) {
    if (pid_ <= 0) return status_;
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
    // Looked at once at least, so that a wait of 0 tells whether it ended.
    for (;;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      if (std::chrono::steady_clock::now() >= end) return std::nullopt;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  void Kill(int signal) {
    if (pid_ <= 0) return;
    kill(pid_, signal);
    WaitExit(5);
  }
  bool running() { return pid_ > 0 && !WaitExit(0); }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// A process's CPU time so far (user and system, all its threads) in clock
// ticks, from /proc/<pid>/stat; -1 when it cannot be read.
inline long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold spaces; the fields follow the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(text.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  // Fields 3 to 13 come before utime (14) and stime (15).
  for (int i = 3; i <= 13; ++i) rest >> field;
  if (!(rest >> utime >> stime)) return -1;
  return utime + stime;
}

// The process's share of one core (1 = a whole core) over `seconds` of wall
// time: its own CPU time, so that other work on the machine does not count.
inline double CoreShare(pid_t pid, double seconds) {
  const long before = CpuTicks(pid);
  const auto start = std::chrono::steady_clock::now();
  Sleep(seconds);
  const long after = CpuTicks(pid);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return double(after - before) / double(sysconf(_SC_CLK_TCK)) / wall;
}

// Waits (at most `seconds`) until the process spends no CPU time for
// `quiet` seconds: the work it was given is over. False when it never did.
inline bool WaitUntilIdle(pid_t pid, double quiet, double seconds) {
  long last = CpuTicks(pid);
  return Eventually([&] {
    Sleep(quiet);
    const long now = CpuTicks(pid);
    const bool still = now == last;
    last = now;
    return still;
  }, seconds);
}

// A window listed by XQueryTree may close before it is queried; the default
// handler would end the test on that BadWindow. Other errors go on to the
// handler that was there before.
inline XErrorHandler& EarlierXErrorHandler() {
  static XErrorHandler handler = nullptr;
  return handler;
}
inline int IgnoreClosedWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow) return 0;
  return EarlierXErrorHandler() ? EarlierXErrorHandler()(display, error) : 0;
}

class XServer {
 public:
  XServer() : display_(XOpenDisplay(nullptr)) {
    const XErrorHandler earlier = XSetErrorHandler(IgnoreClosedWindows);
    if (earlier != IgnoreClosedWindows) EarlierXErrorHandler() = earlier;
  }
  ~XServer() {
    if (display_) XCloseDisplay(display_);
  }
  Display* display() { return display_; }
  int ScreenWidth() { return DisplayWidth(display_, DefaultScreen(display_)); }
  int ScreenHeight() { return DisplayHeight(display_, DefaultScreen(display_)); }

  std::string Name(Window w) {
    char* name = nullptr;
    std::string result;
    if (XFetchName(display_, w, &name) && name) {
      result = name;
      XFree(name);
    }
    return result;
  }
  // Mapped top-level windows for which keep(window, attributes) holds, in
  // stacking order (bottom first).
  template <class Keep>
  std::vector<Window> MappedTopLevels(Keep keep) {
    std::vector<Window> found;
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count);
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes a;
      if (XGetWindowAttributes(display_, children[i], &a) && a.map_state == IsViewable &&
          keep(children[i], a))
        found.push_back(children[i]);
    }
    if (children) XFree(children);
    return found;
  }
  // Mapped top-level windows whose title starts with the prefix.
  std::vector<Window> Find(const std::string& prefix) {
    return MappedTopLevels(
        [&](Window w, const XWindowAttributes&) { return Name(w).rfind(prefix, 0) == 0; });
  }
  // Mapped windows that are not menus or tooltips (main windows, dialogs,
  // prompts).
  std::vector<Window> Windows() {
    return MappedTopLevels([](Window, const XWindowAttributes& a) { return !a.override_redirect; });
  }
  // A window mapped since `before` was taken (Windows()), once it is drawn;
  // none within the time.
  std::optional<Window> WaitForNewWindow(const std::vector<Window>& before, double seconds = 15) {
    std::optional<Window> found;
    if (!Eventually([&] {
          for (Window w : Windows())
            if (std::find(before.begin(), before.end(), w) == before.end()) found = w;
          return found.has_value();
        }, seconds) || !WaitShown(*found, seconds))
      return std::nullopt;
    return found;
  }
  // Mapped override-redirect windows: the open menus (and their title boxes).
  std::vector<Window> OpenMenus() {
    return MappedTopLevels([](Window, const XWindowAttributes& a) { return a.override_redirect; });
  }
  // A submenu open to the right of its parent: the rightmost open menu.
  std::optional<Window> OpenSubmenu() {
    std::optional<Window> rightmost;
    int left = 1 << 30, right = -1;
    for (Window w : OpenMenus()) {
      const XWindowAttributes a = Geometry(w);
      left = std::min(left, a.x);
      if (a.x > right) right = a.x, rightmost = w;
    }
    if (right > left) return rightmost;
    return std::nullopt;
  }
  bool MenusClosed() { return OpenMenus().empty(); }
  // Escape until no menu is open (a few tries).
  void CloseMenus() {
    for (int i = 0; i < 3 && !Eventually([&] { return MenusClosed(); }, 2); ++i)
      Run("xdotool key Escape");
  }
  // What the open menus show: each one's window, place and size and a hash
  // of its pixels. A key that reached a menu changes it: a menu opened or
  // closed, or the highlight moved.
  std::vector<unsigned long> MenuLook() {
    std::vector<unsigned long> look;
    for (Window w : OpenMenus()) {
      const XWindowAttributes a = Geometry(w);
      look.insert(look.end(), {w, (unsigned long)a.x, (unsigned long)a.y,
                               (unsigned long)a.width, (unsigned long)a.height});
      // Read from the root window: the menu may close meanwhile.
      const int x0 = std::max(a.x, 0), y0 = std::max(a.y, 0);
      const int x1 = std::min(a.x + a.width, ScreenWidth()), y1 = std::min(a.y + a.height, ScreenHeight());
      if (x1 <= x0 || y1 <= y0) continue;
      XImage* image = XGetImage(display_, DefaultRootWindow(display_), x0, y0, unsigned(x1 - x0),
                                unsigned(y1 - y0), AllPlanes, ZPixmap);
      if (!image) continue;
      unsigned long hash = 1469598103934665603ul;
      for (int y = 0; y < y1 - y0; ++y)
        for (int x = 0; x < x1 - x0; ++x) hash = (hash ^ XGetPixel(image, x, y)) * 1099511628211ul;
      XDestroyImage(image);
      look.push_back(hash);
    }
    return look;
  }
  // The menus' look once it has stayed the same for a quarter second (at
  // most `seconds`): a menu being drawn is not yet what it will show.
  std::vector<unsigned long> SettledMenuLook(double seconds = 5) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
    std::vector<unsigned long> last = MenuLook();
    for (;;) {
      Sleep(0.25);
      std::vector<unsigned long> now = MenuLook();
      if (now == last || std::chrono::steady_clock::now() > end) return now;
      last = now;
    }
  }
  // Sends one key (an xdotool key name) to the open menus and waits until
  // they show it and have settled. False when nothing changed within the
  // time: a busy program lost the key, or the key had nothing to do.
  // Menus that look as they did when the last key had settled have settled
  // still: a walk's next key need not wait again.
  bool MenuKey(const std::string& key, double seconds = 10) {
    std::vector<unsigned long> before = MenuLook();
    if (before != settled_look_) before = SettledMenuLook();
    Run("xdotool key " + key);
    if (!Eventually([&] { return MenuLook() != before; }, seconds)) return false;
    settled_look_ = SettledMenuLook();
    return true;
  }
  // A click on the window's menu bar at its first title, and the menu that
  // opens; false when none opened.
  bool OpenMenuBar(Window main) {
    CloseMenus();
    const XWindowAttributes g = Geometry(main);
    Run("xdotool mousemove " + std::to_string(g.x + 18) + " " + std::to_string(g.y + 12) +
        " click 1");
    return Eventually([&] { return !MenusClosed(); }, 10);
  }
  // Opens a submenu of the window's menu bar with keys: a click on the
  // bar's first title, then `walk` (xdotool key names) to where the submenu
  // opens. Menus are modal and a busy program can lose a key sent while it
  // changes menus, so each key goes alone once the menus have settled and
  // must show on them; the walk starts again from the top when one did not.
  // False when the submenu never opened.
  bool OpenMenuBarSubmenu(Window main, const std::string& walk) {
    std::istringstream in(walk);
    std::vector<std::string> keys;
    for (std::string key; in >> key;) keys.push_back(key);
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!OpenMenuBar(main)) continue;
      bool arrived = true;
      for (const std::string& key : keys)
        if (!(arrived = MenuKey(key))) break;
      if (arrived && OpenSubmenu()) return true;
      std::fprintf(stderr, "OpenMenuBarSubmenu: \"%s\" did not arrive, tried again\n", walk.c_str());
    }
    CloseMenus();
    return false;
  }
  // OpenMenuBarSubmenu, then `pick` (key names ending in Return) into the
  // open submenu, each key but the last shown on it before the next; the
  // whole walk again when one was lost. Every key must move the highlight.
  bool PickFromMenuBar(Window main, const std::string& walk, const std::string& pick) {
    std::istringstream in(pick);
    std::vector<std::string> keys;
    for (std::string key; in >> key;) keys.push_back(key);
    if (keys.empty()) return false;
    for (int attempt = 0; attempt < 4; ++attempt) {
      if (!OpenMenuBarSubmenu(main, walk)) return false;
      bool arrived = true;
      for (std::size_t i = 0; i + 1 < keys.size() && arrived; ++i) arrived = MenuKey(keys[i]);
      if (!arrived) continue;
      Run("xdotool key " + keys.back());
      return Eventually([&] { return MenusClosed(); }, 10);
    }
    CloseMenus();
    return false;
  }
  // WaitShown for a main window: its menu bar drawn.
  bool WaitMenuBarShown(Window main, double seconds = 15) { return WaitShown(main, seconds, 25); }
  std::optional<Window> WaitFor(const std::string& prefix, double seconds, std::size_t count = 1) {
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
    while (std::chrono::steady_clock::now() < end) {
      std::vector<Window> w = Find(prefix);
      if (w.size() >= count) return w.back();
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }
  // The window's pixels on the screen (0xRRGGBB, row by row), its top `rows`
  // rows only when that is positive; empty when it is closed or off the
  // screen.
  std::vector<unsigned long> WindowPixels(Window w, int rows = 0) {
    const XWindowAttributes a = Geometry(w);
    const int x0 = std::max(a.x, 0), y0 = std::max(a.y, 0);
    const int x1 = std::min(a.x + a.width, ScreenWidth());
    const int y1 = std::min(a.y + (rows > 0 ? std::min(rows, a.height) : a.height), ScreenHeight());
    std::vector<unsigned long> pixels;
    if (a.map_state != IsViewable || x1 <= x0 || y1 <= y0) return pixels;
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x0, y0, unsigned(x1 - x0),
                              unsigned(y1 - y0), AllPlanes, ZPixmap);
    if (!image) return pixels;
    for (int y = 0; y < y1 - y0; ++y)
      for (int x = 0; x < x1 - x0; ++x) pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
    XDestroyImage(image);
    return pixels;
  }
  // Waits until the window shows something drawn (more than one colour) that
  // has stayed the same for a quarter second: a window just mapped may not
  // be drawn yet, and one being drawn does not yet take keys where they
  // belong. Only the top `rows` rows when that is positive (a main window's
  // menu bar: its view may move). False when that did not come within the
  // time.
  bool WaitShown(Window w, double seconds = 15, int rows = 0) {
    std::vector<unsigned long> last;
    return Eventually([&] {
      std::vector<unsigned long> now = WindowPixels(w, rows);
      const bool drawn = !now.empty() &&
                         std::any_of(now.begin(), now.end(), [&](unsigned long p) { return p != now[0]; });
      const bool same = drawn && now == last;
      last = std::move(now);
      if (!same) Sleep(0.15);
      return same;
    }, seconds);
  }
  XWindowAttributes Geometry(Window w) {
    XWindowAttributes a{};
    XGetWindowAttributes(display_, w, &a);
    return a;
  }
  // Sends the xdotool key arguments with the pointer over the window's
  // middle (keys go where the pointer is when no window manager runs).
  bool KeyOver(Window w, const std::string& key) {
    XWindowAttributes g = Geometry(w);
    return std::system(("xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
                        std::to_string(g.y + g.height / 2) + " && xdotool key " + key)
                           .c_str()) == 0;
  }
  // Types a name into the chooser titled so (its input starts in the
  // program's folder) and confirms it; false when no such chooser opens.
  bool TypeIntoDialog(const std::string& title, const std::string& name) {
    auto dialog = WaitFor(title, 10);
    if (!dialog || !WaitShown(*dialog)) return false;
    XWindowAttributes g = Geometry(*dialog);
    return std::system(("xdotool mousemove " + std::to_string(g.x + g.width / 2) + " " +
                        std::to_string(g.y + g.height / 2) + " && xdotool type --delay 30 '" +
                        name + "' && xdotool key Return")
                           .c_str()) == 0;
  }
  Rgb Pixel(int x, int y) {
    XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
  }

 private:
  Display* display_;
  // What the menus showed once the last MenuKey had settled.
  std::vector<unsigned long> settled_look_;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes the bytes as they are; false when the file could not be written.
inline bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  return bool(out);
}

// The ways a folder can refuse the files a command writes into it: missing,
// a regular file in its place (which stops root too) and, unless this
// process writes there anyway (root with its override of file modes),
// read-only.
inline std::vector<std::string> UnwritableFolderWays() {
  std::vector<std::string> ways = {"missing", "a file"};
  if (testing_support::ReadOnlyFoldersRefuse()) ways.push_back("read-only");
  return ways;
}
// Puts the folder at `path` that way, or makes it a writable folder ("").
inline bool SetFolder(const std::string& path, const std::string& way) {
  Run("rm -rf '" + path + "'");
  if (way == "missing") return true;
  if (way == "a file") return WriteText(path, "x");
  return mkdir(path.c_str(), way == "read-only" ? 0500 : 0700) == 0;
}

// FLTK's preferences under `home` asking for the toolkit's own file chooser
// (its GTK one cannot be driven by keys alike everywhere).
inline bool WriteOwnChooserPreference(const std::string& home) {
  return WriteText(home + "/.fltk/fltk.org/fltk.prefs",
                   "; FLTK preferences file format 1.0\n; vendor: fltk.org\n; application: fltk\n\n"
                   "[./options]\nFNFCUsesGTK:0\n");
}

inline bool WaitForText(const std::string& path, const std::string& text, double seconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(LoadScaled(seconds));
  while (std::chrono::steady_clock::now() < end) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// In the export chooser ("Save File As") the caller has opened: picks filter
// entry `entry` (counted from 1) and saves under `name`, typed at the end of
// the file name field; false when no chooser opens or a step fails.
inline bool ExportThroughChooser(XServer& x, int entry, const std::string& name) {
  auto dialog = x.WaitFor("Save File As", 10);
  if (!dialog || !x.WaitShown(*dialog)) return false;
  const XWindowAttributes d = x.Geometry(*dialog);
  auto xdo = [](const std::string& arguments) {
    const bool ok = Run("xdotool " + arguments) == 0;
    Sleep(0.15);
    return ok;
  };
  // The filter choice opens its list as a menu: the keys wait for it, and
  // the field below for it to close.
  bool ok = xdo("mousemove " + std::to_string(d.x + 170) + " " + std::to_string(d.y + 22) +
                " click 1");
  ok = Eventually([&] { return !x.MenusClosed(); }) && ok;
  for (int i = 1; i < entry; ++i) ok = xdo("key Down") && ok;
  ok = xdo("key Return") && ok;
  ok = Eventually([&] { return x.MenusClosed(); }) && ok;
  ok = xdo("mousemove " + std::to_string(d.x + 300) + " " + std::to_string(d.y + 322) +
           " click 1") && ok;
  ok = xdo("key End") && ok;
  ok = xdo("type --delay 30 " + name) && ok;
  return xdo("key Return") && ok;
}

// A private runtime folder (the single-instance socket), home (settings and
// the toolkit's own chooser instead of the desktop's, which types and
// confirms like the others) and file folder for one test of the real
// program, and the environment that points the program at them.
struct ProgramFolders {
  std::string folder, files;
  std::vector<std::string> env;

  // A fresh folder under /tmp named from the prefix; false when it cannot be
  // made.
  bool Make(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (!mkdtemp(&pattern[0])) return false;
    folder = pattern;
    files = folder + "/files";
    for (const char* d : {"/run", "/home", "/files", "/home/.fltk", "/home/.fltk/fltk.org",
                          "/home/Documents", "/home/Documents/SORVANE SCANNER"})
      if (mkdir((folder + d).c_str(), 0700) != 0) return false;
    env = {"XDG_RUNTIME_DIR=" + folder + "/run", "HOME=" + folder + "/home"};
    return WriteOwnChooserPreference(folder + "/home");
  }
  void Remove() const { Run("rm -rf '" + folder + "'"); }
};

}  // namespace gui_test
