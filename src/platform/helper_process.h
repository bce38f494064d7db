#pragma once
// One of the project's helper programs run apart from the program, so that a
// library that crashes, aborts, hangs or eats memory on a damaged file does
// it in the helper, which the program ends. The helper is a fixed program
// beside the executable, started without a shell (its arguments are passed
// as they are, never interpreted). It reads requests on its standard input,
// a socket the program writes without SIGPIPE (a helper that is gone is a
// failed send), and writes its answers on descriptor 3, a pipe the program
// reads.
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The helper's end of the answer pipe (its requests come on standard input).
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
  HelperProcess() = default;
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;
  // A helper still running is killed; every helper started is reaped.
  ~HelperProcess();

  // Starts program with the arguments (standard input the request socket,
  // standard output and error the program's, descriptor 3 the answer pipe,
  // nothing else inherited). False when it cannot be started.
  bool Start(const std::string& program, const std::vector<std::string>& arguments);
  // How reads wait: through `wait` (a poll when empty), and no longer than
  // `idle_seconds` without progress, which start now.
  void SetWaiting(double idle_seconds, InputWait wait);
  // Sends request bytes; false when the helper is gone.
  bool Send(const void* data, size_t size);
  // Reads exactly `size` bytes of the answer, waiting as long as the time
  // without progress lasts. False when the answer ends first (the helper
  // exited, crashed or was killed) or that time ran out (the helper is then
  // killed).
  bool Read(void* data, size_t size);
  // The helper made progress (the caller judges what counts): its time
  // without progress starts again. Start starts it too.
  void Progressed();
  // True while the helper runs; one that ended on its own is reaped.
  bool Running();
  // Kills the helper if it still runs and reaps it. How it ended, for the
  // console: "exit status 0", "signal 11", "no progress for 60 s", "not
  // started: <program>".
  std::string End();

 private:
  void Kill();
  void Reaped(pid_t result, int status);

  double idle_seconds_ = 60.0;
  InputWait wait_;
  pid_t pid_ = -1;
  int answers_ = -1;   // the answer pipe's end
  int requests_ = -1;  // the request socket's end
  double deadline_ = 0;
  bool timed_out_ = false;
  std::string ended_;
};

}  // namespace platform
