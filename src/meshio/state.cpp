#include "meshio/state.h"

#include <cstdlib>
#include <utility>
#include <vector>

#include "app/model/model_lifecycle.h"

MeshObject* MeshObjectList = nullptr;
int32_t MeshObjectCount = 0;
int32_t MeshObjectListSize = 0;
int32_t PointOnlyImport = 0;

namespace {

std::vector<std::pair<std::string, std::function<void()>>>& PointCloudSteps() {
  static std::vector<std::pair<std::string, std::function<void()>>> steps;
  return steps;
}

}  // namespace

void ReleaseSpareImportArrays() {
  for (int32_t i = 0; i < MeshObjectListSize; ++i) {
    MeshObject& o = MeshObjectList[i];
    std::free(o.Vertices);
    std::free(o.TexCoords);
    std::free(o.Triangles);
    o.Vertices = nullptr;
    o.TexCoords = nullptr;
    o.Triangles = nullptr;
  }
}

void RegisterPointCloudImportStep(const std::string& name, std::function<void()> step) {
  for (auto& s : PointCloudSteps())
    if (s.first == name) {
      s.second = std::move(step);
      return;
    }
  PointCloudSteps().emplace_back(name, std::move(step));
}

void RunPointCloudImportSteps() {
  for (auto& s : PointCloudSteps()) s.second();
}

void RegisterMeshioResetSteps() {
  RegisterResetStep(ResetSlot::Release, "meshio: object list and spare import arrays",
                    [](bool) {
                      MeshObjectCount = 0;
                      ReleaseSpareImportArrays();
                    });
  RegisterClearMeshStep("meshio: spare import arrays", [] { ReleaseSpareImportArrays(); });
}
