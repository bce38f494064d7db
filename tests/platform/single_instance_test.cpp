/*
 * Tests the single-instance hand-over, in which a listener owns a Unix seqpacket socket, a later
 * launch sends it one file path, and the listener passes each accepted path to a handler. Each
 * fixture test gets a fresh temporary folder for the socket, and the folder is removed afterwards.
 * Inbox records handler calls under a mutex so the test thread can block until enough have
 * arrived. Every test calls Create, then Start, then SendToRunningInstance. The last two tests
 * cover the helpers that pick the file from the command line and choose where the socket lives.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The working folder, as getcwd gives it.
std::string Cwd() {
  // Returns an empty string when getcwd fails, for instance when the path does not fit the
  // 4096-byte buffer.
  char folder[4096];
  return getcwd(folder, sizeof folder) ? folder : "";
}

using platform::InstanceListener;
using platform::SendToRunningInstance;

class SingleInstance : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; a fresh
    // folder keeps tests from meeting each other's sockets.
    char pattern[] = "/tmp/sorvane-si-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    socket_ = folder_ + "/instance.socket";
  }
  void TearDown() override {
    // Unlinking covers a test that left its socket file behind; rmdir succeeds only once the
    // folder is empty.
    unlink(socket_.c_str());
    rmdir(folder_.c_str());
  }

  // Collects what a listener hands on, and waits for it.
  struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> paths;
    // The handler keeps a pointer to this Inbox and may run on another thread, which is why each
    // push happens under the lock and then wakes any waiter.
    InstanceListener::Handler Handler() {
      return [this](std::string path) {
        std::lock_guard<std::mutex> lock(mutex);
        paths.push_back(std::move(path));
        changed.notify_all();
      };
    }
    std::vector<std::string> WaitFor(std::size_t count) {
      std::unique_lock<std::mutex> lock(mutex);
      // Waits at most five seconds and returns whatever has arrived, so a missing message shows up
      // as a size mismatch rather than a hang.
      changed.wait_for(lock, std::chrono::seconds(5), [&] { return paths.size() >= count; });
      return paths;
    }
  };

  std::string folder_, socket_;
};

TEST_F(SingleInstance, HandsPathsOverInOrderEachAsItsOwnCopy) {
  InstanceListener listener;
  ASSERT_TRUE(listener.Create(socket_));
  struct stat st;
  ASSERT_EQ(stat(socket_.c_str(), &st), 0);
  // The socket file must be readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  Inbox inbox;
  listener.Start(inbox.Handler());

  const std::string long_path = "/home/user/" + std::string(300, 'x') + ".ply";
  // Exactly kMaxHandOverPath characters long: one slash plus kMaxHandOverPath - 1 letters, the
  // longest path that is still accepted.
  const std::string longest = "/" + std::string(platform::kMaxHandOverPath - 1, 'y');
  EXPECT_TRUE(SendToRunningInstance(socket_, "/data/first model.ply"));
  EXPECT_TRUE(SendToRunningInstance(socket_, long_path));
  EXPECT_TRUE(SendToRunningInstance(socket_, longest));
  // Three sends in a row must arrive complete and in the order they were sent.
  std::vector<std::string> got = inbox.WaitFor(3);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], "/data/first model.ply");
  EXPECT_EQ(got[1], long_path);
  EXPECT_EQ(got[2], longest);
}

TEST_F(SingleInstance, RefusesWhatCannotBeHandedOver) {
  InstanceListener listener;
  ASSERT_TRUE(listener.Create(socket_));
  Inbox inbox;
  listener.Start(inbox.Handler());
  // Nothing to send, or too long to arrive whole: the sender runs on itself.
  EXPECT_FALSE(SendToRunningInstance(socket_, ""));
  // One character over the limit is refused by the sender, before anything is sent.
  EXPECT_FALSE(SendToRunningInstance(socket_, std::string(platform::kMaxHandOverPath + 1, 'z')));
  // A three-byte string with a NUL in the middle.
  EXPECT_FALSE(SendToRunningInstance(socket_, std::string("a\0b", 3)));
  // No one listening on another path.
  EXPECT_FALSE(SendToRunningInstance(folder_ + "/nobody.socket", "/x.ply"));

  // One character, a raw over-long message and a NUL are dropped by the listener.
  auto raw_send = [&](const std::string& bytes) {
    // This bypasses SendToRunningInstance's own checks so that the listener's filtering is what
    // gets tested; an ASSERT failure here only leaves the lambda.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf would cut a path longer than sun_path, but the temporary socket path is short.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(send(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  raw_send("a");
  raw_send(std::string(platform::kMaxHandOverPath + 10, 'q'));
  raw_send(std::string("/a\0b", 4));
  // A client that connects and says nothing.
  {
    // A connection that closes without sending anything must not stop the listener from serving
    // later clients.
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  // If the listener still delivers this message after everything above, it survived them.
  EXPECT_TRUE(SendToRunningInstance(socket_, "/ok.ply"));
  std::vector<std::string> got = inbox.WaitFor(1);
  // Matching a one-element list also fails if any earlier rejected message was handed on before
  // the wait returned.
  EXPECT_EQ(got, std::vector<std::string>{"/ok.ply"});
}

TEST_F(SingleInstance, SecondListenerYieldsToALiveOneAndReplacesAStaleSocket) {
  {
    InstanceListener first;
    ASSERT_TRUE(first.Create(socket_));
    first.Start([](std::string) {});
    InstanceListener second;
    // A second Create fails while the first listener is still accepting connections.
    EXPECT_FALSE(second.Create(socket_)) << "a live instance owns the socket";
  }
  // Both listeners were destroyed at the end of the block, and the live one's destructor removed
  // the file.
  EXPECT_NE(access(socket_.c_str(), F_OK), 0) << "a stopped listener removes its socket";

  // A killed instance leaves its socket file behind with no one listening.
  {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_.c_str());
    // bind creates the socket file; closing without unlinking leaves a file that no one listens
    // on.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);
  }
  ASSERT_EQ(access(socket_.c_str(), F_OK), 0);
  // The connect is refused, so the sender reports that no instance is running.
  EXPECT_FALSE(SendToRunningInstance(socket_, "/lost.ply"));
  InstanceListener fresh;
  // Create has to tell a stale file from a live one and take its place.
  ASSERT_TRUE(fresh.Create(socket_));
  Inbox inbox;
  fresh.Start(inbox.Handler());
  EXPECT_TRUE(SendToRunningInstance(socket_, "/found.ply"));
  EXPECT_EQ(inbox.WaitFor(1), std::vector<std::string>{"/found.ply"});
}

// FileArgument returns a file only when there is exactly one argument after the program name and
// it is neither empty nor begins with '-'. A relative name gets the working folder prepended; a
// leading "./" is dropped, while "../" is kept as it is.
TEST(SingleInstanceArguments, OnlyALoneNonSwitchArgumentIsAFile) {
  struct Case {
    std::vector<const char*> argv;
    std::optional<std::string> file;
  } cases[] = {
      {{"sorvane"}, std::nullopt},
      {{"sorvane", "/m/cup.ply"}, std::string("/m/cup.ply")},
      // A relative name is sent to an instance in another working folder:
      // made absolute against this one.
      {{"sorvane", "cup.ply"}, Cwd() + "/cup.ply"},
      {{"sorvane", "./m/cup.ply"}, Cwd() + "/m/cup.ply"},
      {{"sorvane", "../cup.ply"}, Cwd() + "/../cup.ply"},
      {{"sorvane", "-switch"}, std::nullopt},
      {{"sorvane", "-geometry"}, std::nullopt},
      {{"sorvane", "-"}, std::nullopt},
      {{"sorvane", ""}, std::nullopt},
      {{"sorvane", "a.ply", "b.ply"}, std::nullopt},
  };
  // The first argument is streamed into each failure message so the failing case can be
  // identified.
  for (const Case& c : cases)
    EXPECT_EQ(platform::FileArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.file)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
}

TEST(SingleInstanceArguments, SocketLivesInTheRuntimeFolder) {
  // The variable is saved before the test changes it and restored at the end.
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", "/tmp", 1);
  // When XDG_RUNTIME_DIR is set, the socket sits directly in that folder under a fixed name.
  EXPECT_EQ(platform::InstanceSocketPath(), "/tmp/sorvane-scanner.socket");
  unsetenv("XDG_RUNTIME_DIR");
  std::string fallback = platform::InstanceSocketPath();
  // Without XDG_RUNTIME_DIR, a per-user folder in /tmp named by the user id is used instead.
  EXPECT_EQ(fallback, "/tmp/sorvane-scanner-" + std::to_string(getuid()) + "/instance.socket");
  struct stat st;
  ASSERT_EQ(stat(("/tmp/sorvane-scanner-" + std::to_string(getuid())).c_str(), &st), 0);
  // The fallback folder is created with access for its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // If the variable was unset at the start, it stays unset.
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
