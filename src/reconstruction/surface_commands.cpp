/*
 * Runs the surface-building commands from the model's points. Each prompt command reads one
 * number, falls back to its default on unreadable or out-of-range text, and passes it in field a
 * of a SurfaceCommand. RunSurfaceCommand checks MayStart, then calls MeshFromPointGroups inside
 * RunLibraryCommand under the Generating busy flag and returns whether the model was replaced.
 */
#include "reconstruction/surface_commands.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "model/busy_flags.h"
#include "model/mesh_record.h"
#include "model/model_lifecycle.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"
#include "reconstruction/library_pipeline.h"
#include "reconstruction/surface_from_points.h"

namespace {

constexpr int kDefaultNeighbors = 20;
// The power crust divides by its tolerance.
constexpr float kDefaultTolerance = 0.6f;

// The refusal while scanning, then the import check.
bool MayStart(bool check_import) {
  // Scanning is refused even when the import check is off.
  if (ScanningActive) {
    platform::ShowInformation("Warning", kStopScanningFirstText);
    return false;
  }
  if (check_import && MeshRecord.VertexCount < 2) {
    platform::ShowInformation("Information", kImportModelFirstText);
    return false;
  }
  return true;
}

}  // namespace

bool RunSurfaceCommand(const SurfaceCommand& command) {
  if (!MayStart(command.check_import)) return false;
  bool replaced = false;
  // replaced stays false unless the lambda runs and MeshFromPointGroups reports a replacement.
  RunLibraryCommand(BusyFlags.Generating, false, [&] {
    replaced = MeshFromPointGroups(command.mode, command.a, command.b, command.c, command.d,
                                   command.sample_x, command.sample_y, command.sample_z);
  });
  return replaced;
}

bool TriangulateUnorganizedPoints() {
  if (!MayStart(true)) return false;
  const std::optional<std::string> typed = platform::PromptText("", kNeighborsPrompt, "20");
  if (!typed) return false;
  int neighbors = kDefaultNeighbors;
  // E.g. "12" gives 12; "2" is read but then below 3, so 20 is used.
  if (IsPositiveNumber(typed->c_str())) neighbors = std::atoi(typed->c_str());
  // Fewer than 3 neighbours give no usable tangent planes (0 is what the
  // empty text reads as): the surface would be far off the points.
  if (neighbors < 3) neighbors = kDefaultNeighbors;
  SurfaceCommand command{kSurfaceReconstruction};
  command.a = static_cast<float>(neighbors);
  return RunSurfaceCommand(command);
}

bool PowerCrustMesh() {
  if (!MayStart(true)) return false;
  const std::optional<std::string> typed = platform::PromptText("", kPowerCrustPrompt, "0.6");
  if (!typed) return false;
  float tolerance = kDefaultTolerance;
  // E.g. "0.8" gives 0.8.
  if (IsPositiveNumber(typed->c_str())) tolerance = std::strtof(typed->c_str(), nullptr);
  // Also catches NaN, for which the comparison is false.
  if (!(tolerance > 0.0f)) tolerance = kDefaultTolerance;
  SurfaceCommand command{kPowerCrust};
  command.a = tolerance;
  return RunSurfaceCommand(command);
}
