#pragma once
// The "2D" menu: the filter dispatcher with its 41 commands, and the
// commands that save the filtered picture over its file, revert to the
// file's picture and put the picture behind the scene. All act only while
// the current file is an image (IsImageFile). GUI thread only.
#include <string>

inline constexpr const char* kFilterFailedText =
    "Something went wrong. This operation can not be performed.";

// Reads the current file again, asks for the filter's parameter, filters,
// shows the result as the model's texture and keeps it as CurrentImage. A
// cancelled or refused parameter, and a step the library refuses ("Warning"
// box), leave CurrentImage and the texture as they were.
void ApplyImageFilter(int id);

// Writes CurrentImage over the current file (its ending picks the format).
void SaveImageWithFilterCallback();
// CurrentImage and the texture from the file again; the grid stays.
void RevertToOriginalImageCallback();
// The picture behind the scene becomes CurrentImage.
void SetImageAsBackgroundCallback();

// File > Export's image entries: CurrentImage written at the path by its
// ending; 1 written, 0 not, -1 no current image.
int SaveImage(const std::string& path);

// The "2D" commands under the menu table's names, the import reader
// "LoadImageAsGrid" and the export writer "SaveImage".
void RegisterImagingCommands();
