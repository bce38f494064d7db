#pragma once
// The automatic updater, in place of WinSparkle: an appcast feed (RSS with
// Sparkle's attributes) names the versions published; the interactive check
// fetches it on a worker thread and reports to the user through the dialog
// seam, on the thread that the installed poster runs work on (the GUI
// installs the toolkit's wake-up queue). A newer version is offered as its
// download page, which the desktop's browser opens: on this system the
// package itself comes from the user's own installation.
#include <functional>
#include <optional>
#include <string>

namespace platform {

struct AppcastItem {
  std::string version;        // sparkle:version, compared
  std::string short_version;  // sparkle:shortVersionString, shown when given
  std::string link;           // the item's page, else its enclosure's address
};
// The item with the highest version of the feed; nullopt when it has none.
std::optional<AppcastItem> NewestAppcastItem(const std::string& xml);
// Compares dotted version numbers part by part (2.10 > 2.9; missing parts
// are 0); below, equal or above zero.
int CompareVersions(const std::string& a, const std::string& b);

struct UpdaterConfig {
  std::string feed_url;
  std::string app_name;
  std::string app_version;
  // Fetches the address into body; false on failure. The default runs curl.
  std::function<bool(const std::string& url, std::string& body)> fetch;
  // Runs work on the thread that may show boxes; the default runs it at once.
  std::function<void(std::function<void()> work)> post;
};
// The program's feed, name and version, with curl and no poster.
UpdaterConfig DefaultUpdaterConfig();

enum class UpdateCheck { UpToDate, UpdateAvailable, Error };
struct UpdateReport {
  UpdateCheck result = UpdateCheck::Error;
  AppcastItem item;
};
// Fetches the feed and compares (blocking).
UpdateReport CheckForUpdate(const UpdaterConfig& config);
// Shows the report's box; offers to open a newer version's page.
void ReportUpdateCheck(const UpdaterConfig& config, const UpdateReport& report);

}  // namespace platform

// The calls the program makes, named as the updater library names them.
// init takes the configuration (the default one when none is installed);
// the check runs on a worker thread (a check still running is not started
// again); cleanup waits for a finished check and lets one still waiting for
// the network go.
void win_sparkle_set_config(const platform::UpdaterConfig& config);
void win_sparkle_init();
void win_sparkle_check_update_with_ui();
void win_sparkle_cleanup();
