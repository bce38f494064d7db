#pragma once
// Rendering > Subdivision's "Linear", "Loop", "Butterfly" (the geometry
// library's filters), "Sqrt(3)" and "CatmullClark" (the program's own): one
// level on the current mesh after its unused points are removed; and
// Rendering > Data Reduction's "Remove Unused Points from Mesh".
#include <cstdint>

#include <vtkSmartPointer.h>

class vtkPolyData;

enum SubdivisionMode : int {
  kLinearSubdivision = 0,
  kLoopSubdivision = 1,
  kButterflySubdivision = 2,
  kSqrt3Subdivision = 3,
  kCatmullClarkSubdivision = 4,
};

inline constexpr const char* kSubdivisionFailedText = "Couldn't subdivide the mesh.";
// The library's Loop and Butterfly filters keep a vertex's stencil in a
// fixed buffer of 256 weights: a vertex with more neighbours overruns it.
inline constexpr int kLibraryStencilNeighbors = 255;

// The refinement of the poly data by the mode's filter (CatmullClark's quads
// split in two and painted grey 0.6), progress to the progress bar; null when
// the library's Loop or Butterfly cannot take the mesh (a vertex of more than
// 255 neighbours). Library failures throw.
vtkSmartPointer<vtkPolyData> SubdividePolyData(int mode, vtkPolyData* input);

// Replaces the model by its refinement (the model must hold at least 2
// vertices and a triangle; else nothing). An empty result shows "Couldn't
// subdivide the mesh." and keeps the (cleaned) model. Library failures throw.
void SubdivideMesh(int mode);

// The menu callbacks: refused while scanning; the busy status; SubdivideMesh;
// a library failure reported as #11.
void LinearSubdivisionCallback();
void LoopSubdivisionCallback();
void ButterflySubdivisionCallback();
void Sqrt3SubdivisionCallback();
void CatmullClarkSubdivisionCallback();

// The clean pass on the model (coincident vertices merged, unused ones
// dropped); RemovedVertexCount tells how many vertices went. Not refused
// while scanning; a library failure is reported as #11.
void RemoveUnusedPointsCallback();

// The six menu commands under their callback names.
void RegisterLibrarySubdivisionCommands();
