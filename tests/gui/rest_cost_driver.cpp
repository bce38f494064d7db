// Measures what the real program costs at rest (not a test:
// scripts/measure_rest_cost.sh runs it under Xvfb). It writes a UV sphere of
// 2,000,000 triangles as binary PLY, starts the program on it (declining the
// default shader it offers for so large a model), and once the model is
// drawn prints the program's share of one core over the span at rest, then
// with "Animate" ticked (the model turning), then at rest again after
// unticking it. The share is the program's own CPU time (all its threads,
// from /proc) over the wall time, so other work on the machine does not
// count. Exit code 0 when both spans at rest stay under --goal percent.
//
//   rest_cost_driver [--seconds S] [--rings N] [--goal P] [--core C]
// --rings N: N rings of N vertices, 2 N^2 triangles (the default 1000 gives
// 2,000,000; 0 starts the program without a model); --core pins the program
// to that core.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/ui/bottom_toggles.h"
// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "sphere_obj.h"
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Sleep;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";

void Xdo(const std::string& arguments) {
  gui_test::Run("xdotool " + arguments);
  Sleep(0.2);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 10, goal = 1.0;
  int rings = 1000, core = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto next = [&] { return i + 1 < argc ? std::atof(argv[++i]) : 0.0; };
    if (a == "--seconds")
      seconds = next();
    else if (a == "--rings")
      rings = int(next());
    else if (a == "--goal")
      goal = next();
    else if (a == "--core")
      core = int(next());
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  gui_test::XServer x;
  if (!x.display()) {
    std::fprintf(stderr, "no X display\n");
    return 2;
  }
  gui_test::ProgramFolders folders;
  if (!folders.Make("sorvane-rest-cost")) {
    std::fprintf(stderr, "no folders\n");
    return 2;
  }
  struct Cleanup {
    gui_test::ProgramFolders& f;
    ~Cleanup() { f.Remove(); }
  } cleanup{folders};
  const std::string file = folders.files + "/sphere.ply";
  const long triangles = 2L * rings * rings;
  if (rings > 0 && !gui_test::WriteUvSpherePly(file, rings, rings + 1, [] { return 1.0; })) {
    std::fprintf(stderr, "could not write %s\n", file.c_str());
    return 2;
  }
  std::vector<std::string> argv_program;
  if (core >= 0) argv_program = {"/usr/bin/taskset", "-c", std::to_string(core)};
  argv_program.push_back(SORVANE_BIN);
  if (rings > 0) argv_program.push_back(file);
  const auto started = std::chrono::steady_clock::now();
  gui_test::Process program(argv_program, folders.env);
  const std::optional<Window> window = x.WaitFor(rings > 0 ? kTitle + " - sphere.ply" : kTitle, 300);
  if (!window) {
    std::fprintf(stderr, "the program did not %s\n", rings > 0 ? "open the model" : "start");
    return 2;
  }
  // So large a model brings the offer of the default shader: declined.
  if (rings > 0) {
    if (const std::optional<Window> box = x.WaitFor("Warning", 60)) {
      x.KeyOver(*box, "Escape");
      Eventually([&] { return x.Find("Warning").empty(); }, 20);
    }
  }
  const XWindowAttributes g = x.Geometry(*window);
  // The pointer rests over the view, away from every tooltip.
  Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " + std::to_string(g.y + g.height / 2));
  if (!gui_test::WaitUntilIdle(program.pid(), 0.5, 300)) {
    std::fprintf(stderr, "the program never came to rest\n");
  }
  const double opened =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  const std::string pinned = core >= 0 ? ", program on core " + std::to_string(core) : "";
  if (rings > 0)
    std::printf("model: %ld triangles, opened and drawn in %.1f s%s\n", triangles, opened,
                pinned.c_str());
  else
    std::printf("no model, started in %.1f s%s\n", opened, pinned.c_str());

  const double rest = 100.0 * gui_test::CoreShare(program.pid(), seconds);
  std::printf("at rest:            %6.2f%% of one core over %.0f s\n", rest, seconds);

  int count = 0;
  const BottomToggle* toggles = BottomToggles(&count);
  int animate_x = -1;
  for (int i = 0; i < count; ++i)
    if (std::string(toggles[i].label) == "Animate") animate_x = toggles[i].x;
  auto click_animate = [&] {
    Xdo("mousemove " + std::to_string(g.x + animate_x + 8) + " " +
        std::to_string(g.y + g.height - 10) + " click 1");
    Xdo("mousemove " + std::to_string(g.x + g.width / 2) + " " +
        std::to_string(g.y + g.height / 2));
  };
  click_animate();
  Sleep(1.0);
  const double turning = 100.0 * gui_test::CoreShare(program.pid(), seconds);
  std::printf("\"Animate\" ticked:   %6.2f%% of one core over %.0f s\n", turning, seconds);
  click_animate();
  gui_test::WaitUntilIdle(program.pid(), 0.5, 120);
  const double after = 100.0 * gui_test::CoreShare(program.pid(), seconds);
  std::printf("\"Animate\" unticked: %6.2f%% of one core over %.0f s\n", after, seconds);

  Xdo("key alt+q");
  program.WaitExit(30);
  const bool met = rest < goal && after < goal;
  std::printf("%s (at rest under %.1f%% of one core)\n", met ? "goal met" : "goal NOT met", goal);
  return met ? 0 : 1;
}
