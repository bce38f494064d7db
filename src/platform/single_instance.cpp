/*
 * Keeps one running instance per user by a listening Unix seqpacket socket. InstanceSocketPath
 * picks the socket file, FileArgument gives the path a later start passes on, and
 * SendToRunningInstance delivers it as one message. InstanceListener::Create binds the socket,
 * Start runs Run on its own thread, which takes one message per connection and hands it to the
 * handler, and Stop wakes that thread through a pipe, joins it and removes the file.
 */
#include "platform/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/clock.h"
#include "platform/paths.h"

namespace platform {

namespace {

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  // sun_path must also hold the terminating zero byte, so a path of its full size is refused.
  if (path.empty() || path.size() >= sizeof address->sun_path) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

int NewSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

// True when something accepts connections on the path.
bool SomeoneListens(const sockaddr_un& address) {
  int fd = NewSocket();
  if (fd < 0) return false;
  // connect succeeds only while a socket listens there; a stale file left by a dead process is
  // refused.
  bool live = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return live;
}

bool PrivateFolder(const std::string& folder) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  // lstat, not stat, so a symbolic link placed at the folder's name is seen as a link and
  // rejected.
  if (lstat(folder.c_str(), &st) != 0) return false;
  // Someone else's folder, a link or a shared mode: not a safe place.
  return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 0077) == 0;
}

}  // namespace

std::string InstanceSocketPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    struct stat st;
    if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) {
      std::string folder = runtime;
      if (folder.back() != '/') folder += '/';
      return folder + "sorvane-scanner.socket";
    }
  }
  std::string folder = "/tmp/sorvane-scanner-" + std::to_string(getuid());
  if (!PrivateFolder(folder)) return {};
  return folder + "/instance.socket";
}

std::optional<std::string> FileArgument(int argc, const char* const* argv) {
  // Exactly one argument is required: two files, or a switch and a file, leave the command line
  // unused.
  if (argc != 2 || !argv[1] || argv[1][0] == '\0' || argv[1][0] == '-') return std::nullopt;
  return AbsolutePath(argv[1]);
}

bool SendToRunningInstance(const std::string& socket_path, const std::string& path) {
  if (path.empty() || path.size() > kMaxHandOverPath) return false;
  if (path.find('\0') != std::string::npos) return false;
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) return false;
  int fd = NewSocket();
  if (fd < 0) return false;
  // A blocking connect waits while the listener's queue is full.
  bool sent = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
              send(fd, path.data(), path.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(path.size());
  // MSG_NOSIGNAL makes a send to a listener that has closed fail instead of raising SIGPIPE; a
  // seqpacket send delivers the path as one message.
  close(fd);
  return sent;
}

InstanceListener::~InstanceListener() { Stop(); }

bool InstanceListener::Create(const std::string& socket_path) {
  // A second Create on a listening object succeeds without binding again.
  if (listen_fd_ >= 0) return true;
  sockaddr_un address;
  if (!FillAddress(socket_path, &address)) return false;
  int fd = NewSocket();
  if (fd < 0) return false;
  // The socket file is created by bind; keep it private from the start.
  mode_t old_mask = umask(0077);
  int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  // Only a socket file with no listener is replaced; when another instance answers, bind stays
  // failed and Create returns false.
  if (bound != 0 && errno == EADDRINUSE && !SomeoneListens(address)) {
    // Left behind by an instance that was killed: replace it.
    unlink(socket_path.c_str());
    bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  }
  umask(old_mask);
  if (bound != 0 || chmod(socket_path.c_str(), 0600) != 0 || listen(fd, 16) != 0) {
    if (bound == 0) unlink(socket_path.c_str());
    close(fd);
    return false;
  }
  if (pipe2(wake_pipe_, O_CLOEXEC) != 0) {
    unlink(socket_path.c_str());
    close(fd);
    return false;
  }
  struct stat st;
  // The inode lets Stop tell this file from one that a later instance bound at the same path after
  // removing it.
  socket_inode_ = stat(socket_path.c_str(), &st) == 0 ? st.st_ino : 0;
  listen_fd_ = fd;
  socket_path_ = socket_path;
  return true;
}

void InstanceListener::Start(Handler handler) {
  if (listen_fd_ < 0 || thread_.joinable()) return;
  handler_ = std::move(handler);
  thread_ = std::thread([this] { Run(); });
}

void InstanceListener::Run() {
  std::vector<char> buffer(kMaxHandOverPath + 1);
  for (;;) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      SleepMilliseconds(100);  // never spin on a failing wait
      continue;
    }
    // Any event on the wake pipe, data or hang-up, ends the loop before another accept.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno != EINTR && errno != ECONNABORTED && errno != EAGAIN) SleepMilliseconds(100);
      continue;
    }
    // A client that connects and never writes must not stall the listener.
    timeval timeout{2, 0};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    // The buffer is one byte larger than the longest hand-over, so a message that fills it, or a
    // larger length reported under MSG_TRUNC, gives n above kMaxHandOverPath and is dropped; n is
    // -1 on error or the two-second timeout.
    ssize_t n = recv(client, buffer.data(), buffer.size(), MSG_TRUNC);
    close(client);
    if (n <= 1 || static_cast<std::size_t>(n) > kMaxHandOverPath) continue;
    std::string text(buffer.data(), static_cast<std::size_t>(n));
    if (text.find('\0') != std::string::npos) continue;
    if (handler_) handler_(std::move(text));
  }
}

void InstanceListener::Stop() {
  if (thread_.joinable()) {
    char byte = 1;
    while (write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    // The thread is joined before listen_fd_ is closed, so Run never polls a closed or reused
    // descriptor.
    thread_.join();
  }
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    // Remove the file only while it is still ours.
    struct stat st;
    if (stat(socket_path_.c_str(), &st) == 0 && st.st_ino == socket_inode_)
      unlink(socket_path_.c_str());
  }
  for (int& fd : wake_pipe_)
    if (fd >= 0) {
      close(fd);
      fd = -1;
    }
}

}  // namespace platform
