#pragma once
// Poles of the samples from the Delaunay triangulation, and the power
// diagram of the weighted poles from the regular triangulation.

#include <vector>

#include "reconstruction/power_crust/hull_engine.h"

namespace power_crust {

struct PoleLink {
  int edge;              // tetrahedron edge under which the link was found
  double cosine;         // cosine of the balls' intersection angle
  HullSimplex* simplex;  // weighted-pole simplex in which it was found
  long pole;             // the neighbour
};

struct OppositePoleLink {
  long pole;
  double cosine;
};

struct PoleRecord {
  // Lists in list order are these vectors read from the back (new links go
  // to the front of a list).
  std::vector<PoleLink> adjacency;
  std::vector<OppositePoleLink> opposite;
  short label = 0;  // 0 unlabelled, 1 outer, 2 inner
  double inner_priority = 0;
  double outer_priority = 0;
  int heap_index = 0;
};

// Sets the exact-arithmetic constants of Orient3d.
void InitOrient3d();
// det[a - d, b - d, c - d] with an exact sign (adaptive precision).
double Orient3d(const double* a, const double* b, const double* c, const double* d);

void ReadSampleSite(long i);
void AddBoundingCorners();
HullSimplex* FindFirstPole(HullSimplex* t);
HullSimplex* FindSecondPole(HullSimplex* t);
void AddPole(HullSimplex* t, long index, const double* sample);
double PoleAngleCosine(HullSimplex* first, HullSimplex* second, const double* sample);
// Collects every sample's poles and links opposite poles.
void CollectPoles();
void ReadPoleSite(long i);
HullSimplex* ComputePowerCell(HullSimplex* t);

}  // namespace power_crust
