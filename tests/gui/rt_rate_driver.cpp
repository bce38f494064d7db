// Measures the real-time loop's rate in the real program under Xvfb (not a
// test: scripts/measure_rt_rate.sh runs it). The host runs pinned to one core
// (taskset) with Mesa's software rasteriser on one thread (LP_NUM_THREADS=1);
// the camera stand-in sees the 640 x 480 pattern window. The bare plane is
// captured and saved as the reference set and loaded through the real-time
// steps choice (multi-level unwrapping), the stand-in turns to the sphere,
// and from then on every processed set is checked against the sphere. Over
// the measured span it prints the schedule's frames per second (completed
// sets x ((N + 1) D + 1) frames), the camera passes per second, the frames
// that stood waiting for the pattern window, the sets completed, skipped
// (replaced before the GUI thread took them) and processed, the bad sets,
// and each thread's share of the core. Exit code 0 when the rate is at least
// --goal frames/s with no set skipped or bad and one cloud per set.
//
//   rt_rate_driver [--core N] [--seconds S] [--delay D] [--goal F]
//                  [--width W --height H] [--mesh] [--profile FILE]
// --profile records the program with perf over the measured span into FILE
// (`perf report -i FILE --sort comm,dso` gives the split).
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "rt_host_session.h"

namespace {

using gui_test::RtHostSession;
using gui_test::Sleep;
using gui_test::XServer;

struct Counts {
  double at = 0;
  long frames = 0, waits = 0, completed = 0, skipped = 0, processed = 0, checked = 0, bad = 0;
  int fewest = -1;
  double worst_rms = 0;
};

// The newest "counts" line of the log after the n-th one.
bool ReadCounts(const RtHostSession& session, int n, Counts& c) {
  if (!gui_test::Eventually([&] { return session.TimesLogged("\ncounts at") >= n; }, 20))
    return false;
  const std::string log = session.Log();
  const size_t at = log.rfind("\ncounts at");
  if (at == std::string::npos) return false;
  return std::sscanf(log.c_str() + at + 1,
                     "counts at %lf frames %ld waits %ld completed %ld skipped %ld processed %ld "
                     "checked %ld bad %ld fewest %d worst_rms %lf",
                     &c.at, &c.frames, &c.waits, &c.completed, &c.skipped, &c.processed, &c.checked,
                     &c.bad, &c.fewest, &c.worst_rms) == 10;
}

// CPU ticks (user + system) of each thread of the process, by thread id, with
// the thread's name.
struct ThreadTicks {
  std::string name;
  long ticks = 0;
};
std::map<int, ThreadTicks> SampleThreads(pid_t pid) {
  std::map<int, ThreadTicks> threads;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (!d) return threads;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream in(dir + "/" + e->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    // Fields 3.. after the name: state, then 10 more up to utime (14), stime (15).
    for (int k = 3; k <= 15 && rest >> field; ++k) {
      if (k == 14) utime = std::atol(field.c_str());
      if (k == 15) stime = std::atol(field.c_str());
    }
    threads[std::atoi(e->d_name)] = {text.substr(open + 1, close - open - 1), utime + stime};
  }
  closedir(d);
  return threads;
}

}  // namespace

