// A helper program run apart: requests sent to it, its answers read through
// descriptor 3, and every way it can end (done, crashed, killed, hung,
// stopped, gone before a request) seen as an end and reaped, the program
// untouched by SIGPIPE. /bin/sh stands in for the helper.
#include "platform/helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

namespace {

using platform::HelperProcess;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Waits up to 5 s for the condition.
template <class Condition>
bool WaitUntil(Condition condition) {
  const auto start = std::chrono::steady_clock::now();
  while (!condition()) {
    if (Seconds(start) > 5.0) return false;
    usleep(10000);
  }
  return true;
}

// True when the test process has no child left, reaped or not.
bool NoChildren() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

// The helper's whole answer, read a byte at a time until it ends.
std::string AnswerOf(HelperProcess& helper) {
  std::string text;
  char c;
  while (helper.Read(&c, 1)) text += c;
  return text;
}

TEST(HelperProcess, EachEndIsSeenAndReaped) {
  const struct Case {
    const char* what;
    const char* script;
    const char* answer;
    const char* ended;
  } kCases[] = {
      {"answers and exits", "printf abc >&3", "abc", "exit status 0"},
      {"answers part and crashes", "printf ab >&3; kill -SEGV $$", "ab", "signal 11"},
      {"is killed from outside", "kill -KILL $$", "", "signal 9"},
      {"hangs", "printf a >&3; sleep 30", "a", "no progress for 0.4 s"},
      {"is stopped", "kill -STOP $$", "", "no progress for 0.4 s"},
      {"closes its end and goes on", "exec 3>&-; sleep 30", "", "signal 9"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    HelperProcess helper;
    ASSERT_TRUE(helper.Start("/bin/sh", {"-c", c.script}));
    helper.SetWaiting(0.4, nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AnswerOf(helper), c.answer);
    EXPECT_LT(Seconds(start), 5.0);
    EXPECT_EQ(helper.End(), c.ended);
    EXPECT_TRUE(NoChildren());
  }
}

TEST(HelperProcess, ProgressKeepsASlowHelperGoing) {
  HelperProcess helper;
  ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "for i in 1 2 3 4 5 6; do sleep 0.2; printf x >&3; done"}));
  helper.SetWaiting(0.4, nullptr);
  char c;
  std::string read;
  while (helper.Read(&c, 1)) {
    read += c;
    helper.Progressed();
  }
  EXPECT_EQ(read, "xxxxxx");
  EXPECT_EQ(helper.End(), "exit status 0");
}

// A helper that serves requests one after another; one that has closed its
// end fails the next send, without SIGPIPE ending the program; one that
// ended on its own is reaped when asked whether it runs.
TEST(HelperProcess, RequestsUntilTheHelperIsGone) {
  HelperProcess helper;
  ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "read a; printf '%s;' \"$a\" >&3; read b; exec 0<&-; "
                                             "printf '%s;' \"$b\" >&3; sleep 30"}));
  helper.SetWaiting(10.0, nullptr);
  char answer[4];
  for (const char* request : {"one", "two"}) {
    ASSERT_TRUE(helper.Send((std::string(request) + "\n").data(), 4));
    ASSERT_TRUE(helper.Read(answer, 4));
    EXPECT_EQ(std::string(answer, 4), std::string(request) + ";");
  }
  EXPECT_FALSE(helper.Send("three\n", 6));
  EXPECT_TRUE(helper.Running());
  EXPECT_EQ(helper.End(), "signal 9");

  ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "exit 0"}));
  EXPECT_TRUE(WaitUntil([&] { return !helper.Running(); }));
  EXPECT_TRUE(NoChildren());
  EXPECT_EQ(helper.End(), "exit status 0");
}

// The program's wait runs while it waits (the GUI's event loop), in short
// turns, so that the time limit is looked at.
TEST(HelperProcess, WaitsThroughTheWaitItIsGiven) {
  int waits = 0;
  double longest = 0;
  HelperProcess helper;
  ASSERT_TRUE(helper.Start("/bin/sh", {"-c", "sleep 0.5; printf x >&3"}));
  helper.SetWaiting(10.0, [&](int fd, double seconds) {
    ++waits;
    longest = std::max(longest, seconds);
    pollfd p{fd, POLLIN, 0};
    poll(&p, 1, int(seconds * 1000));
  });
  char c;
  EXPECT_TRUE(helper.Read(&c, 1));
  EXPECT_GE(waits, 3);
  EXPECT_LE(longest, 0.1);
}

// Arguments reach the helper as they are (no shell reads them), and none of
// the program's descriptors but the standard ones and the answer pipe.
TEST(HelperProcess, ArgumentsAsTheyAreAndNoOtherDescriptors) {
  // Without close-on-exec, and above the answer's descriptor.
  const int inherited = fcntl(STDIN_FILENO, F_DUPFD, 10);
  ASSERT_GE(inherited, 10);
  const std::string argument = "a b; $(touch x) `y` \"z\"";
  HelperProcess helper;
  const std::string script = "printf '%s|' \"$1\" >&3; if [ -e /proc/$$/fd/" +
                             std::to_string(inherited) +
                             " ]; then printf open >&3; else printf closed >&3; fi";
  ASSERT_TRUE(helper.Start("/bin/sh", {"-c", script, "sh", argument}));
  EXPECT_EQ(AnswerOf(helper), argument + "|closed");
  helper.End();
  close(inherited);
  HelperProcess missing;
  EXPECT_FALSE(missing.Start("/no/such/program", {}));
  EXPECT_TRUE(NoChildren());
}

}  // namespace
