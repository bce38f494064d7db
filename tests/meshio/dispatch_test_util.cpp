/*
 * Sets up and tears down the dispatcher fixture. SetUp strips the readers and writers of the
 * import, append and export tables, registers the reset steps and commands, zeroes the shared
 * import flags, and installs the recording progress sink. TearDown puts the earlier sink back,
 * strips the tables again, unregisters two commands, resets the hooks, flags and current path, and
 * only then runs the base teardown. FakeImport puts a logging reader under a given name.
 */
#include "dispatch_test_util.h"

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "meshio/append_dispatch.h"
#include "meshio/export_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/meshio_commands.h"
#include "meshio/state.h"
#include "platform/paths.h"
#include "support/model_fixtures.h"

namespace meshio_test {

void DispatchTest::SetUp() {
  MeshioTest::SetUp();
  // Stripping the tables first means a reader or writer left set by an earlier test cannot answer
  // in this one.
  RemoveAllReadersAndWriters();
  RegisterMeshioResetSteps();
  RegisterMeshioCommands();
  PointOnlyImport = 0;
  LastImportCentre = 1;
  MeshObjectCount = 0;
  ScanningActive = 0;
  SetWindowTitle("");
  // The sink that was installed is kept so TearDown can put it back.
  previous_progress = InstallProgressSink(&progress);
}

void DispatchTest::TearDown() {
  InstallProgressSink(previous_progress);
  RemoveAllReadersAndWriters();
  RegisterPathCommand("PushRecentFile", nullptr);
  RegisterCommand("LoadDefaultShader", nullptr);
  MeshioGuiHooks = MeshioGuiHookSet();
  Hooks() = ModelHooks();
  PointOnlyImport = 0;
  ScanningActive = 0;
  MeshRecord.CurrentPath.clear();
  MeshioTest::TearDown();
}

void DispatchTest::FakeImport(const char* name, int result) {
  // The lambda keeps `name` as a pointer, so the text it points to must outlive the reader.
  SetImportReader(name, [this, name, result](const std::string& path) {
    log.push_back(std::string(name) + " " + PathFileName(path));
    // A box from 2 to 4 on every axis: centring moves it to -1 .. 1.
    if (result == 1) testing_support::LoadModel(testing_support::Box({2, 2, 2}, {4, 4, 4}));
    return result;
  });
}

void DispatchTest::RemoveAllReadersAndWriters() {
  for (const ImportRoad& road : ImportRoads())
    for (const ImportStep& step : road.chain) SetImportReader(step.reader, nullptr);
  for (const AppendRoad& road : AppendRoads())
    for (const char* reader : road.readers) {
      SetPartReader(reader, nullptr);
      SetObjectReader(reader, nullptr);
    }
  SetObjectReader(kObjectReaderAssimp, nullptr);
  for (const ExportEntry& entry : ExportEntries()) SetExportWriter(entry.writer, nullptr);
}

std::string Box(const std::string& title, const std::string& text) { return title + "|" + text; }

}  // namespace meshio_test
