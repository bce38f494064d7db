/*
 * Runs other programs by posix_spawnp with an argument vector, so nothing passes through a shell.
 * Spawn starts the child and can point its standard output at a descriptor; RunProgram pairs it
 * with a pipe and WaitFor to collect output and the exit code, LaunchProgram leaves the wait to a
 * detached thread, and ProgramOnPath repeats the PATH search on its own so a caller can test for a
 * tool before running it.
 */
#include "platform/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Spawns argv with its standard output on out_fd (-1: inherited).
pid_t Spawn(const std::vector<std::string>& argv, int out_fd) {
  if (argv.empty() || argv[0].empty()) return -1;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    // In the child, dup2 copies the pipe's write end onto stdout without the close-on-exec flag,
    // so the program keeps writing there after the O_CLOEXEC original is closed.
    posix_spawn_file_actions_adddup2(&actions, out_fd, STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out_fd);
  }
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, std::string* output) {
  int pipe_fds[2] = {-1, -1};
  if (output) {
    output->clear();
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  }
  const pid_t pid = Spawn(argv, pipe_fds[1]);
  // The parent's copy of the write end must be closed first, or read never sees end of file after
  // the child exits.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  if (pid < 0) {
    if (pipe_fds[0] >= 0) close(pipe_fds[0]);
    return -1;
  }
  if (output) {
    char buffer[4096];
    // Reading to end of file before waiting keeps a child whose output outgrows the pipe buffer
    // from blocking forever.
    for (;;) {
      const ssize_t n = read(pipe_fds[0], buffer, sizeof buffer);
      if (n > 0) {
        output->append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(pipe_fds[0]);
  }
  return WaitFor(pid);
}

bool LaunchProgram(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv, -1);
  if (pid < 0) return false;
  std::thread([pid] { WaitFor(pid); }).detach();
  return true;
}

bool ProgramOnPath(const std::string& name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // The <= bound also visits the empty entry after a trailing ':'; an empty entry means the
  // working folder, so PATH "a::b" checks a, . and b.
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    struct stat st{};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
      return true;
    start = end + 1;
  }
  return false;
}

}  // namespace platform
