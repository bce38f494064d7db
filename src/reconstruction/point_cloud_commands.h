#pragma once
// The point-cloud library's commands on the current model: Rendering >
// Triangulate "2D" (optional moving-least-squares smoothing, then a 2D
// Delaunay triangulation), "3D - Fast" and Batch Process > Triangulate "3D"
// (greedy projection, on the scene objects when there are any), "Poisson
// Reconstruction", "Marching Cube", and Smoothing > "Surfel Smooth". Each
// refuses while scanning, shows the busy status while the library works (it
// reports no progress and cannot be cancelled), reports a library exception
// as #11 and keeps the model when nothing usable came out.
#include <cstdint>

inline constexpr const char* kGridResolutionPrompt = "Enter the grid resolution value.";

// What the "2D Triangulation" dialog's controls last set (they keep it while
// a reopened dialog shows the initial values).
struct Triangulation2DSettingsRecord {
  float SearchRadius = 0.0f;
  int32_t PreserveFeatures = 0;
  float Alpha = 0.65f;
  float Tolerance = 0.0f;
};
extern Triangulation2DSettingsRecord Triangulation2DSettings;

struct SurfelSettingsRecord {
  float SearchRadius = 5.0f;
  float SmoothingScale = 1.5f;
};
extern SurfelSettingsRecord SurfelSettings;

// Moves every vertex the moving-least-squares fit keeps to its smoothed
// place (order 2 with "Preserve Features", else 1); vertices the fit drops
// stay. 1 when at least 3 points were smoothed, else 0 (model untouched).
int MlsSmooth(double radius);
// The 2D Delaunay triangulation of the positions with the settings' alpha
// and tolerance: 0 nothing done, 1 the model has the new triangles, 2 failed.
int Triangulate2D();
// "Apply" of "2D Triangulation".
void Triangulate2DApply();

struct GreedyValues {
  int32_t k = 20;
  double radius = 10;
  double mu = 1.3;
  int32_t neighbors = 20;
  char fix_normals = 1;
  char fix_faces = 1;
};
// "Apply" of "Greedy Projection Triangulation": each scene object in its own
// frame when there are scene objects, else the model. True when the model was
// replaced.
bool GreedyTriangulationApply(const GreedyValues& values);

// "Apply" of "Generate Mesh" (Poisson). True when the model was replaced.
bool PoissonApply(int32_t k, float depth, float solver_divide, float iso_divide);
// "Marching Cube": asks for the grid resolution, then reconstructs.
bool MarchingCubesCommand();

// "Apply" of "Surfel Smoothing": moves the points in place; points whose
// normal or result is not finite stay.
void SurfelSmooth();
