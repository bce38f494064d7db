#pragma once
// VTK legacy poly data and DICOM series through the VTK library: the file's
// polygons and triangle strips become the model's triangles, and a DICOM
// folder's iso-surface at a typed threshold (its largest connected piece)
// becomes the model.
#include <vtkSmartPointer.h>

#include <string>

#include "model/types.h"

class vtkPolyData;

inline constexpr const char* kDicomThresholdPrompt =
    "Specify the threshold value for mesh conversion? (Range: 0~10000)";
inline constexpr const char* kDicomThresholdDefault = "128.0";
inline constexpr const char* kDicomNoTriangleText =
    "File data doesn't match or incompatible, or threshold value is too high so that no "
    "triangle was generated.";
inline constexpr const char* kDicomMixedSeriesText =
    "The DICOM files of this folder are not one series: their slices differ in size, spacing "
    "or pixel type.";

// The counts a legacy VTK file declares ("POINTS n", "POLYGONS n size", ...)
// against its size, so that the library never allocates for a count the
// file cannot hold, and its cell sections as the library will read them.
// *ids_checked (when given) tells whether every cell's point ids were found
// within the points (cells before the points are not).
bool LegacyVtkCountsFitFile(const std::string& path, bool* ids_checked = nullptr);

// A legacy file's points with its polygons and strips as triangles, as
// VTK's reader and triangle filter give them (vertices and lines dropped).
// The common file, whose whole geometry the count check reads, comes as
// model arrays read in that one pass; one that holds more than points,
// triangles and strips (point or cell attributes, polygons of other sizes,
// sections given twice, points of other types) as the library's poly data,
// its point data kept.
struct LegacyVtkTriangles {
  Vec3f* positions = nullptr;     // vertex_count, a model allocation
  Triangle* triangles = nullptr;  // triangle_count, a model allocation
  int32_t vertex_count = 0;
  int32_t triangle_count = 0;
  vtkSmartPointer<vtkPolyData> poly;  // instead of the arrays, when VTK read the file

  LegacyVtkTriangles() = default;
  LegacyVtkTriangles(const LegacyVtkTriangles&) = delete;
  LegacyVtkTriangles& operator=(const LegacyVtkTriangles&) = delete;
  ~LegacyVtkTriangles();
};

// False when the counts do not fit the file, a polygon or strip names a
// point the file lacks, or a point lies outside the model's coordinate
// range.
bool ReadLegacyVtkTriangles(const std::string& path, LegacyVtkTriangles* out);

// Replaces the model by the file (moved to its barycentre). A file with
// fewer than 2 points and no triangle shows "File data doesn't match or
// incompatible." and keeps the model.
bool ImportVtkPolyData(const std::string& path);

// Asks for the threshold (cancel: false, nothing shown), reads every DICOM
// file of the path's folder (a relative path's taken against the working
// folder) as one volume, and replaces the model by the
// largest piece of its iso-surface (moved to its barycentre). VTK reads in
// the reader program (library_reader.h), after checking that the slices
// agree in size, spacing and pixel type (kDicomMixedSeriesText if not). No
// triangle, or a reader that ended (crashed, at a limit):
// kDicomNoTriangleText. A refusal keeps the model.
bool ImportDicomIsoSurface(const std::string& path);

class ReaderAnswerWriter;
// The reader program's road: the folder's iso-surface at the threshold
// written as the answer; an empty folder name is no series.
void AnswerDicomSurface(const std::string& folder, float threshold, ReaderAnswerWriter& out);

// The threshold the answer gives: 128 unless it is a number from 0 to below
// 10001 ("" gives 0); a text other than digits and points shows
// IsPositiveNumber's message.
float DicomThresholdFromAnswer(const std::string& answer);
