#pragma once
// File > Export: the save dialog's forty entries, each naming the extension
// the written file gets and the writer that writes it (mesh and point-cloud
// formats through the writers' registry, the 2D image module's current image
// through its image save).
#include <string>
#include <vector>

inline constexpr const char* kExportTitle = "Save File As";
inline constexpr const char* kExportDoneText = "File has been exported at ";
inline constexpr const char* kFileNotSavedText = "File is not saved.";
inline constexpr const char* kImageNotSavedText = "Image is not saved.";
inline constexpr const char* kExportExceptionText =
    "Something went wrong. File can not be exported.";
// The writer of the image entries: saves the current 2D image at the path by
// its extension (1 saved, 0 not, -1 no current image).
inline constexpr const char* kImageSaveWriter = "SaveImage";

struct ExportEntry {
  const char* label;
  const char* pattern;
  const char* extension;  // with its dot
  const char* writer;     // the name in the writers' registry (state.h)
  bool image;
};

// The entries in the dialog's order (the dialog's 1-based filter index picks
// one).
const std::vector<ExportEntry>& ExportEntries();
std::string ExportFilter();

// The file an entry writes: the chosen name, with the entry's extension
// added unless the name already ends in it (compared without regard to case).
std::string ExportTargetPath(const std::string& chosen, const ExportEntry& entry);

// Asks for the name and the entry, writes with the entry's writer and
// reports: "Done" with the written file's path, "File is not saved." (or
// "Image is not saved.") when the writer fails, kUnsupportedFileText when
// this build has no writer for the entry, and a "Warning" when the writer
// throws. Nothing for a cancelled dialog or an image entry without an image.
void ExportCallback();

// Registers the program's own writers under their names.
void RegisterBuiltInExportWriters();
