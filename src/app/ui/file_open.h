#pragma once
// Opening model files from outside the menus: the command-line file, a file
// handed over by a second start, and files dropped on the main window. The
// readers themselves are registered path commands ("ImportFile",
// "AppendFile", "PushRecentFile"); while no reader exists the user is told so.
#include <string>
#include <vector>

inline constexpr const char* kLargeMeshQuestion =
    "Mesh is too large having more than 1 million triangles. It is recommended to enable the OGL "
    "Shaders for maximum performance. Do you want to enable?";
inline constexpr const char* kNoReaderText =
    "This file cannot be opened: this build of the program has no reader for 3D files yet.";

// ImportFile through the registry (1 success, 0 failure); without a reader the
// user gets kNoReaderText in an "Error" box and 0.
int ImportModelFile(const std::string& path, int centre);

// Ticks "Shading" and offers the default shader for a model of more than
// 1,000,000 triangles (the question only when the shader can be loaded).
void OfferShadersForLargeModel();

// Import with centring; on success the recent list, the shader offer and
// ModelLoaded = 1; the progress bar is finished in every case.
void OpenModelFile(const std::string& path);

// A path handed over by a second start, on the GUI thread: takes a running
// scan over as the model first, then opens the file and raises the main
// window. While a command is running (or a modal box is up) the path waits
// and is opened afterwards; several paths open in the order they came.
void OpenPipedFile(const std::string& path);
// Number of handed-over paths waiting for the running command to end.
int PendingPipedFiles();

// The files of a dropped text: lines split at LF (a CR before it dropped),
// file:// URIs decoded (host part dropped, %XX unescaped), comment lines of a
// URI list skipped. The first element is empty when the first line is.
std::vector<std::string> DroppedFiles(const std::string& text);
// Opens a drop: one file replaces the model; with several, the first replaces
// it in its own coordinates and the others are appended, only when the first
// opened. Nothing happens when the first line is empty.
void OpenDroppedText(const std::string& text);
