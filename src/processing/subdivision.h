#pragma once
// The program's own refinements of the current mesh, one pass per menu pick,
// in place on the model arrays: Loop (Modified) and Butterfly (Modified)
// split every triangle in four at shared edge points (Loop also smooths the
// old vertices), 9-split cuts every edge into thirds, 3-split inserts the
// centroid and bi-tri bisects the two longest edges of every triangle and
// the neighbours across them.
//
// Kernels visit the triangles below the pass's starting count in index
// order; what they append is not visited again. The 9-split corner search
// and the bi-tri neighbour search run through indexes kept up to date during
// the pass, with the result of the plain scans over all current triangles
// (last match wins).
#include <cstdint>

struct SubdivisionStateRecord {
  enum Scheme { Loop, Butterfly };
  // Triangle and vertex counts at the start of the pass.
  int32_t T0 = 0;
  int32_t V0 = 0;
  Scheme scheme = Loop;
};
extern SubdivisionStateRecord SubdivisionState;

// When set, the kernels search by the plain scans (FindCornerVertexAt,
// FindTriangleSharingEdge) instead of the indexes: the reference the indexes
// are checked against.
extern bool SubdivisionUsePlainSearch;

// Menu callbacks (Rendering > Subdivision).
void LoopModifiedCallback();
void ButterflyModifiedCallback();
void NineSplitCallback();
void ThreeSplitCallback();
void BiTriCallback();

// The passes over the model. Loop and Butterfly need current adjacency
// tables (their callbacks rebuild stale ones).
void SubdivideLoopModified();
void SubdivideButterflyModified();
void Subdivide9Split();
void Subdivide3Split();
void SubdivideBiTri();

// Kernels, on triangle t below SubdivisionState.T0, during a pass.
void SplitTriangleInFour(int32_t t);
void SplitTriangleInNine(int32_t t);
void SplitTriangleAtCentroid(int32_t t);
void SplitTwoLongestEdges(int32_t t);

// The edge point of edge (a, b) of triangle t (third vertex c, edge number
// 1 to 3 for the edges from corners 0 to 2): its index, appended by this
// triangle or found in the neighbour's middle triangle, or -1 when the
// caller must append the plain midpoint.
int32_t ComputeSubdivisionEdgePoint(int32_t a, int32_t b, int32_t c, int edge, int32_t t);
// Appends (a + b) x 0.5 and returns its index.
int32_t AddEdgeMidpoint(int32_t a, int32_t b);
// The bi-tri case 0 to 6 of a triangle's three edge lengths.
int ClassifyEdgeLengths(int32_t i0, int32_t i1, int32_t i2);
// Plain scan: a corner within 1e-5 on every axis of (x, y, z) of the last
// current triangle that has one (its first such corner), or -1.
int32_t FindCornerVertexAt(float x, float y, float z);

// Registers the five menu commands under their callback names.
void RegisterSubdivisionCommands();
