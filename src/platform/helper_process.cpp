#include "platform/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "platform/clock.h"
#include "platform/folders.h"

extern char** environ;

namespace platform {
namespace {

std::string& HelperFolder() {
  static std::string folder;
  return folder;
}

void Poll(int fd, double seconds) {
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, int(std::ceil(seconds * 1000.0)));
}

// The longest a single wait may take, so that the time limit is looked at.
constexpr double kLongestWait = 0.1;
// How often the event loop runs while the answer streams in.
constexpr double kEventsEvery = 0.05;

}  // namespace

std::string HelperProgramPath(const std::string& name) {
  std::string folder = HelperFolder().empty() ? ApplicationFolder() : HelperFolder();
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

void SetHelperProgramFolder(const std::string& folder) { HelperFolder() = folder; }

HelperProcess::HelperProcess(double idle_seconds, InputWait wait)
    : idle_seconds_(idle_seconds), wait_(std::move(wait)) {}

HelperProcess::~HelperProcess() { End(); }

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  End();
  ended_.clear();
  timed_out_ = false;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // The helper's end must not already be descriptor 3: a dup2 onto itself
  // would leave it closed on exec.
  if (fds[1] == kHelperAnswerFd) {
    const int moved = fcntl(fds[1], F_DUPFD_CLOEXEC, kHelperAnswerFd + 1);
    close(fds[1]);
    if (moved < 0) {
      close(fds[0]);
      return false;
    }
    fds[1] = moved;
  }
  // Large answers (meshes) pass in fewer turns with a larger pipe; where the
  // system refuses, the default size does as well.
  fcntl(fds[0], F_SETPIPE_SZ, 1 << 20);
  fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], kHelperAnswerFd);
  // Nothing else of the program's (its display connection, its sockets)
  // reaches the helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, kHelperAnswerFd + 1);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    ended_ = "not started";
    return false;
  }
  pid_ = pid;
  fd_ = fds[0];
  Progressed();
  return true;
}

void HelperProcess::Progressed() { deadline_ = MonotonicSeconds() + idle_seconds_; }

bool HelperProcess::Read(void* data, size_t size) {
  char* p = static_cast<char*>(data);
  double events_at = MonotonicSeconds();
  while (size > 0) {
    if (fd_ < 0) return false;
    const ssize_t n = read(fd_, p, size);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      const double now = MonotonicSeconds();
      if (wait_ && now - events_at > kEventsEvery) {
        wait_(fd_, 0.0);
        events_at = MonotonicSeconds();
      }
      continue;
    }
    if (n == 0) return false;  // the helper's end closed: it ended
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    const double before = MonotonicSeconds();
    const double left = deadline_ - before;
    if (left <= 0) {
      timed_out_ = true;
      Kill();
      return false;
    }
    const double asked = std::min(left, kLongestWait);
    if (wait_)
      wait_(fd_, asked);
    else
      Poll(fd_, asked);
    // Time the program spent elsewhere inside the wait (a window of its own
    // kept open) is not held against the helper.
    const double over = MonotonicSeconds() - before - asked;
    if (over > kLongestWait) deadline_ += over;
    events_at = MonotonicSeconds();
  }
  return true;
}

void HelperProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

std::string HelperProcess::End() {
  if (pid_ <= 0) return ended_;
  Kill();
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  char text[64];
  if (timed_out_)
    std::snprintf(text, sizeof text, "no progress for %g s", idle_seconds_);
  else if (r == pid_ && WIFEXITED(status))
    std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
  else if (r == pid_ && WIFSIGNALED(status))
    std::snprintf(text, sizeof text, "signal %d", WTERMSIG(status));
  else
    std::snprintf(text, sizeof text, "not reaped");
  ended_ = text;
  pid_ = -1;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  return ended_;
}

}  // namespace platform
