#pragma once
// The numbered out-of-memory reports. The fatal ones show an error box titled
// "Memory Allocation Error - #N", pause one second and shut the program down
// (exit code 1, settings not written); the "Warn" ones show the box and return 0.

inline constexpr const char* kOutOfMemoryText =
    "Your computer RAM memory is not enough to process this operation.";
inline constexpr const char* kProcessingFailureText =
    "Something went wrong (might be your computer RAM memory is not enough to process this "
    "operation).";

// Box, 1 s pause, ShutDownApplication. Used by every fatal site, with its number.
[[noreturn]] void ExitOutOfMemory(int site);
// The box alone.
void ShowOutOfMemoryBox(int site);

void CheckAllocationOrExit0(const void* p);
void CheckAllocationOrExit1(const void* p);
void CheckAllocationOrExit2(const void* p);
void CheckTexCoordsOrExit3();
[[noreturn]] void ExitOutOfMemory4();
void CheckAllocationOrExit6(const void* p);
int CheckAllocationOrWarn1(const void* p);
int CheckAllocationOrWarn6(const void* p);
int ReportOutOfMemory1(int shut_down);
// Box #11 with the processing-failure text; finishes the progress bar.
void ReportProcessingFailure(int shut_down);
