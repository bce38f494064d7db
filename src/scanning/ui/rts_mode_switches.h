#pragma once
// The scanning module's real-time switches: which of the module's controls
// are usable offline, for real-time scanning without and with the reference
// plane, and the reference set's loading; the "360 Scanning" box's values.
// The control sets are data, so tests compare against them.
#include <vector>

class Fl_Widget;
class ScanningModuleWindow;

namespace rts_sets {
// "P: " .. "Z: " (10).
std::vector<Fl_Widget*> Setup(const ScanningModuleWindow& w);
// The without-reference group's conversion and display controls (15).
std::vector<Fl_Widget*> ReferenceFree(const ScanningModuleWindow& w);
// The with-reference group's range, residue, model, start and display (5).
std::vector<Fl_Widget*> Reference(const ScanningModuleWindow& w);
// The three above plus "GN", the step buttons, the with-reference steps
// choice and the unwrapping choice (37).
std::vector<Fl_Widget*> Offline(const ScanningModuleWindow& w);
// "Multi-Patches", "Without Ref", "With Ref", "Live Scan", "Gen Patterns".
std::vector<Fl_Widget*> RtsEntry(const ScanningModuleWindow& w);
}  // namespace rts_sets

// Activates (on) or greys out the controls.
void ActivateControls(const std::vector<Fl_Widget*>& widgets, bool on);

// Each reads its widget in ScanModuleWindow (nothing while none is open).
void EnableRtsCallback();
void RtsWithoutReferenceCallback();
void RtsWithReferenceCallback();
void RtsStepChoiceCallback();
void AlignPatchesCallback();
void OptimizedAlignCallback();
void PatchRadiusCallback();
void PatchIterationsCallback();

// Registers the callbacks above and "RunScanCallback".
void RegisterRtsModeCommands();
