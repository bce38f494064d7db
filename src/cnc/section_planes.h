#pragma once
// The cross-section planes: up to three clip planes (across X, Y and Z) that
// cut the drawn mesh, each moved along its axis, tilted and reversible, and
// optionally drawn as a translucent rectangle over the model's box. Only the
// drawing changes; the model is not touched. The values outlive the dialog.
#include <string>

struct SectionPlanesRecord {
  int Enabled[3] = {0, 0, 0};     // "YZ-Plane", "XZ-Plane", "XY-Plane"
  int ShowPlanes = 1;             // draw the rectangles of the enabled planes
  double Sign[3] = {1, 1, 1};     // "Reverse" flips the enabled ones
  double Offset[3] = {0, 0, 0};   // from the sliders
  float Angle[3] = {0, 0, 0};     // degrees, from the dials
};
extern SectionPlanesRecord SectionPlanes;

inline bool AnySectionPlaneEnabled() {
  return SectionPlanes.Enabled[0] || SectionPlanes.Enabled[1] || SectionPlanes.Enabled[2];
}

// The check buttons by label: the three planes and "Show Planes" take the
// button's state; "Reverse" flips the sign of every enabled plane on every
// press, whatever its own state.
void ToggleSectionPlane(const std::string& label, int on);

// "Reset": angles 1 degree, offsets 0; enabled, shown and signs stay.
void ResetSectionPlanes();

// The plane equation (a, b, c, d) of plane `axis` (0 X, 1 Y, 2 Z) before its
// tilt; the tilt turns it about Y, Z and X respectively.
void SectionPlaneEquation(int axis, double equation[4]);
// The axis the tilt of plane `axis` turns about, as (x, y, z).
void SectionPlaneTiltAxis(int axis, float out[3]);
