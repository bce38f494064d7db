#pragma once
// The "360 Scanning" box's "Multi-Patches" switch and "Rmv Last Patch"
// button, and the patch store the real-time capture calls after each set.

inline constexpr const char* kNoScanPatchText = "You need to perform at least one scan patch.";

// "Multi-Patches": on needs an open camera and loaded patterns (else the
// "Error" box and the button goes off); on starts the patch list and stops
// continuous capture, off drops the patches and resumes it.
void ToggleScanPatchesCallback();
// "Rmv Last Patch".
void RemoveLastPatchCallback();

// Registers the two commands and installs the capture's patch store.
void RegisterScanPatchCommands();
