#pragma once
// The frame of a tool dialog's Apply and Reset for tools that edit the
// current model in place (smoothing, subdivision, transforms, ...):
//
//   RunInPlaceToolApply(&BusyFlagSet::Smoothing, [] { ...edit...; return true; });
//
// and the dialogs' "Reset" button calls ResetModelFromToolDialog.
#include <functional>

#include "model/busy_flags.h"

// True while an Apply runs. Its event pass and the progress updates of a
// table rebuild let the toolkit run other callbacks; a second Apply or a
// Reset does nothing meanwhile.
bool ToolApplyRunning();

// The standard Apply:
// 1. while scanning, the "Warning" box (kStopScanningFirstText) and stop;
// 2. without a mesh (positions and triangles, more than one vertex, at
//    least one triangle) stop silently;
// 3. the busy flag set (its status text) and one pass of pending events;
// 4. the stale adjacency tables rebuilt (RebuildStaleAdjacencyTables; the
//    counts may drop when the rebuild merges coincident vertices);
// 5. the edit, which returns false when it changed nothing (its scratch
//    could not be had, after the warning box);
// 6. the refresh after an in-place edit (RefreshAfterInPlaceEdit);
// 7. the busy flag cleared (on every way out after step 3).
// Returns whether the edit ran and the model was refreshed.
bool RunInPlaceToolApply(int BusyFlagSet::*busy_flag, const std::function<bool()>& edit);

// The frame of that Apply for tools whose input or refresh differ: steps 1
// to 3 and 7 as above, with the scanning box titled `scanning_title` and
// `has_input` in place of the mesh test (asked again after the event pass);
// `work` does the rest (tables, edit, refresh). Returns what `work` returns,
// false when it did not run.
bool RunToolApply(int BusyFlagSet::*busy_flag, const char* scanning_title,
                  const std::function<bool()>& has_input, const std::function<bool()>& work);

// Positions and triangles, more than one vertex, at least one triangle.
bool CurrentModelIsMesh();

// The "Reset" of the tool dialogs: RevertToBackup, unless an Apply runs.
void ResetModelFromToolDialog();
