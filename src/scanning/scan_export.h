#pragma once
// The scanning module's Export choice: the live scan as a point cloud or as
// a PLY grid mesh. Each asks for a file name (".ply" or ".pcloud" added when
// the name lacks it) and reports "Done" with the written file, or "Error"
// when the file cannot be written. Nothing happens without a state map or
// without more than 2 model points (the CCW mesh also needs triangles).

inline constexpr const char* kScanExportDoneText = "File has been exported at ";
inline constexpr const char* kScanExportFailedText = "File is not saved.";

// " - Point Cloud": the model's points as a pcloud file.
void ExportScanPcloudCallback();
// " - CW Triangles (*.ply)": the plain writer (reversed winding).
void ExportScanPlyCallback();
// " - CCW Triangles (*.ply)": the coloured writer (live winding, texture
// colours when the texture map exists).
void ExportScanColoredPlyCallback();
