/*
 * Handles the "360 Scanning" box's switch between one continuous real-time scan and a list of
 * separately captured patches. Switching on needs an open camera and loaded pattern images;
 * otherwise an information box appears and the switch is turned back off. Any exception thrown
 * while switching is printed and reported as a processing failure, and the view is redrawn in
 * every case. Registration also hands the capture the function that files each captured set as a
 * patch.
 */
#include "scanning/ui/scan_patch_switches.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Light_Button.H>
#include <FL/Fl_Shared_Image.H>
#include <FL/Fl_Spinner.H>

#include <cstdio>
#include <exception>
#include <vector>

#include "imaging/camera_capture.h"
#include "model/command_registry.h"
#include "model/model_hooks.h"
#include "model/out_of_memory.h"
#include "platform/dialogs.h"
#include "scanning/live_scan.h"
#include "scanning/rt_capture.h"
#include "scanning/scan_patches.h"
#include "scanning/state.h"
#include "scanning/ui/pattern_window.h"
#include "scanning/ui/rts_mode_switches.h"
#include "scanning/ui/scanning_module_window.h"

void ToggleScanPatchesCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  const bool on = w->multi_patches->value() != 0;
  // Switching off needs neither: a camera closed meanwhile must not keep
  // the scanner in multi-patch mode.
  if (on && (!CameraState.Capture || !ProjectorPatternImages[0])) {
    platform::ShowInformation("Error", kNoScanPatchText);
    w->multi_patches->value(0);
    return;
  }
  try {
    if (on) {
      // While the scan is displayed as points, the triangulation command runs first, so the first
      // patch is taken from that state.
      if (ScanPointDisplay) TriangulationOnCallback();
      StartScanPatches();
      ActivateControls({w->align_patches, w->run_scan, w->remove_last_patch}, true);
      // Clearing RtScanning stops continuous capture while patches are taken one at a time.
      CaptureImageSet.RtScanning = 0;
    } else {
      StopScanPatches();
      // "Align Patches" is shown off and all patch controls are greyed, so the next switch-on
      // begins without alignment settings in view.
      w->align_patches->value(0);
      ActivateControls({w->align_patches, w->optimized_align, w->patch_radius, w->patch_iterations,
                w->run_scan, w->remove_last_patch},
               false);
      // Runs the scan command once after the patch list is dropped, which resumes ordinary
      // scanning.
      RunScanCallback();
    }
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
    // The switch keeps the state the user gave it even when starting or stopping failed.
    ReportProcessingFailure(0);
  }
  HookRedraw();
}

void RemoveLastPatchCallback() {
  RemoveLastPatch();
  HookRedraw();
}

void RegisterScanPatchCommands() {
  RegisterCommand("ToggleScanPatchesCallback", ToggleScanPatchesCallback);
  RegisterCommand("RemoveLastPatchCallback", RemoveLastPatchCallback);
  // After this, each set the real-time capture completes is stored through StoreScanPatchInList.
  RtCaptureHooks.store_patch = StoreScanPatchInList;
}
