/*
 * Builds the offset surface on request. It first checks that scanning is off and that a triangle
 * model with vertex normals exists, then reads a thickness from a prompt. It copies the positions
 * into a fresh MeshRecord.OffsetSurface, refreshes the vertex normals, pushes the copy out along
 * them, uploads it and marks it shown. RegisterCncCommands binds this build and the show toggle to
 * their command names.
 */
#include "cnc/offset_surface.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "cnc/state.h"
#include "model/command_registry.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/out_of_memory.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"

bool GenerateOffsetSurface() {
  if (ScanningActive) {
    platform::ShowWarning("Warning", kStopScanningFirstText);
    return false;
  }
  MeshRecordState& m = MeshRecord;
  // The vertex normals must already exist, even though they are recomputed below.
  if (!m.VertexNormals || !m.Positions || !m.Triangles || m.TriangleCount <= 0 ||
      m.VertexCount <= 0)
    return false;
  const std::optional<std::string> answer =
      platform::PromptText("", "Specify the offset thickness:", "5");
  if (!answer) return false;
  if (!IsPositiveNumber(answer->c_str())) return false;
  CncState.OffsetThickness = float(std::atof(answer->c_str()));
  if (!(CncState.OffsetThickness > 0.0f)) return false;

  // The array is rebuilt from the model each time, so thicknesses never add
  // up; its buffer object is reused (the upload creates it the first time).
  ModelFree(m.OffsetSurface);
  m.OffsetSurface = ModelAllocateZeroed<Vec3f>(m.VertexCount);
  CheckAllocationOrExit0(m.OffsetSurface);
  CopyPoints(m.VertexCount, m.Positions, m.OffsetSurface);
  // Refreshed before the offset, so the push follows the current shape rather than stale normals.
  UpdateVertexNormals();
  OffsetVerticesAlongNormals(CncState.OffsetThickness);
  HookUploadBuffers(kBufferOffsetSurface);

  CncState.OffsetSurfaceShown = 1;
  // The shift is the negated thickness: -5 for the default answer.
  CncState.OffsetShift = 0.0f - CncState.OffsetThickness;
  PrintCncBanner("\n\n---------------------------------------",
                 "   Offset surface has been generated successfully.",
                 "--------------------------------------\n\n");
  return true;
}

// Any non-zero value shows the surface.
void ShowOffsetSurface(int on) { CncState.OffsetSurfaceShown = on ? 1 : 0; }

void RegisterCncCommands() {
  RegisterCommand("GenerateOffsetSurface", [] { GenerateOffsetSurface(); });
  RegisterValueCommand("ShowOffsetSurface", ShowOffsetSurface);
}
