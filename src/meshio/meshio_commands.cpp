/*
 * Connects mesh input and output to the command table. The built-in and format readers and writers
 * are registered with their dispatchers first, then the named commands that reach them.
 */
#include "meshio/meshio_commands.h"

#include <string>

#include "model/command_registry.h"
#include "meshio/append_dispatch.h"
#include "meshio/export_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/lwo_io.h"
#include "meshio/object_colors.h"
#include "meshio/scene_graph.h"
#include "meshio/vrml_io.h"

void RegisterMeshioCommands() {
  RegisterObjectColorCommands();
  RegisterBuiltInImportReaders();
  RegisterBuiltInAppendReaders();
  RegisterBuiltInExportWriters();
  RegisterVrmlReadersAndWriters();
  RegisterSceneGraphReaders();
  RegisterLwoReaderAndWriter();
  RegisterPathCommand("ImportFile",
                      [](const std::string& path, int centre) { return ImportFile(path, centre); });
  RegisterPathCommand("AppendFile",
                      [](const std::string& path, int) { return AppendFile(path) ? 1 : 0; });
  RegisterCommand("ImportCallback", ImportCallback);
  RegisterCommand("ImportWithoutBarycenterCallback", ImportWithoutBarycenterCallback);
  RegisterCommand("AppendCallback", AppendCallback);
  RegisterCommand("ReloadCallback", ReloadCallback);
  RegisterCommand("ExportCallback", ExportCallback);
}
