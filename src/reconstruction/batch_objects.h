#pragma once
// Rendering > Batch Process: a numbered series of point-cloud or mesh files
// becomes the scene-object list (one object per file) shown as one model, and
// the objects are written back as a numbered series.
#include <string>

class vtkAppendFilter;

inline constexpr const char* kBatchPointCloudFilter =
    "All Supported Formats\t*.{xyz,asc,pts}\nPoint Cloud XYZ\t*.xyz\n"
    "Points PTS with Transformation Mat\t*.pts\nASC ascii Triplets PointCloud\t*.asc";
inline constexpr const char* kBatchMeshFilter =
    "All Supported Formats\t*.{ply,stl,fcs}\nStanford Polygon Format\t*.ply\n"
    "Stereolithography\t*.stl\nFaces Format v2.0\t*.fcs";
inline constexpr const char* kBatchPointCloudSaveFilter =
    "Points PTS with Transformation Mat (*.pts)\t*.pts\nPointCloud XYZ (*.xyz)\t*.xyz\n"
    "ASC ascii triplets pointcloud (*.asc)\t*.asc";
inline constexpr const char* kBatchMeshSaveFilter =
    "Stanford Polygon Format (*.ply)\t*.ply\n"
    "Stereolithography (ascii and binary) (*.stl)\t*.stl\nWavefront (*.obj)\t*.obj\n"
    "Faces Format v2.0 (*.fcs)\t*.fcs";
inline constexpr const char* kBatchTitlePrefix = " - Batch Process - ";
inline constexpr const char* kBatchWriteFailedText = "Could not write these files:";

// Asks for the files ("Open Point Cloud File") and builds one object per
// pts, asc or xyz file (tested in that order by ending; other files and files
// their reader refuses are skipped), each added to `append`. False when the
// chooser was cancelled or an array could not be had (#1 warning).
bool BatchImportPointClouds(vtkAppendFilter* append);

// The model as the joined cloud of the append filter (points and "Colors"),
// drawn as points; the scene-object count survives, and meshes may no longer
// be appended (PointOnlyImport).
void ReplaceModelWithCloud(vtkAppendFilter* append);

// The four menu commands.
void BatchImportPointCloudsCallback();
void BatchImportMeshesCallback();
void BatchExportPointCloudsCallback();
void BatchExportMeshesCallback();

// Registers the four commands under their menu names.
void RegisterBatchObjectCommands();
