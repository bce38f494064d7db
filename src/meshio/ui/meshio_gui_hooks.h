#pragma once
// The GUI side of the file commands' hooks (MeshioGuiHooks): one pass of the
// toolkit's event loop before a long read, and the view's camera kept across
// File > Reload. Installed once at start-up.
void InstallMeshioGuiHooks();
