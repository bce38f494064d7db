#include "cnc/section_planes.h"

SectionPlanesRecord SectionPlanes;

void ToggleSectionPlane(const std::string& label, int on) {
  SectionPlanesRecord& s = SectionPlanes;
  if (label == "YZ-Plane")
    s.Enabled[0] = on;
  else if (label == "XZ-Plane")
    s.Enabled[1] = on;
  else if (label == "XY-Plane")
    s.Enabled[2] = on;
  else if (label == "Show Planes")
    s.ShowPlanes = on;
  else if (label == "Reverse")
    for (int i = 0; i < 3; ++i)
      if (s.Enabled[i]) s.Sign[i] = -s.Sign[i];
}

void ResetSectionPlanes() {
  for (int i = 0; i < 3; ++i) {
    SectionPlanes.Angle[i] = 1.0f;
    SectionPlanes.Offset[i] = 0.0;
  }
}

void SectionPlaneEquation(int axis, double e[4]) {
  const SectionPlanesRecord& s = SectionPlanes;
  e[0] = e[1] = e[2] = 0.0;
  // The Z plane's normal points the other way: with sign +1 it keeps
  // z <= offset, the others keep x >= -offset and y >= -offset.
  e[axis] = axis == 2 ? -s.Sign[2] : s.Sign[axis];
  e[3] = s.Offset[axis];
}

void SectionPlaneTiltAxis(int axis, float out[3]) {
  out[0] = axis == 2 ? 1.0f : 0.0f;
  out[1] = axis == 0 ? 1.0f : 0.0f;
  out[2] = axis == 1 ? 1.0f : 0.0f;
}
