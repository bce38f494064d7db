#pragma once
// Rendering > Data Reduction > "Mesh Decimation (Advanced Version)": the
// current mesh reduced by one of the geometry library's three decimators.

inline constexpr const char* kNothingDecimatedText = "Something went wrong and nothing was decimated.";
// Meshes from this many triangles on go to the decimator uncleaned.
inline constexpr int kDecimationCleanLimit = 500000;

// The chosen method; exactly one is 1 after any choice (Quadric Decimation
// at start). They keep the last choice for the whole run.
extern int DecimationMethodPro;
extern int DecimationMethodClustering;
extern int DecimationMethodQuadric;

// The dialog's values.
struct DecimationParameters {
  double reduction = 70;  // percent of the triangles to remove
  double feature_angle = 45;
  // Truncated toward zero.
  double x_divisions = 95, y_divisions = 95, z_divisions = 95;
};

// Runs the first method whose flag is set, in the order pro, clustering,
// quadric, or nothing; also nothing without triangles. Meshes below 500,000
// triangles pass the clean pass first. An output of fewer than 2 points or
// no polygon shows "Something went wrong and nothing was decimated." and
// keeps the model. Colours survive only Pro Decimation. Library failures
// throw.
void DecimateMesh(int pro, int clustering, int quadric, const DecimationParameters& parameters);

// "Apply": the busy status, DecimateMesh with the chosen method, a library
// failure reported as #11.
void ApplyDecimation(const DecimationParameters& parameters);
