#pragma once
// Inner/outer labelling of the poles by a priority flood, and the output:
// power-diagram faces between inner and outer poles, and the inner medial
// axis triangles.

#include "reconstruction/power_crust/hull_engine.h"

namespace power_crust {

// Max-heap on priority over the run's heap array, used from position 1.
void PoleHeapInit(long pole_count);
void PoleHeapInsert(long pole, double priority);
long PoleHeapPop();
void PoleHeapChange(long position, double priority);
void UpdatePolePriority(long position, long pole);

void PropagateToOppositePoles(long pole);
void PropagateToNeighbourPoles(long pole);
void LabelRemainingPoles();
void LabelPoles();

// True when a face whose corners (in walk order) have the Newell normal n
// keeps that order: n points from the inner towards the outer pole.
bool FaceKeepsWalkOrder(const double* normal, const double* inner, const double* outer);
void EmitCrustFace(HullSimplex* t, int edge);
// Every inner/outer link's face, once per pole pair.
void EmitCrustFaces();
HullSimplex* EmitMedialTriangles(HullSimplex* t);

}  // namespace power_crust
