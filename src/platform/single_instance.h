#pragma once
// One running program per user: the first start listens on a Unix
// SOCK_SEQPACKET socket, and a later start whose only argument is a file hands
// the path over and ends. POSIX only; the GUI side turns each received path
// into a wake-up of its own thread.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace platform {

// $XDG_RUNTIME_DIR/sorvane-scanner.socket, else a private folder (mode 0700)
// /tmp/sorvane-scanner-<uid>/instance.socket. Empty when no safe place exists.
std::string InstanceSocketPath();

// The file to open from the command line: argv[1] when it is the only argument
// and does not start with '-' (switches are never taken as files), made
// absolute against the working folder: a later start hands it to an instance
// that runs in another folder, and its folder is never an empty name.
std::optional<std::string> FileArgument(int argc, const char* const* argv);

// The longest path a hand-over carries (bytes, without a terminator).
inline constexpr std::size_t kMaxHandOverPath = 4095;  // PATH_MAX - 1

// Hands the path to the instance listening on socket_path as one message.
// False when there is no path, the path is longer than kMaxHandOverPath, or no
// instance accepts it (the caller then runs on as an instance of its own).
bool SendToRunningInstance(const std::string& socket_path, const std::string& path);

class InstanceListener {
 public:
  using Handler = std::function<void(std::string path)>;

  InstanceListener() = default;
  InstanceListener(const InstanceListener&) = delete;
  InstanceListener& operator=(const InstanceListener&) = delete;
  ~InstanceListener();

  // Takes the socket (mode 0600). A socket file left by an instance that no
  // longer runs is replaced. False when a live instance owns it or the socket
  // cannot be made.
  bool Create(const std::string& socket_path);
  // Starts the listener thread. Each received text longer than one character
  // goes to the handler, on the listener thread, as its own copy; shorter
  // texts, over-long messages and texts with a NUL byte are dropped.
  void Start(Handler handler);
  // Stops and joins the thread, closes the socket and removes its file. The
  // program never calls it (the listener lives as long as the process); tests
  // and the shut-down do.
  void Stop();
  bool listening() const { return listen_fd_ >= 0; }

 private:
  void Run();

  int listen_fd_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::string socket_path_;
  unsigned long socket_inode_ = 0;
  Handler handler_;
  std::thread thread_;
};

}  // namespace platform
