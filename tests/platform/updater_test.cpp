/*
 * Tests the update check. This covers comparing versions, picking the newest item of an appcast
 * RSS feed, the result and box text of CheckForUpdate and ReportUpdateCheck, the threaded
 * interactive check that posts its report back, and the default curl fetch. Config swaps in a
 * fetch that returns a fixed body and reachability, so no network is used. The scripted dialogs
 * record every box and supply the answers.
 */
#include "platform/updater.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/run_program.h"
#include "support/scripted_dialogs.h"

namespace {

using platform::UpdateCheck;

// The newer item comes second, and its version is an element rather than an enclosure attribute,
// so neither the document order nor the attribute alone can pick it.
const char* const kFeed = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Sorvane Scanner Pro</title>
    <item>
      <title>Version 2.9.5</title>
      <link>https://sorvane-scanner.example/2.9.5</link>
      <enclosure url="https://sorvane-scanner.example/2.9.5.tar.gz" sparkle:version="2.9.5" />
    </item>
    <item>
      <title>Version 2.10</title>
      <sparkle:version>2.10.0</sparkle:version>
      <sparkle:shortVersionString>2.10</sparkle:shortVersionString>
      <enclosure url="https://sorvane-scanner.example/2.10.tar.gz" />
    </item>
  </channel>
</rss>)";

platform::UpdaterConfig Config(const std::string& version, const std::string& feed, bool reachable) {
  platform::UpdaterConfig c = platform::DefaultUpdaterConfig();
  c.app_version = version;
  // The feed and the flag are captured by value so the fetch stays valid after Config returns; the
  // URL is ignored.
  c.fetch = [feed, reachable](const std::string&, std::string& body) {
    body = feed;
    return reachable;
  };
  return c;
}

TEST(Updater, VersionsCompareNumberByNumber) {
  // Versions are compared field by field as numbers, so 10 beats 9.
  EXPECT_GT(platform::CompareVersions("2.10", "2.9.5"), 0);
  EXPECT_LT(platform::CompareVersions("2.3.1", "2.3.2"), 0);
  // A missing field counts as zero.
  EXPECT_EQ(platform::CompareVersions("2.3", "2.3.0"), 0);
  EXPECT_GT(platform::CompareVersions("3", "2.99.99"), 0);
}

TEST(Updater, TheNewestItemOfTheFeedIsTaken) {
  const auto item = platform::NewestAppcastItem(kFeed);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->version, "2.10.0");
  EXPECT_EQ(item->short_version, "2.10");
  // The 2.10 item has no link element, so the link is the enclosure's url.
  EXPECT_EQ(item->link, "https://sorvane-scanner.example/2.10.tar.gz");
  EXPECT_FALSE(platform::NewestAppcastItem("<rss><channel></channel></rss>"));
  // A feed with no items, or an item without a version, yields no item.
  EXPECT_FALSE(platform::NewestAppcastItem("<item><title>no version</title></item>"));
}

TEST(Updater, TheCheckReportsWhatItFound) {
  struct Case {
    std::string version, feed;
    bool reachable;
    UpdateCheck result;
    std::string box;
  } cases[] = {
      {"2.3.1", kFeed, true, UpdateCheck::UpdateAvailable,
       "Software Update|A new version of Sorvane Scanner Pro is available!\n\nSorvane Scanner "
       "Pro 2.10 is now available - you have 2.3.1. Would you like to open its download page "
       "now?"},
      {"2.10", kFeed, true, UpdateCheck::UpToDate,
       "Software Update|You're up to date!\n\nSorvane Scanner Pro 2.10 is currently the newest "
       "version available."},
      {"2.3.1", kFeed, false, UpdateCheck::Error,
       "Software Update|Update Error!\n\nAn error occurred in retrieving update information; are "
       "you connected to the internet? Please try again later."},
      {"2.3.1", "<html>not a feed</html>", true, UpdateCheck::Error, ""},
  };
  for (const Case& c : cases) {
    testing_support::ScopedScriptedDialogs dialogs;
    const auto config = Config(c.version, c.feed, c.reachable);
    const platform::UpdateReport report = platform::CheckForUpdate(config);
    EXPECT_EQ(report.result, c.result) << c.version;
    if (c.box.empty()) continue;
    // Answering No keeps the check from opening a download page.
    dialogs->answers = {platform::Answer::No};  // no browser in a test
    platform::ReportUpdateCheck(config, report);
    ASSERT_EQ(dialogs->boxes.size(), 1u);
    EXPECT_EQ(dialogs->boxes[0].title + "|" + dialogs->boxes[0].text, c.box);
  }
}

// The menu's call: the check runs on a worker, which posts its report to
// the thread that shows boxes (here the test's).
TEST(Updater, TheInteractiveCheckRunsOnAWorkerAndPostsItsReport) {
  testing_support::ScopedScriptedDialogs dialogs;
  auto config = Config("2.10", kFeed, true);
  std::mutex mutex;
  std::function<void()> posted;
  // The post hook stores the report's work instead of running it, so the test decides which thread
  // shows the box; the mutex is needed because the worker writes to it.
  config.post = [&](std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex);
    posted = std::move(work);
  };
  // The order is: config first, then init, then the check.
  win_sparkle_set_config(config);
  win_sparkle_init();
  win_sparkle_check_update_with_ui();
  std::function<void()> work;
  // Polls for up to 500 × 10 ms, about five seconds.
  for (int i = 0; i < 500 && !work; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard<std::mutex> lock(mutex);
    work = posted;
  }
  ASSERT_TRUE(work) << "no report posted";
  // Nothing is shown until the posted work runs on the test thread.
  EXPECT_TRUE(dialogs->boxes.empty()) << "no box on the worker";
  work();
  ASSERT_EQ(dialogs->boxes.size(), 1u);
  EXPECT_EQ(dialogs->boxes[0].title, "Software Update");
  win_sparkle_cleanup();
  // Restoring the default config drops the post hook, which refers to this test's local variables.
  win_sparkle_set_config(platform::DefaultUpdaterConfig());
}

// The default fetch reads the feed with curl, a local file as well.
TEST(Updater, CurlFetchesAFeedFile) {
  if (!platform::ProgramOnPath("curl")) GTEST_SKIP() << "curl is missing";
  char path[] = "/tmp/sorvane-feed-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, kFeed, std::strlen(kFeed)), static_cast<ssize_t>(std::strlen(kFeed)));
  close(fd);
  platform::UpdaterConfig config = platform::DefaultUpdaterConfig();
  config.feed_url = std::string("file://") + path;
  // The file feed's 2.10 must be newer than the default configuration's app version.
  EXPECT_EQ(platform::CheckForUpdate(config).result, UpdateCheck::UpdateAvailable);
  config.feed_url = "file:///nonexistent/feed.xml";
  // A missing file makes curl fail, which the check reports as Error.
  EXPECT_EQ(platform::CheckForUpdate(config).result, UpdateCheck::Error);
  unlink(path);
}

}  // namespace
