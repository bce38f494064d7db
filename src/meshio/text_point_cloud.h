#pragma once
// Point clouds in four text formats: XYZ (a number table), ASC (comma
// separated), "pcloud" (a PLY-like point file) and PTS (points with a stored
// rigid transform). Files are read with LF or CRLF line ends; numbers are
// written in the C locale.
#include <cstdint>
#include <string>

#include "model/types.h"

inline constexpr const char* kPointFileErrorText = "File header doesn't match or invalid file. ";

// The number of point lines (XYZ mode: 2, 3 or 7 numbers; ASC mode: "x, y,
// z"), or -1 when the file cannot be opened. Starts the progress display.
// Lines with a number that is not finite are not point lines.
int32_t CountTextPoints(const std::string& path, int xyz_mode, int asc_mode);

// Fills up to `count` points line by line; returns the number read. XYZ mode
// also sets the colours (0.9 grey for 2- and 3-number lines, the file's for 7);
// ASC mode leaves them. Ends the progress display at the end of the file.
int32_t ReadTextPoints(Vec3f* positions, ColorRGBA* colors, const std::string& path,
                       int32_t count, int xyz_mode, int asc_mode);

// The point count on the fourth line of a pcloud file (its third word); 0 when
// the file is unreadable or the count is more than its size can mean. Starts
// the progress display.
int32_t ReadPcloudHeader(const std::string& path);
// Skips the ten header lines and stores numbers three at a time, at most
// `count` points; returns how many were stored. Ends the progress display.
int32_t ReadPcloudPoints(const std::string& path, int32_t count, Vec3f* positions);

// The number of the first "Number of Vertices : %d" line: 0 when there is none
// (or it is more than the file's size can mean), -1 when the file cannot be
// opened.
int32_t ReadPtsVertexCount(const std::string& path);
// The transform (16 floats, row after row, identity where rows are missing)
// and up to `count` points; *points_read (when given) receives how many the
// file held. False only when the file cannot be opened.
bool ReadPtsFile(float* transform, const std::string& path, Vec3f* positions, int32_t count,
                 int32_t* points_read = nullptr);

// Replaces the current model by the points of the file (exactly one of the
// flags set). A pcloud or PTS body shorter than its header's count gives the
// points it holds. The file is read completely before the model is reset: a
// file without points shows "File header doesn't match or invalid file. " and
// leaves the previous model.
bool ImportTextPointCloud(const std::string& path, int xyz, int asc, int pcloud, int pts);

// Grows MeshRecord.Colors by n entries of one random colour for points the
// caller is appending; nothing when the model has no colours.
void AppendRandomPointColors(int32_t n);

// Writers: false for no positions, no point or a failed write.
bool WriteXyz(const std::string& path, const Vec3f* positions, int force_colors,
              const ColorRGBA* colors, int32_t count);
bool WriteAsc(const std::string& path, const Vec3f* positions, int32_t count);
// MeshRecord.Positions as a pcloud file.
bool WritePcloud(const std::string& path);
// The points with the inverse of the transform (16 floats, rows of a rigid
// 4x4 matrix) applied, so that applying the stored transform gives them back.
bool WritePts(const std::string& path, const Vec3f* positions, int32_t count,
              const float* transform);