int main(int argc, char** argv) {
  int core = 3, delay = 3, width = 640, height = 480;
  double seconds = 30, goal = 40;
  bool mesh = false;
  std::string profile;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--core")
      core = int(next());
    else if (a == "--seconds")
      seconds = next();
    else if (a == "--delay")
      delay = int(next());
    else if (a == "--goal")
      goal = next();
    else if (a == "--width")
      width = int(next());
    else if (a == "--height")
      height = int(next());
    else if (a == "--mesh")
      mesh = true;
    else if (a == "--profile" && i + 1 < argc)
      profile = argv[++i];
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  const int steps = 4, cycle = (steps + 1) * delay + 1;
  XServer x;
  if (!x.display()) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  RtHostSession session;
  if (!session.Start("sorvane-rt-rate", x, width, height,
                     {"/usr/bin/taskset", "-c", std::to_string(core)}, {"LP_NUM_THREADS=1"})) {
    std::fprintf(stderr, "%s\n", session.failure.c_str());
    return 2;
  }
  session.Run("roi " + std::to_string(width) + " " + std::to_string(height));
  const std::string captured = session.CaptureReferenceSet(x, delay);
  if (captured.empty()) {
    std::fprintf(stderr, "%s\n", session.failure.c_str());
    return 2;
  }
  // The plane is 12 high; its width follows the camera's aspect.
  if (!session.ScanSphereWithReference(captured, 3, 12 * width / height)) {
    std::fprintf(stderr, "%s\n", session.failure.c_str());
    return 2;
  }
  if (mesh) session.Run("TriangulationOnCallback");
  session.Run("watch");
  Sleep(3.0);
  session.Run("counts");
  Counts c0, c1;
  if (!ReadCounts(session, 1, c0)) {
    std::fprintf(stderr, "no counts\n%s\n", session.Log().c_str());
    return 2;
  }
  const auto t0 = session.pid() > 0 ? SampleThreads(session.pid()) : std::map<int, ThreadTicks>();
  std::unique_ptr<gui_test::Process> perf;
  if (!profile.empty() && session.pid() > 0)
    perf = std::make_unique<gui_test::Process>(std::vector<std::string>{
        "/usr/bin/perf", "record", "-q", "-F", "997", "-g", "-p", std::to_string(session.pid()),
        "-o", profile, "--", "sleep", std::to_string(int(seconds))});
  Sleep(seconds);
  if (perf) perf->WaitExit(30);
  session.Run("counts");
  if (!ReadCounts(session, 2, c1)) {
    std::fprintf(stderr, "no counts\n%s\n", session.Log().c_str());
    return 2;
  }
  const auto t1 = session.pid() > 0 ? SampleThreads(session.pid()) : std::map<int, ThreadTicks>();
  const double span = c1.at - c0.at;
  const long completed = c1.completed - c0.completed, processed = c1.processed - c0.processed;
  const long skipped = c1.skipped - c0.skipped, bad = c1.bad - c0.bad;
  const double fps = completed * cycle / span;
  std::printf("span %.2f s, %dx%d, N %d, D %d (%d frames a set), core %d, %s\n", span, width,
              height, steps, delay, cycle, core, mesh ? "live mesh" : "live cloud");
  std::printf("schedule frames/s %.2f (goal %.0f); camera passes/s %.2f; waits at a switch %ld\n",
              fps, goal, (c1.frames - c0.frames) / span, c1.waits - c0.waits);
  std::printf(
      "sets completed %ld, skipped %ld, processed %ld, checked %ld, bad %ld; fewest "
      "points %d, worst RMS %.4f\n",
      completed, skipped, processed, c1.checked - c0.checked, bad, c1.fewest, c1.worst_rms);
  const long hz = sysconf(_SC_CLK_TCK);
  long total = 0;
  std::map<std::string, double> by_name;
  for (const auto& [tid, t] : t1) {
    const auto before = t0.find(tid);
    const long ticks = t.ticks - (before != t0.end() ? before->second.ticks : 0);
    total += ticks;
    const std::string name =
        tid == session.pid() ? "main (GUI)" : t.name + " #" + std::to_string(tid);
    if (ticks > 0) by_name[name] += 100.0 * ticks / hz / span;
  }
  std::printf("core use of the program %.1f%%:", 100.0 * total / hz / span);
  for (const auto& [name, share] : by_name) std::printf("  %s %.1f%%", name.c_str(), share);
  std::printf("\n");
  session.Run("StopCamera");
  session.Logged("run StopCamera", 30);
  const bool met = fps >= goal && skipped == 0 && bad == 0 && processed >= completed - 1;
  std::printf("%s\n", met ? "goal met" : "goal NOT met");
  return met ? 0 : 1;
}
