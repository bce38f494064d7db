#pragma once
// Sleeping and timing in place of the Win32 calls.

namespace platform {

// Blocks the calling thread for the given number of milliseconds.
void SleepMilliseconds(int ms);

// Monotonic time in seconds since an arbitrary start.
double MonotonicSeconds();

}  // namespace platform
