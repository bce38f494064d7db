/*
 * Wraps sleeping, a monotonic timer and a replaceable wall clock, and formats a time_t as
 * asctime-style local text. WallClockNow reads the function-local source that SetWallClockSource
 * writes, and falls back to std::time while that source is empty.
 */
#include "platform/clock.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

namespace platform {

void SleepMilliseconds(int ms) {
  // Zero or negative durations return at once without sleeping.
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

double MonotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {
std::function<std::time_t()>& WallClockSource() {
  static std::function<std::time_t()> source;
  return source;
}
}  // namespace

std::time_t WallClockNow() {
  const auto& source = WallClockSource();
  return source ? source() : std::time(nullptr);
}

void SetWallClockSource(std::function<std::time_t()> source) {
  WallClockSource() = std::move(source);
}

std::string CtimeText(std::time_t t) {
  std::tm tm{};
  // A time that localtime_r cannot convert yields an empty string.
  if (!localtime_r(&t, &tm)) return std::string();
  // asctime's layout, written here so that a year past 9999 cannot overrun.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[64];
  // The % 7 and % 12 keep the table indexes in range; for example tm_wday 2, tm_mon 2, tm_mday 12,
  // 09:03:05 and tm_year 119 give "Tue Mar 12 09:03:05 2019", with %3d padding the day to three
  // characters.
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[tm.tm_wday % 7],
                kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                1900 + tm.tm_year);
  return text;
}

}  // namespace platform
