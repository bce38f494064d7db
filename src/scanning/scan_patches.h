#pragma once
// Multi-patch ("360") scanning: with "Multi-Patches" on, every processed set
// with a live mesh becomes a patch (an entry of the scene-object list),
// optionally aligned to the patch before it, and all patches are shown as
// the model. The switch and the "Rmv Last Patch" button are in
// scanning/ui/scan_patch_switches.
#include <cstdint>

// The entries of the patch list.
inline constexpr int32_t kScanPatchSlots = 100;
extern const char* const kTooManyPatchesText;

// The current live scan (ScanCloud) as entry [SceneObjectCount]: cleaned,
// with point normals. False after a library failure (reported, #11).
bool AddScanPatch();
// The newest patch aligned to the one before: the closest-point step first
// when "Optimized Align" is on (a failed step ends here), then the
// curvature-guided passes with the "Align Patches" radius and iterations.
void RegisterLastPatches();
// The model made of all stored patches; false (model unchanged) when they
// hold 2 triangles or fewer.
bool MergeScanPatches();

// What a processed set does in multi-patch mode: stored as the next patch
// (refused with a warning box when the list is full), aligned when "Align
// Patches" is on and it is not the first, and merged into the model. The
// count rises only when the patch was stored.
void StoreScanPatchInList();

// "Multi-Patches" on: a fresh list of kScanPatchSlots entries, no patches,
// MultiPatchMode set.
void StartScanPatches();
// "Multi-Patches" off: the patches dropped, MultiPatchMode cleared, and the
// model back to black arrays for the phase maps' grid that the live scan
// writes into.
void StopScanPatches();
// "Rmv Last Patch": one patch fewer; the model shows the rest (nothing when
// none is left).
void RemoveLastPatch();
