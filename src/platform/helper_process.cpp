#include "platform/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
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

// Moves a descriptor above the helper's standard ones and its answer
// descriptor, so that the spawn's dup2 onto them never meets itself (a dup2
// onto itself would leave it closed on exec). Keeps close-on-exec.
int AboveHelperDescriptors(int fd) {
  if (fd > kHelperAnswerFd) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, kHelperAnswerFd + 1);
  close(fd);
  return moved;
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

HelperProcess::~HelperProcess() { End(); }

bool HelperProcess::Start(const std::string& program, const std::vector<std::string>& arguments) {
  End();
  ended_.clear();
  timed_out_ = false;
  int answer[2], request[2];
  if (pipe2(answer, O_CLOEXEC) != 0) return false;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, request) != 0) {
    close(answer[0]);
    close(answer[1]);
    return false;
  }
  answer[1] = AboveHelperDescriptors(answer[1]);
  request[1] = AboveHelperDescriptors(request[1]);
  // Large answers (meshes) pass in fewer turns with a larger pipe; where the
  // system refuses, the default size does as well.
  fcntl(answer[0], F_SETPIPE_SZ, 1 << 20);
  fcntl(answer[0], F_SETFL, fcntl(answer[0], F_GETFL) | O_NONBLOCK);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, request[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, answer[1], kHelperAnswerFd);
  // Nothing else of the program's (its display connection, its sockets)
  // reaches the helper.
  posix_spawn_file_actions_addclosefrom_np(&actions, kHelperAnswerFd + 1);
  pid_t pid = -1;
  const int rc = answer[1] < 0 || request[1] < 0
                     ? -1
                     : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  for (const int fd : {answer[1], request[1]})
    if (fd >= 0) close(fd);
  if (rc != 0) {
    close(answer[0]);
    close(request[0]);
    ended_ = "not started: " + program;
    return false;
  }
  pid_ = pid;
  answers_ = answer[0];
  requests_ = request[0];
  Progressed();
  return true;
}

void HelperProcess::SetWaiting(double idle_seconds, InputWait wait) {
  idle_seconds_ = idle_seconds;
  wait_ = std::move(wait);
  Progressed();
}

void HelperProcess::Progressed() { deadline_ = MonotonicSeconds() + idle_seconds_; }

bool HelperProcess::Send(const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    if (requests_ < 0) return false;
    // A helper that is gone fails the send (EPIPE) instead of raising
    // SIGPIPE in the program.
    const ssize_t n = send(requests_, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= size_t(n);
  }
  return true;
}

bool HelperProcess::Read(void* data, size_t size) {
  char* p = static_cast<char*>(data);
  double events_at = MonotonicSeconds();
  while (size > 0) {
    if (answers_ < 0) return false;
    const ssize_t n = read(answers_, p, size);
    if (n > 0) {
      p += n;
      size -= size_t(n);
      const double now = MonotonicSeconds();
      if (wait_ && now - events_at > kEventsEvery) {
        wait_(answers_, 0.0);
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
      wait_(answers_, asked);
    else
      Poll(answers_, asked);
    // Time the program spent elsewhere inside the wait (a window of its own
    // kept open) is not held against the helper.
    const double over = MonotonicSeconds() - before - asked;
    if (over > kLongestWait) deadline_ += over;
    events_at = MonotonicSeconds();
  }
  return true;
}

bool HelperProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  Reaped(r, status);
  return false;
}

void HelperProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
}

void HelperProcess::Reaped(pid_t result, int status) {
  char text[64];
  if (timed_out_)
    std::snprintf(text, sizeof text, "no progress for %g s", idle_seconds_);
  else if (result == pid_ && WIFEXITED(status))
    std::snprintf(text, sizeof text, "exit status %d", WEXITSTATUS(status));
  else if (result == pid_ && WIFSIGNALED(status))
    std::snprintf(text, sizeof text, "signal %d", WTERMSIG(status));
  else
    std::snprintf(text, sizeof text, "not reaped");
  ended_ = text;
  pid_ = -1;
  for (int* fd : {&answers_, &requests_}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

std::string HelperProcess::End() {
  if (pid_ <= 0) return ended_;
  Kill();
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  Reaped(r, status);
  return ended_;
}

}  // namespace platform
