/*
 * Holds the mesh I/O globals and the name-keyed tables of readers and writers, with one map for
 * each function type F. Set stores a function under a name, or erases the name when given a null
 * one; Find returns a pointer into the map, or null when the name is absent. Point-cloud steps
 * form a separate ordered list, and the reset steps registered here release the records' arrays
 * while keeping the records.
 */
#include "meshio/state.h"

#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "model/model_lifecycle.h"

MeshObject* MeshObjectList = nullptr;
int32_t MeshObjectCount = 0;
int32_t MeshObjectListSize = 0;
int32_t PointOnlyImport = 0;
int LastImportCentre = 1;
MeshioGuiHookSet MeshioGuiHooks;

namespace {

// Built on first use, so registrations made during other files' static initialisation find it
// ready.
std::vector<std::pair<std::string, std::function<void()>>>& PointCloudSteps() {
  static std::vector<std::pair<std::string, std::function<void()>>> steps;
  return steps;
}

// The named readers and writers of the dispatchers.
template <class F>
std::map<std::string, F>& Registry() {
  static std::map<std::string, F> entries;
  return entries;
}

template <class F>
void SetEntry(const std::string& name, F f) {
  // After a null reader is set, FindEntry returns null for that name.
  if (f) Registry<F>()[name] = std::move(f);
  else Registry<F>().erase(name);
}

template <class F>
const F* FindEntry(const std::string& name) {
  auto it = Registry<F>().find(name);
  // The pointer stays valid until the name is erased; a later Set for the same name assigns into
  // the same entry.
  return it == Registry<F>().end() ? nullptr : &it->second;
}

}  // namespace

void SetImportReader(const std::string& name, ImportReader reader) { SetEntry(name, std::move(reader)); }
const ImportReader* FindImportReader(const std::string& name) { return FindEntry<ImportReader>(name); }
void SetPartReader(const std::string& name, PartReader reader) { SetEntry(name, std::move(reader)); }
const PartReader* FindPartReader(const std::string& name) { return FindEntry<PartReader>(name); }
void SetObjectReader(const std::string& name, ObjectReader reader) { SetEntry(name, std::move(reader)); }
const ObjectReader* FindObjectReader(const std::string& name) { return FindEntry<ObjectReader>(name); }
void SetExportWriter(const std::string& name, ExportWriter writer) { SetEntry(name, std::move(writer)); }
const ExportWriter* FindExportWriter(const std::string& name) { return FindEntry<ExportWriter>(name); }

void ReleaseSpareImportArrays() {
  // Walks every record the array holds (MeshObjectListSize), not just MeshObjectCount; nulling the
  // pointers makes a second call free nothing.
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
                      // Only the count is cleared; the records and MeshObjectListSize remain for
                      // the next reader.
                      MeshObjectCount = 0;
                      ReleaseSpareImportArrays();
                    });
  RegisterClearMeshStep("meshio: spare import arrays", [] { ReleaseSpareImportArrays(); });
}
