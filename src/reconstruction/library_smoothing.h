#pragma once
// Rendering > Tools > "Fill Holes" and Rendering > Smoothing's "Laplacian
// Smooth (Advanced)" and "Taubin Smooth (Advanced)": the geometry library's
// hole filling and smoothing filters on the current mesh.

inline constexpr const char* kNoHoleFilledText = "SORVANE SCANNER v2.3 could not fill any hole.";

// Fills the holes up to that size after the clean pass and replaces the
// model (colours kept). The new triangles turn the way of the mesh around
// them. Nothing without triangles; an empty result shows "SORVANE SCANNER
// v2.3 could not fill any hole." and keeps the model. Sets the busy status;
// a library failure is reported as #11.
void FillMeshHoles(double hole_size);

// The values of the two smoothing dialogs ("Smoothing Factor" is the
// Laplacian relaxation factor or the Taubin pass band).
struct VtkSmoothingParameters {
  int iterations = 3;
  double feature_angle = 30;
  double edge_angle = 90;
  double factor = 1;
  bool exclude_border = false;
  bool smooth_edge = false;
};

// Moves the model's vertices with vtkSmoothPolyDataFilter (laplacian) or
// vtkWindowedSincPolyDataFilter; counts, triangles and colours stay. Refused
// while scanning; nothing below 2 vertices or without a triangle. Library
// failures throw.
void SmoothMeshVtk(bool laplacian, const VtkSmoothingParameters& parameters);

// The two dialogs' "Apply": the busy status, SmoothMeshVtk, a library
// failure reported as #11.
void ApplyVtkSmoothing(bool laplacian, const VtkSmoothingParameters& parameters);
