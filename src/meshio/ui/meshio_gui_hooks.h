#pragma once
// The GUI side of the file commands' hooks (MeshioGuiHooks): one pass of the
// toolkit's event loop before a long read, the event loop while a library
// reader works, and the view's camera kept across File > Reload. Installed
// once at start-up.
void InstallMeshioGuiHooks();
