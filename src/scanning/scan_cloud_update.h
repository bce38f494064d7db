#pragma once
// The per-frame conversion of the unwrapped phase into the scan's points with
// the set-up the user has in the scanning module at that moment: conversion,
// optional centring and rotations, the scan's bounds and its size text.
#include <functional>
#include <string>

#include "model/types.h"

// The module's set-up values, as the per-frame update reads them.
struct ScanSetupValues {
  int step = 3;  // "Render", truncated
  // "Setup Parameters (mm)": the reference conversion.
  float P = 32, D = 60, Do = 0, L = 200, W = 140, H = 140, X = 1, Y = 1, Z = 1;
  int remove_ref = 0;  // "Remove Ref."
  // "Offline - Without Ref. Images": the reference-free conversion.
  float Width = 140, Height = 140, Skew = 14.67f, Scale = 30.48f;
  int barycenter = 1;                                    // "Barycenter"
  float x_rotation = 0, y_rotation = 0, z_rotation = 0;  // degrees
  // What the offline drivers read when a set is processed: "GN" as typed, and
  // the "Range" of each group.
  double gn = 0;
  float range = 0.02f, reference_range = 0.02f;
};

// What the update asks of the scanning module window; installed by the
// window's code, empty while no window can answer.
struct ScanModuleHooksRecord {
  // Fills the values from the widgets; false while the window is closed.
  std::function<bool(ScanSetupValues&)> read_setup;
  // Shows the text in the "Scanned" output.
  std::function<void(const std::string&)> show_size_text;
  // Brings the widgets that show scanner state (the unwrapping method, the
  // conversion model, "Mesh Filter", "Stop/Start") in line with the state in
  // force.
  std::function<void()> show_scanner_state;
};
ScanModuleHooksRecord& ScanModuleHooks();

// Zeroes every component of `size` below -1e8 or above 1e8 (in place) and
// formats "W=%.2f \nH=%.2f \nD=%.2f".
std::string FormatScanSizeText(Vec3f& size);

// Converts the phase maps into ScanPoints and ScanColors (while
// ScanPointUpdate and ScanRenderingOn are set, by ReferenceMode or
// ReferenceFreeMode), centres and rotates the points, sets the model's
// bounds, centre and extent (all 0 for an empty scan), RenderStep and the
// size text. Returns the number of points, 0 when nothing was converted.
int UpdateScanCloud();
