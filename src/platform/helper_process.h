#pragma once
// One of the project's helper programs run apart from the program, so that a
// library that crashes, aborts, hangs or eats memory on a damaged file does
// it in the helper, which the program ends. The helper is a fixed program
// beside the executable, started without a shell (its arguments are passed
// as they are, never interpreted). It writes its answer on descriptor 3, a
// pipe that the program only reads: the program never gets SIGPIPE from it.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The helper's end of the answer pipe.
inline constexpr int kHelperAnswerFd = 3;

// The helper program of that name: beside the running executable, or in the
// folder set below.
std::string HelperProgramPath(const std::string& name);
// Programs built elsewhere (tests, benchmarks) name the folder of the
// project's programs; an empty folder returns to the executable's.
void SetHelperProgramFolder(const std::string& folder);

// Waits until the descriptor can be read or `seconds` have passed. The GUI's
// wait runs the event loop meanwhile; without one the wait is a poll.
using InputWait = std::function<void(int fd, double seconds)>;

class HelperProcess {
 public:
  // A helper that brings no progress for `idle_seconds` is ended.
  HelperProcess(double idle_seconds, InputWait wait);
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // A helper still running is killed; every helper started is reaped.
  ~HelperProcess();

  // Starts program with the arguments (standard input /dev/null, standard
  // output and error the program's, descriptor 3 the answer pipe, nothing
  // else inherited). False when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  // Reads exactly `size` bytes of the answer, waiting (through the wait) as
  // long as the time without progress lasts. False when the answer ends
  // first (the helper exited, crashed or was killed) or that time ran out
  // (the helper is then killed).
  bool Read(void* data, size_t size);
  // The helper made progress (the caller judges what counts): its time
  // without progress starts again. Start starts it too.
  void Progressed();
  // Kills the helper if it still runs and reaps it. How it ended, for the
  // console: "exit status 0", "signal 11", "no progress for 60 s".
  std::string End();

 private:
  void Kill();

  double idle_seconds_;
  InputWait wait_;
  pid_t pid_ = -1;
  int fd_ = -1;
  double deadline_ = 0;
  bool timed_out_ = false;
  std::string ended_;
};

}  // namespace platform
