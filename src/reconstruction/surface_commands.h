#pragma once
// The Rendering > Triangulate commands that build a surface from the model's
// points: the shared command frame (refusal while scanning, the import check,
// the busy status, the failure report) and the two prompt commands.
#include <cstdint>

inline constexpr const char* kImportModelFirstText = "Why don't you import a Mesh model first?";
inline constexpr const char* kNeighborsPrompt = "Specify the number of neighbors each point has.";
inline constexpr const char* kPowerCrustPrompt =
    "Specify tolerance value. Be careful, large value can make crash.";

struct SurfaceCommand {
  int mode;
  float a = 0, b = 0, c = 0;
  double d = 0;
  int32_t sample_x = 0, sample_y = 0, sample_z = 0;
  // The "Why don't you import a Mesh model first?" box for fewer than 2
  // vertices ("3D - Slow" ends silently instead).
  bool check_import = true;
};

// Refuses while scanning; then the frame: import check, the busy status drawn,
// the reconstruction, the busy status cleared on every way out. Returns true
// when the model was replaced.
bool RunSurfaceCommand(const SurfaceCommand& command);

// "Unorganized Points": asks for the neighbour count (cancel ends; below 3
// uses 20) and runs mode 1.
bool TriangulateUnorganizedPoints();
// "PowerCrust Mesh": asks for the tolerance (cancel ends; 0 uses 0.6) and
// runs mode 5.
bool PowerCrustMesh();
