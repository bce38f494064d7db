/*
 * Checks an appcast feed for a newer release and reports the outcome in dialogs. CheckForUpdate
 * fetches the feed through the config's fetch function (curl by default), NewestAppcastItem picks
 * the item with the highest version by CompareVersions, and ReportUpdateCheck shows the result.
 * The win_sparkle_ functions keep one shared config and one worker thread in a function-local
 * Updater, run each check off the caller's thread and route the dialogs through config.post when
 * it is set.
 */
#include "platform/updater.h"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/dialogs.h"
#include "platform/run_program.h"

namespace platform {
namespace {

const char* const kFeedUrl = "https://sorvane-scanner.example/appcast.xml";
const char* const kTitle = "Software Update";

// The value of name="..." in the text, or of <name>...</name>.
std::string Value(const std::string& text, const std::string& name) {
  // The attribute form is tried first and returned untrimmed; the element form is trimmed of
  // blanks.
  const std::string attribute = name + "=\"";
  auto at = text.find(attribute);
  if (at != std::string::npos) {
    at += attribute.size();
    const auto end = text.find('"', at);
    if (end != std::string::npos) return text.substr(at, end - at);
  }
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  at = text.find(open);
  if (at != std::string::npos) {
    at += open.size();
    const auto end = text.find(close, at);
    if (end != std::string::npos) {
      std::string v = text.substr(at, end - at);
      v.erase(0, v.find_first_not_of(" \t\r\n"));
      v.erase(v.find_last_not_of(" \t\r\n") + 1);
      return v;
    }
  }
  return {};
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() || j < b.size()) {
    // Each '.'-separated field is read as a number, a non-digit counting as digit 0, and a field
    // missing from the shorter string counts as 0: "1.10" beats "1.9", and "1.2" equals "1.2.0".
    long x = 0, y = 0;
    while (i < a.size() && a[i] != '.') x = x * 10 + (std::isdigit(static_cast<unsigned char>(a[i])) ? a[i] - '0' : 0), ++i;
    while (j < b.size() && b[j] != '.') y = y * 10 + (std::isdigit(static_cast<unsigned char>(b[j])) ? b[j] - '0' : 0), ++j;
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  return 0;
}

std::optional<AppcastItem> NewestAppcastItem(const std::string& xml) {
  std::optional<AppcastItem> newest;
  // Each item runs from "<item" to the next "</item>"; an unclosed item stops the scan, and items
  // without a version are skipped.
  for (std::size_t at = xml.find("<item"); at != std::string::npos; at = xml.find("<item", at + 1)) {
    const auto end = xml.find("</item>", at);
    if (end == std::string::npos) break;
    const std::string item = xml.substr(at, end - at);
    AppcastItem a;
    a.version = Value(item, "sparkle:version");
    a.short_version = Value(item, "sparkle:shortVersionString");
    a.link = Value(item, "link");
    if (a.link.empty()) a.link = Value(item, "url");
    if (a.version.empty()) continue;
    // Strictly greater, so among equal versions the first item in the feed is kept.
    if (!newest || CompareVersions(a.version, newest->version) > 0) newest = a;
  }
  return newest;
}

UpdaterConfig DefaultUpdaterConfig() {
  UpdaterConfig c;
  c.feed_url = kFeedUrl;
  c.app_name = "Sorvane Scanner Pro";
  c.app_version = "2.3.1";
  c.fetch = [](const std::string& url, std::string& body) {
    // "--" keeps a URL starting with '-' from being read as an option; -f turns an HTTP error into
    // a non-zero exit, so the fetch fails instead of returning an error page.
    return RunProgram({"curl", "-fsSL", "--max-time", "20", "--", url}, &body) == 0;
  };
  return c;
}

UpdateReport CheckForUpdate(const UpdaterConfig& config) {
  UpdateReport report;
  std::string body;
  if (!config.fetch || !config.fetch(config.feed_url, body)) return report;
  const std::optional<AppcastItem> newest = NewestAppcastItem(body);
  if (!newest) return report;
  report.item = *newest;
  report.result = CompareVersions(newest->version, config.app_version) > 0 ? UpdateCheck::UpdateAvailable
                                                                           : UpdateCheck::UpToDate;
  return report;
}

void ReportUpdateCheck(const UpdaterConfig& config, const UpdateReport& report) {
  switch (report.result) {
    case UpdateCheck::UpToDate:
      ShowInformation(kTitle, "You're up to date!\n\n" + config.app_name + " " + config.app_version +
                                  " is currently the newest version available.");
      break;
    case UpdateCheck::UpdateAvailable: {
      // The short version is only shown; the comparison used version.
      const std::string shown =
          report.item.short_version.empty() ? report.item.version : report.item.short_version;
      const bool open = AskYesNo(kTitle, "A new version of " + config.app_name + " is available!\n\n" +
                                             config.app_name + " " + shown + " is now available - you have " +
                                             config.app_version +
                                             ". Would you like to open its download page now?");
      if (open && !report.item.link.empty()) LaunchProgram({"xdg-open", report.item.link});
      break;
    }
    case UpdateCheck::Error:
      ShowError(kTitle,
                "Update Error!\n\nAn error occurred in retrieving update information; are you "
                "connected to the internet? Please try again later.");
      break;
  }
}

}  // namespace platform

namespace {

struct Updater {
  std::mutex mutex;
  std::optional<platform::UpdaterConfig> config;
  std::thread worker;
  std::atomic<bool> running{false};
  ~Updater() {
    // Destroying a joinable std::thread calls std::terminate, so a check still running at static
    // destruction is let go.
    if (worker.joinable()) worker.detach();
  }
};

Updater& TheUpdater() {
  static Updater u;
  return u;
}

}  // namespace

void win_sparkle_set_config(const platform::UpdaterConfig& config) {
  std::lock_guard<std::mutex> lock(TheUpdater().mutex);
  TheUpdater().config = config;
}

void win_sparkle_init() {
  std::lock_guard<std::mutex> lock(TheUpdater().mutex);
  if (!TheUpdater().config) TheUpdater().config = platform::DefaultUpdaterConfig();
}

void win_sparkle_check_update_with_ui() {
  Updater& u = TheUpdater();
  if (u.running) return;
  // A finished check leaves its thread joinable; assigning a new thread over it without this join
  // would call std::terminate.
  if (u.worker.joinable()) u.worker.join();
  win_sparkle_init();
  platform::UpdaterConfig config;
  {
    std::lock_guard<std::mutex> lock(u.mutex);
    // The worker gets its own copy, so a later win_sparkle_set_config does not change a check
    // under way.
    config = *u.config;
  }
  u.running = true;
  u.worker = std::thread([config, &u] {
    const platform::UpdateReport report = platform::CheckForUpdate(config);
    auto show = [config, report] { platform::ReportUpdateCheck(config, report); };
    // With post set, the dialogs run wherever post delivers them; otherwise they run on the worker
    // thread.
    if (config.post)
      config.post(show);
    else
      show();
    u.running = false;
  });
}

void win_sparkle_cleanup() {
  Updater& u = TheUpdater();
  if (!u.worker.joinable()) return;
  // A check still waiting for the network does not hold up the exit.
  if (u.running)
    u.worker.detach();
  else
    u.worker.join();
}
