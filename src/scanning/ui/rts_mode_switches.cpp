/*
 * Groups the scanning module window's controls into fixed lists and switches whole lists on or off
 * as real-time scanning (RTS) and its modes are entered and left. Each callback reads the widgets
 * through the global ScanModuleWindow and returns at once while it is null. The mode callbacks
 * work in an order: "Enable RTS" opens the entry controls and greys the offline ones, "Without
 * Ref" or "With Ref" then picks which offline groups come back, and the step choice loads the
 * reference files. The "360 Scanning" callbacks copy their widgets into the capture's globals
 * AlignPatchesOn, OptimizedAlign, PatchRadius and PatchIterations.
 */
#include "scanning/ui/rts_mode_switches.h"

#include <cstdio>
#include <cstring>

#include "model/command_registry.h"
#include "scanning/rt_capture.h"
#include "scanning/ui/scanning_module_window.h"

namespace rts_sets {

// The ten setup spinners of the with-reference group, in the order the group lays them out.
std::vector<Fl_Widget*> Setup(const ScanningModuleWindow& w) {
  return {w.pitch,       w.distance,     w.baseline, w.offset,   w.focal,
          w.plane_width, w.plane_height, w.x_factor, w.y_factor, w.z_factor};
}

// Holds the four unwrap radios too, so greying this set also stops a change of the unwrapping
// method from the without-reference group.
std::vector<Fl_Widget*> ReferenceFree(const ScanningModuleWindow& w) {
  return {w.start_rendering,
          w.range,
          w.residue,
          w.width,
          w.height,
          w.phase_display,
          w.skew,
          w.scale,
          w.x_rotation,
          w.y_rotation,
          w.z_rotation,
          w.unwrap_radios[0],
          w.unwrap_radios[1],
          w.unwrap_radios[2],
          w.unwrap_radios[3]};
}

// Only the with-reference controls that real-time scanning with a reference still uses; the steps
// choice and the unwrapping choice are left out and handled one by one.
std::vector<Fl_Widget*> Reference(const ScanningModuleWindow& w) {
  return {w.reference_range, w.reference_residue, w.conversion_model, w.start_rendering_reference,
          w.reference_phase_display};
}

// Concatenates the three sets and then the controls that belong to no set, so one call greys or
// restores everything offline.
std::vector<Fl_Widget*> Offline(const ScanningModuleWindow& w) {
  std::vector<Fl_Widget*> all = Setup(w);
  for (Fl_Widget* c : ReferenceFree(w)) all.push_back(c);
  for (Fl_Widget* c : Reference(w)) all.push_back(c);
  all.push_back(w.gn);
  for (Fl_Widget* c : w.step_buttons) all.push_back(c);
  all.push_back(w.reference_steps);
  all.push_back(w.unwrapping);
  return all;
}

std::vector<Fl_Widget*> RtsEntry(const ScanningModuleWindow& w) {
  return {w.multi_patches, w.without_ref, w.with_ref, w.live_scan, w.gen_patterns};
}

}  // namespace rts_sets

// Applies one state to every widget in the order given; an empty list does nothing.
void ActivateControls(const std::vector<Fl_Widget*>& widgets, bool on) {
  for (Fl_Widget* w : widgets) on ? w->activate() : w->deactivate();
}

void EnableRtsCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  // On: the entry switches become usable and every offline control is greyed, so no offline
  // processing can start while RTS is enabled.
  if (w->enable_rts->value()) {
    ActivateControls(rts_sets::RtsEntry(*w), true);
    w->enable_rts->label("Disable RTS");
    ActivateControls(rts_sets::Offline(*w), false);
  } else {
    // Off: the entry switches, "Multi-Patches" and the real-time step choice are greyed and the
    // offline controls come back; the "360 Scanning" controls below "Multi-Patches" keep whatever
    // state they had.
    w->multi_patches->deactivate();
    w->enable_rts->label("Enable RTS");
    ActivateControls({w->without_ref, w->with_ref, w->live_scan, w->gen_patterns, w->rts_steps}, false);
    ActivateControls(rts_sets::Offline(*w), true);
  }
  w->redraw();
}

void RtsWithoutReferenceCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  // "Without Ref" and "With Ref" exclude each other: while one is on, the other is greyed.
  if (w->without_ref->value()) {
    w->with_ref->deactivate();
    ActivateControls(rts_sets::ReferenceFree(*w), true);
    // Without a reference, the setup spinners and the reference controls take no part, so only the
    // reference-free group is usable.
    ActivateControls(rts_sets::Setup(*w), false);
    ActivateControls(rts_sets::Reference(*w), false);
  } else {
    w->with_ref->activate();
    // Switching off greys every offline control again, the same state "Enable RTS" left.
    ActivateControls(rts_sets::Offline(*w), false);
  }
}

void RtsWithReferenceCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  if (w->with_ref->value()) {
    w->without_ref->deactivate();
    // With a reference, only the step choice, the two thresholds and the unwrapping choice open;
    // the rest of the reference group opens once a step count is picked.
    ActivateControls({w->rts_steps, w->reference_range, w->reference_residue, w->unwrapping}, true);
  } else {
    w->without_ref->activate();
    w->rts_steps->deactivate();
    ActivateControls(rts_sets::Offline(*w), false);
  }
}

void RtsStepChoiceCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  // mvalue() is null when no item is selected; the callback then only prints a marker and changes
  // nothing.
  const Fl_Menu_Item* item = w->rts_steps->mvalue();
  if (!item) {
    std::printf("NULL\n");
    std::fflush(stdout);
    return;
  }
  // Picking any item, the title too, opens the setup and reference groups and greys the
  // reference-free ones; the unwrap radios are left as they are.
  ActivateControls(rts_sets::Setup(*w), true);
  ActivateControls(rts_sets::Reference(*w), true);
  ActivateControls({w->start_rendering, w->range, w->residue, w->width, w->height, w->phase_display,
            w->skew, w->scale, w->x_rotation, w->y_rotation, w->z_rotation},
           false);
  const float range = float(w->reference_range->value());
  static const struct {
    const char* label;
    int steps;
  } kItems[] = {{"   3-Step", 3}, {"   4-Step", 4}, {"   5-Step", 5}, {"   7-Step", 7}};
  for (const auto& row : kItems)
    if (item->label() && std::strcmp(item->label(), row.label) == 0)
      ProcessReferenceFiles(0.5f, range, row.steps);
}

void AlignPatchesCallback() {
  ScanningModuleWindow* w = ScanModuleWindow;
  if (!w) return;
  // The three alignment settings are usable only while "Align Patches" is on, and the capture's
  // AlignPatchesOn follows the button.
  const bool on = w->align_patches->value() != 0;
  ActivateControls({w->optimized_align, w->patch_radius, w->patch_iterations}, on);
  AlignPatchesOn = on ? 1 : 0;
}

void OptimizedAlignCallback() {
  if (ScanModuleWindow) OptimizedAlign = ScanModuleWindow->optimized_align->value() ? 1 : 0;
}

void PatchRadiusCallback() {
  if (ScanModuleWindow) PatchRadius = float(ScanModuleWindow->patch_radius->value());
}

void PatchIterationsCallback() {
  // The iteration count is stored as a float although its spinner takes whole numbers only.
  if (ScanModuleWindow) PatchIterations = float(ScanModuleWindow->patch_iterations->value());
}

// The names are the strings the window's widgets pass to RunCommandCallback; a widget whose name
// is not registered does nothing when used.
void RegisterRtsModeCommands() {
  RegisterCommand("EnableRtsCallback", EnableRtsCallback);
  RegisterCommand("RtsWithoutReferenceCallback", RtsWithoutReferenceCallback);
  RegisterCommand("RtsWithReferenceCallback", RtsWithReferenceCallback);
  RegisterCommand("RtsStepChoiceCallback", RtsStepChoiceCallback);
  RegisterCommand("AlignPatchesCallback", AlignPatchesCallback);
  RegisterCommand("OptimizedAlignCallback", OptimizedAlignCallback);
  RegisterCommand("PatchRadiusCallback", PatchRadiusCallback);
  RegisterCommand("PatchIterationsCallback", PatchIterationsCallback);
  RegisterCommand("RunScanCallback", RunScanCallback);
}
