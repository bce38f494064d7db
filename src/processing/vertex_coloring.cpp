#include "processing/vertex_coloring.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "platform/dialogs.h"
#include "platform/text_helpers.h"

bool PromptColorAlpha() {
  if (!MeshRecord.Colors || MeshRecord.VertexCount < 1) return false;
  const std::optional<std::string> typed =
      platform::PromptText("", "Enter the Value of Alpha (0 ~ 1):", "0.5");
  if (!typed || !IsPositiveNumber(typed->c_str())) return false;
  const float alpha = std::strtof(typed->c_str(), nullptr);
  if (!(alpha >= 0.0f && alpha <= 1.0f)) return false;
  for (int32_t v = 0; v < MeshRecord.VertexCount; ++v) MeshRecord.Colors[v].a = alpha;
  HookUploadBuffers(kBufferColors);
  return true;
}
