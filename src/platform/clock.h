#pragma once
// Sleeping and timing in place of the Win32 calls, and the wall clock that
// the writers stamp their files with (tests fix it).
#include <ctime>
#include <functional>
#include <string>

namespace platform {

// Blocks the calling thread for the given number of milliseconds.
void SleepMilliseconds(int ms);

// Monotonic time in seconds since an arbitrary start.
double MonotonicSeconds();

// The wall-clock time; a source set here replaces the system clock (null
// restores it).
std::time_t WallClockNow();
void SetWallClockSource(std::function<std::time_t()> source);

// The local time in ctime's 24-character form ("Tue Mar 12 09:03:05 2019"),
// without a line end.
std::string CtimeText(std::time_t t);

}  // namespace platform
