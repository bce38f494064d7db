#pragma once
// A 2D image as the current model: a flat grid with one vertex every s
// pixels (s = the truncated "image to mesh resolution"), the picture's width
// spanning 40 units, coloured white and textured with the picture. The grid
// routines take the image only for its width and height.
#include <cstdint>
#include <string>

#include <opencv2/core/mat.hpp>

inline constexpr const char* kUnreadableImageText =
    "SORVANE SCANNER v2.3 cannot read this file. This is not a valid image file, or its format is "
    "not currently supported.";
inline constexpr const char* kImageResolutionText =
    "Your computer VGA card does not support this image resolution.";
inline constexpr const char* kImageTooLargeText =
    "SORVANE SCANNER v2.3 cannot display this image file, because its dimensions are too large.";

// True when the path ends, without regard to case and without needing a
// dot, in one of the image endings (jpg, jpeg, jpe, jp2, bmp, png, tif, tiff,
// pgm, ppm, pbm, sr, ras, dib).
bool IsImageFile(const std::string& path);
// The same for the current file (MeshRecord.CurrentPath); false when none.
bool IsImageFile();

// The vertex numbering of a grid: vertices run in row-major order over the
// grid rows and columns, so a vertex's number follows from its pixel (no
// table of one entry per pixel).
struct GridIndexMap {
  int step = 0;
  int columns = 0;  // grid columns per grid row
  // The vertex at pixel row r and column c, both multiples of the step.
  int32_t At(int r, int c) const { return int32_t(r / step) * columns + c / step; }
};

// The step for the image grids: the truncated setting, 0 when below 1 (no
// grid can be made).
int ImageGridStep();
// Fills the map for the image's size and returns the vertex count
// ceil(H / s) x ceil(W / s) (0 for a step below 1, and when the count would
// not fit the model's 32-bit indices).
int32_t BuildGridIndexMap(const cv::Size& image, GridIndexMap& map, int step);
// Two triangles per cell; a cell starts at every grid row below H - s and
// every grid column below W - s. 0 when H - s <= 0 or W - s <= 0.
int32_t CountGridTriangles(const cv::Size& image, int step);
// Positions (c f, r f, 0) with f = scale / W, and white colours, into
// MeshRecord.Positions and MeshRecord.Colors in vertex order.
void SetGridVertices(float scale, const cv::Size& image, int step);
// The triangles into MeshRecord.Triangles, cell by cell in row-major order:
// (v(r1, c1), v(r0, c0), v(r0, c1)) and (v(r1, c0), v(r0, c0), v(r1, c1)).
void BuildGridTriangles(const cv::Size& image, const GridIndexMap& map, int step);

// The import reader: replaces the model with the grid of the image file and
// makes its texture. 1 when the model was replaced (also without a
// texture), 0 when nothing was loaded (an unreadable file shows its box; a
// picture too small for a grid is refused silently).
int LoadImageAsGrid(const std::string& path);
// The file as stored (depth and channels unchanged), or empty when it is not
// one of the image endings' formats or does not decode.
cv::Mat ReadImageFile(const std::string& path);
// Rebuilds the model's grid for a new image size (the Resize filter); the
// texture and CurrentImage are left alone. Nothing changes when the size
// gives no grid.
void RebuildImageGrid(const cv::Size& image);
// The grid of a picture of that size whose pixels come later as the model's
// texture (the live camera): the model replaced, texture coordinates made
// and the old texture dropped (or the resolution warning when the size is
// too large for a texture). False, nothing changed, when the size gives no
// grid.
bool BuildBlankImageGrid(const cv::Size& image);
