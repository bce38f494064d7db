#pragma once
// The ten most recently opened files (RecentFiles, newest first) and the ten
// File > Recent Files items that reopen them.
#include <string>

inline constexpr const char* kLargeMeshShaderQuestion =
    "Mesh is too large having more than 1 million triangles. It is recommended to enable the OGL "
    "Shaders for maximum performance. Do you want to enable?";

// Fills RecentFiles with the sample models in UserDataFolder, then replaces
// entries 0 to 9 by the first ten lines of the file (when it opens; the
// reading stops at the end of the file, so a short file replaces only the
// first entries and the entry reached at its end may become empty). Refreshes
// the menu labels. Always returns 1.
int InitRecentFiles(const std::string& path);

// Puts a successfully opened file at the head of the list: it becomes
// MeshRecord.CurrentPath, the entries move down by one, the oldest falls off.
// The list is not searched: a file opened twice stands in two entries.
void PushRecentFile(const std::string& path);

// File > Recent Files item 1 to 10: opens RecentFiles[item - 1] with
// ImportFile(path, 1) (SettingsHooks::import_file). Nothing at all for an
// empty entry. On success the file moves to the head of the list, a model of
// more than 1,000,000 triangles gets the shader suggestion, and ModelLoaded
// becomes 1. Ends with ProgressEnd.
void OpenRecentFile(int item);

// The label of Recent Files item k + 1 (0 <= k < 10): entry k as the menu
// must be given it ('&' and '@' doubled so they show as themselves). Valid
// until the next refresh.
const char* RecentFileLabel(int k);

// Rebuilds the ten labels and asks the menu to show them.
void RefreshRecentFileLabels();
