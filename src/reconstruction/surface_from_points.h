#pragma once
// Surfaces from points: one of five geometry-library pipelines turns a point
// set into a cleaned triangle surface, and the model's point groups (two after
// an append) into a new model.
#include <cstdint>

#include <vtkSmartPointer.h>

class vtkPoints;
class vtkPolyData;

enum SurfaceFromPointsMode : int {
  kSurfaceReconstruction = 1,  // "Unorganized Points"
  kGaussianSplat = 2,          // "Gaussian Splat"
  kDelaunay2D = 3,             // batch 2D triangulation
  kDelaunay3D = 4,             // "3D - Slow"
  kPowerCrust = 5,             // "PowerCrust Mesh"
};

inline constexpr const char* kMeshNotGeneratedText = "Could not generate the mesh.";

// Runs the mode's pipeline on `input` (points only) and leaves the cleaned
// result in `output`. p1..p4 per mode: 1 neighbourhood size (truncated);
// 2 splat radius p3, contour value p4, with the sample dimensions; 3 and 4
// alpha p1, tolerance p2; 5 the power-crust tolerance p1. Returns false after
// a caught library failure (reported as #11); true otherwise, also with an
// empty output or an unknown mode (which leaves the output empty).
bool GenerateMeshFromPoints(int mode, int32_t sample_x, int32_t sample_y, int32_t sample_z,
                            vtkSmartPointer<vtkPolyData> input, vtkPolyData* output, double p1,
                            double p2, double p3, double p4);

// The result moved and scaled so that its minimum corner lands on the
// reference points' one and its x extent matches theirs (one uniform factor).
// A result with no x extent is only moved.
vtkSmartPointer<vtkPolyData> ScaleToReferenceBounds(vtkPoints* reference, vtkPolyData* result);

// Reconstructs each point group of the model separately, joins the surfaces
// and replaces the model by them. a, b, c travel in single precision as
// p1..p3, d as p4. Returns true when the model was replaced. A failed
// pipeline or an empty result shows "Could not generate the mesh."; fewer
// than 2 points return false silently. The model is untouched on failure.
bool MeshFromPointGroups(int mode, float a, float b, float c, double d, int32_t sample_x,
                         int32_t sample_y, int32_t sample_z);
