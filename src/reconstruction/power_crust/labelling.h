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
// The pole whose power cell holds the centre of `pole`, found by descending
// the power distance to that centre over the power-diagram neighbours; -1
// when no pole has neighbours.
long DominatingPole(long pole, long start);
// Labels every pole still unlabelled that has no power-diagram neighbour
// (a hidden pole) with the label of its dominating pole.
void LabelHiddenPoles();

// True when a face whose corners (in walk order) have the Newell normal n
// keeps that order: n points from the inner towards the outer pole.
bool FaceKeepsWalkOrder(const double* normal, const double* inner, const double* outer);
void EmitCrustFace(HullSimplex* t, int edge);
// Every inner/outer link's face, once per pole pair.
void EmitCrustFaces();
HullSimplex* EmitMedialTriangles(HullSimplex* t);

}  // namespace power_crust
