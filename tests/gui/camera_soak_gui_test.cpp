// The camera module under hurried and random clicks in the real program
// under Xvfb (the camera test host, a paced synthetic camera at 30 frames a
// second): first the 3D display's "Start Cam" four times about a second
// apart and then "Stop Cam"; then a seeded random run of "Start Cam",
// "Stop Cam", the 3D display's "Start Cam", "InV", "OutV", and a stop while
// the capture's "Image has been saved." box is up (the box is modal, so the
// stop comes through the host's command file, as a timer's work would).
// The program never ends, every stop answers within a second, and its
// resident memory at the end is within 20 MB of what it was 20 s into the
// random run. CAMERA_SOAK_SECONDS shortens the random run (the
// ThreadSanitizer build runs it so).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

// Last: Xlib defines macros (None, Status) that clash with the names above.
#include "x_driver.h"

namespace {

using gui_test::Eventually;
using gui_test::Process;
using gui_test::Sleep;
using gui_test::XServer;
using Clock = std::chrono::steady_clock;

const std::string kTitle = "Sorvane Scanner Pro (v2.3.1)";
// Seconds. Under ThreadSanitizer every pass of the capture loop runs many
// times slower: there the run looks for reports and ends, not for speed.
#if defined(__SANITIZE_THREAD__)
constexpr double kStopAnswer = 5.0;
#else
constexpr double kStopAnswer = 1.0;
#endif

double Since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

// The program's resident memory in kB (0 when it cannot be read).
long ResidentKb(pid_t pid) {
  std::istringstream in(gui_test::ReadFile("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

class CameraSoak : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folders_.Make("sorvane-camera-soak"));
    log_ = folders_.folder + "/host.log";
    commands_ = folders_.folder + "/commands";
    std::ofstream(commands_).flush();
    std::vector<std::string> env = folders_.env;
    env.push_back("SORVANE_CAMERA0=synthetic:640x480@30,paced");
    env.push_back("CAMERA_HOST_LOG=" + log_);
    env.push_back("CAMERA_HOST_COMMANDS=" + commands_);
    ASSERT_EQ(chdir(folders_.files.c_str()), 0);
    ASSERT_NE(x_.display(), nullptr);
    program_ = std::make_unique<Process>(std::vector<std::string>{CAMERA_HOST_BIN}, env);
    auto window = x_.WaitFor(kTitle, 60);
    ASSERT_TRUE(window) << "the program did not start";
    window_ = *window;
    Sleep(1.0);
    // At the top left: "Camera Viewer - Live Video" opens at the screen's
    // bottom right, below the panel's buttons.
    gui_test::Run("xdotool windowmove " + std::to_string(window_) + " 0 0");
    ASSERT_TRUE(Eventually([&] {
      const XWindowAttributes g = x_.Geometry(window_);
      return g.x == 0 && g.y == 0;
    }));
    ASSERT_TRUE(Run("pick 3D Scanning/Camera Module"));
    ASSERT_TRUE(Eventually([&] { return State().ticked == 1; }, 30));
    Sleep(0.5);
  }
  void TearDown() override {
    if (chdir("/") != 0) ADD_FAILURE();
    if (!HasFailure()) folders_.Remove();  // kept for a look after a failure
  }

  struct HostState {
    int running = -1, ticked = -1;
  };
  // Appends a command line and waits until the host has run it.
  bool Run(const std::string& command, double seconds = 30) {
    std::ofstream(commands_, std::ios::app) << command << "\n";
    return gui_test::WaitForText(log_, "run " + command + "\n", seconds);
  }
  // The host's "state" line written after this call (all -1 when none came:
  // the program is stuck or gone).
  HostState State(double seconds = 10) {
    const std::size_t before = gui_test::ReadFile(log_).size();
    std::ofstream(commands_, std::ios::app) << "state\n";
    HostState s;
    // Looked at often: the time a stop takes is read from these answers.
    for (const Clock::time_point begun = Clock::now(); Since(begun) < seconds; Sleep(0.02)) {
      std::istringstream in(gui_test::ReadFile(log_).substr(before));
      int view = 0, record = 0;
      for (std::string line; std::getline(in, line);)
        if (std::sscanf(line.c_str(), "state view %d running %d record %d ticked %d", &view,
                        &s.running, &record, &s.ticked) == 4)
          return s;
    }
    return HostState{};
  }
  // A click on the camera panel at (x, y) of its inside.
  void Click(int x, int y) {
    const XWindowAttributes g = x_.Geometry(window_);
    const int left = g.x + g.width - 235, top = g.y + 25;
    EXPECT_EQ(gui_test::Run("xdotool mousemove " + std::to_string(left + x) + " " +
                            std::to_string(top + y) + " click 1"), 0);
  }
  void StartCam() { Click(65, 377); }
  void StopCam() { Click(170, 377); }
  void SaveImage() { Click(65, 407); }
  void StartCamIn3D() { Click(170, 462); }
  void InV() { Click(142, 287); }
  void OutV() { Click(195, 287); }
  // Seconds from `clicked` until the host says the camera runs no more;
  // a large number when it never does.
  double StopAnswer(Clock::time_point clicked) {
    if (!Eventually([&] { return State(kStopAnswer + 5).running == 0; }, kStopAnswer + 5))
      return 1e9;
    return Since(clicked);
  }
  void Stopped(double seconds, const std::string& how) {
    stops_.push_back(seconds);
    EXPECT_LT(seconds, kStopAnswer) << how;
    EXPECT_TRUE(program_->running()) << "the program ended after " << how;
  }

  gui_test::ProgramFolders folders_;
  std::string log_, commands_;
  XServer x_;
  std::unique_ptr<Process> program_;
  Window window_ = 0;
  std::vector<double> stops_;
};

TEST_F(CameraSoak, HurriedAndRandomStartsAndStops) {
  // The 3D display's "Start Cam" four times, a second apart, then "Stop Cam".
  for (int i = 0; i < 4; ++i) {
    StartCamIn3D();
    Sleep(1.0);
  }
  Clock::time_point clicked = Clock::now();
  StopCam();
  Stopped(StopAnswer(clicked), "the fourth 3D start");
  // A start the stop cancelled never starts later.
  Sleep(4.5);
  EXPECT_EQ(State().running, 0) << "a cancelled start started";
  ASSERT_TRUE(program_->running()) << gui_test::ReadFile(log_);

  // The random run.
  const char* env = std::getenv("CAMERA_SOAK_SECONDS");
  const double seconds = env ? std::atof(env) : 80.0;
  std::mt19937 random(59);
  std::uniform_int_distribution<int> action(0, 5);
  std::uniform_real_distribution<double> pause(0.0, 2.5);
  const Clock::time_point start = Clock::now();
  long rss_at_20 = 0;
  int counts[6] = {};
  while (Since(start) < seconds && program_->running() && !HasFatalFailure()) {
    if (rss_at_20 == 0 && Since(start) >= 20.0) rss_at_20 = ResidentKb(program_->pid());
    const int a = action(random);
    ++counts[a];
    switch (a) {
      case 0: StartCam(); break;
      case 1:
        clicked = Clock::now();
        StopCam();
        Stopped(StopAnswer(clicked), "\"Stop Cam\"");
        break;
      case 2: StartCamIn3D(); break;
      case 3: InV(); break;
      case 4: OutV(); break;
      case 5: {
        // Needs a running camera, whose next frame is saved.
        if (State().running != 1) break;
        SaveImage();
        const auto box = x_.WaitFor("Information", 10);
        ASSERT_TRUE(box) << "no \"Image has been saved.\" box";
        clicked = Clock::now();
        ASSERT_TRUE(Run("StopCamera", kStopAnswer + 5)) << "the stop under the box did not answer";
        Stopped(StopAnswer(clicked), "a stop under a box");
        EXPECT_TRUE(Eventually([&] {
          for (Window w : x_.Find("Information")) x_.KeyOver(w, "Return");
          Sleep(0.3);
          return x_.Find("Information").empty();
        })) << "the box stays";
        break;
      }
    }
    Sleep(pause(random));
    ASSERT_TRUE(program_->running()) << "the program ended; log:\n" << gui_test::ReadFile(log_);
  }
  clicked = Clock::now();
  StopCam();
  Stopped(StopAnswer(clicked), "the last \"Stop Cam\"");
  Sleep(1.0);
  const long rss_end = ResidentKb(program_->pid());
  std::sort(stops_.begin(), stops_.end());
  std::printf("random run: %.0f s, starts %d, stops %d, 3D starts %d, InV %d, OutV %d, stops under "
              "a box tried %d; %zu stops answered in %.3f s (median) to %.3f s (slowest), as "
              "seen through the host's log; resident memory %ld kB at 20 s, %ld kB at the end\n",
              Since(start), counts[0], counts[1], counts[2], counts[3], counts[4], counts[5],
              stops_.size(), stops_[stops_.size() / 2], stops_.back(), rss_at_20, rss_end);
  if (seconds >= 30) {
    ASSERT_GT(rss_at_20, 0);
    EXPECT_LT(std::labs(rss_end - rss_at_20), 20 * 1024L);
  }
  EXPECT_TRUE(x_.KeyOver(window_, "alt+q"));
  EXPECT_EQ(program_->WaitExit(30), 0);
}

}  // namespace
