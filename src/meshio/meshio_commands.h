#pragma once
// The commands of the mesh file input and output, registered under the names
// the menus and the shell use.

// Registers the program's own readers and writers with the dispatchers, the
// path commands "ImportFile" (path, centring flag) and "AppendFile" (path),
// and the File menu's plain commands ImportCallback,
// ImportWithoutBarycenterCallback, AppendCallback, ReloadCallback and
// ExportCallback, and the object colours' commands (RegisterObjectColorCommands).
// Called once at start-up, beside RegisterMeshioResetSteps().
void RegisterMeshioCommands();
