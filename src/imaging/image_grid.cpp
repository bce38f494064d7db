#include "imaging/image_grid.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/state.h"
#include "meshio/import_support.h"
#include "model/backup_colors.h"
#include "model/geometry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_hooks.h"
#include "model/model_lifecycle.h"
#include "model/model_refresh.h"
#include "model/model_store.h"
#include "model/out_of_memory.h"
#include "model/vertex_attributes.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "settings/state.h"

namespace {

constexpr float kGridWidth = 40.0f;  // the picture's width in model units

int64_t GridLines(int pixels, int step) { return (int64_t(pixels) + step - 1) / step; }

// Cell origins below `pixels - step`.
int64_t CellCount(int pixels, int step) {
  return pixels - step > 0 ? (int64_t(pixels) - step + step - 1) / step : 0;
}

// A copy of the colours, which the colour reset of the grid restores.
void BackUpGridColors() {
  ModelFree(MeshRecord.BackupColors);
  MeshRecord.BackupColors = ModelAllocateUninitialized<ColorRGBA>(MeshRecord.VertexCount);
  CheckAllocationOrExit2(MeshRecord.BackupColors);
  BackupColorCount = MeshRecord.VertexCount;
  std::memcpy(MeshRecord.BackupColors, MeshRecord.Colors,
              sizeof(ColorRGBA) * size_t(MeshRecord.VertexCount));
}

// Counts of the grid for the image, or false when it gives none.
bool GridCounts(const cv::Size& image, int& step, GridIndexMap& map, int32_t& vertices,
                int32_t& triangles) {
  step = ImageGridStep();
  vertices = BuildGridIndexMap(image, map, step);
  if (vertices < 3) return false;
  triangles = CountGridTriangles(image, step);
  return triangles >= 2;
}

// Positions, triangles, centring, bounds and normals of the grid into the
// allocated model arrays.
void FillGrid(const cv::Size& image, const GridIndexMap& map, int step) {
  SetGridVertices(kGridWidth, image, step);
  BuildGridTriangles(image, map, step);
  CenterPoints(MeshRecord.VertexCount, MeshRecord.Positions, MeshRecord.Positions);
  RefreshBoundsCenterExtent();
  ComputeFaceNormals(MeshRecord.FaceNormals, MeshRecord.TriangleCount, MeshRecord.Positions,
                     MeshRecord.Triangles);
  UpdateVertexNormals();
}

// The model replaced by the grid of a picture of that size, or false
// (nothing changed) when the size gives no grid.
bool ReplaceModelByGrid(const cv::Size& size, int32_t& vertices) {
  int step = 0;
  GridIndexMap map;
  int32_t triangles = 0;
  if (!GridCounts(size, step, map, vertices, triangles)) return false;
  ResetColors();
  ResetSystem(false);
  MeshRecord.VertexCount = vertices;
  MeshRecord.TriangleCount = triangles;
  AllocateMeshArrays();
  AllocateVertexColors();
  FillGrid(size, map, step);
  HookUploadBuffers(kBufferMesh);
  ShowImportedColors();
  return true;
}

// Whether the file starts as one of the formats the image endings name (JPEG,
// JPEG 2000, PNG, BMP/DIB, TIFF, PBM/PGM/PPM, Sun raster). OpenCV picks its
// decoder by these bytes, not by the ending, and some of its other decoders
// (DICOM through GDCM) end the program on a damaged file.
bool HasImageSignature(const std::string& path) {
  unsigned char b[12] = {};
  std::ifstream in(path, std::ios::binary);
  in.read(reinterpret_cast<char*>(b), sizeof b);
  const std::streamsize n = in.gcount();
  auto starts = [&](std::initializer_list<unsigned char> s) {
    return n >= std::streamsize(s.size()) && std::equal(s.begin(), s.end(), b);
  };
  return starts({0xFF, 0xD8, 0xFF}) ||                                      // JPEG
         starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||           // PNG
         starts({'B', 'M'}) ||                                              // BMP, DIB
         starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A}) ||  // TIFF
         (n >= 2 && b[0] == 'P' && b[1] >= '1' && b[1] <= '6') ||           // PBM, PGM, PPM
         starts({0x59, 0xA6, 0x6A, 0x95}) ||                                // Sun raster
         starts({0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A}) ||
         starts({0xFF, 0x4F, 0xFF, 0x51});  // JPEG 2000 file and codestream
}

}  // namespace

cv::Mat ReadImageFile(const std::string& path) {
  if (!HasImageSignature(path)) return {};
  try {
    return cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return {};  // a damaged file is one that cannot be read
  }
}

bool IsImageFile(const std::string& path) {
  static const char* const kEndings[] = {"jpg", "jpeg", "jpe", "jp2", "bmp", "png", "tif",
                                         "tiff", "pgm", "ppm", "pbm", "sr",  "ras", "dib"};
  if (path.empty()) return false;
  for (const char* e : kEndings)
    if (HasExtension(path, e)) return true;
  return false;
}

bool IsImageFile() { return IsImageFile(MeshRecord.CurrentPath); }

int ImageGridStep() {
  const float s = Settings.ImageToMeshResolution;
  // Also refuses NaN; values beyond int are clamped (one cell then).
  if (!(s >= 1.0f)) return 0;
  return s >= float(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(s);
}

int32_t BuildGridIndexMap(const cv::Size& image, GridIndexMap& map, int step) {
  if (step < 1 || image.width <= 0 || image.height <= 0) return 0;
  const int64_t columns = GridLines(image.width, step);
  const int64_t count = GridLines(image.height, step) * columns;
  if (count > std::numeric_limits<int32_t>::max()) return 0;
  map.step = step;
  map.columns = int(columns);
  return int32_t(count);
}

int32_t CountGridTriangles(const cv::Size& image, int step) {
  if (step < 1) return 0;
  const int64_t count = 2 * CellCount(image.height, step) * CellCount(image.width, step);
  return count > std::numeric_limits<int32_t>::max() ? 0 : int32_t(count);
}

void SetGridVertices(float scale, const cv::Size& image, int step) {
  const float f = scale / float(image.width);
  const int64_t rows = GridLines(image.height, step), columns = GridLines(image.width, step);
  Vec3f* p = MeshRecord.Positions;
  ColorRGBA* colour = MeshRecord.Colors;
  for (int64_t i = 0; i < rows; ++i) {
    const float y = float(i * step) * f;
    for (int64_t j = 0; j < columns; ++j) *p++ = Vec3f(float(j * step) * f, y, 0.0f);
  }
  if (colour) std::fill(colour, colour + rows * columns, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
}

void BuildGridTriangles(const cv::Size& image, const GridIndexMap& map, int step) {
  Triangle* t = MeshRecord.Triangles;
  const int32_t rows = int32_t(CellCount(image.height, step));
  const int32_t columns = int32_t(CellCount(image.width, step));
  for (int32_t i = 0; i < rows; ++i) {
    // v(r0, c0) = i * map.columns + j; the row below adds map.columns.
    const int32_t top = i * map.columns;
    const int32_t bottom = top + map.columns;
    for (int32_t j = 0; j < columns; ++j) {
      *t++ = Triangle(bottom + j + 1, top + j, top + j + 1);
      *t++ = Triangle(bottom + j, top + j, bottom + j + 1);
    }
  }
}

int LoadImageAsGrid(const std::string& path) {
  cv::Mat image = ReadImageFile(path);
  if (image.empty()) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kUnreadableImageText);
    return 0;
  }
  const cv::Size size = image.size();
  int32_t vertices = 0;
  if (!ReplaceModelByGrid(size, vertices)) return 0;

  const int largest = MaxTextureSize();
  if (size.width >= largest || size.height >= largest) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kImageResolutionText);
  } else {
    const bool alpha = image.channels() == 4;
    cv::Mat flipped;
    cv::flip(image, flipped, 0);
    CurrentImage = std::move(image);
    ModelFree(MeshRecord.GeneratedTexCoords);
    MeshRecord.GeneratedTexCoords = ModelAllocateZeroed<Vec3f>(vertices);
    CheckTexCoordsOrExit3();
    GenerateLinearTexCoords();
    HookUploadBuffers(kBufferGeneratedTexCoords);
    const bool made =
        !ImagingViewHooks.set_model_texture || ImagingViewHooks.set_model_texture(flipped);
    if (!made)
      platform::ShowMessage(platform::BoxIcon::Information, "Memory Allocation Error - #7",
                            kImageTooLargeText);
    else if (ImagingViewHooks.show_flat_texture)
      ImagingViewHooks.show_flat_texture(alpha);
  }
  BackUpGridColors();
  if (ImagingViewHooks.light_image) ImagingViewHooks.light_image();
  return 1;
}

bool BuildBlankImageGrid(const cv::Size& size) {
  int32_t vertices = 0;
  if (!ReplaceModelByGrid(size, vertices)) return false;
  const int largest = MaxTextureSize();
  if (size.width >= largest || size.height >= largest) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kImageResolutionText);
  } else {
    ModelFree(MeshRecord.GeneratedTexCoords);
    MeshRecord.GeneratedTexCoords = ModelAllocateZeroed<Vec3f>(vertices);
    CheckTexCoordsOrExit3();
    GenerateLinearTexCoords();
    HookUploadBuffers(kBufferGeneratedTexCoords);
    if (ImagingViewHooks.set_model_texture) ImagingViewHooks.set_model_texture(cv::Mat());
    if (ImagingViewHooks.show_flat_texture) ImagingViewHooks.show_flat_texture(false);
  }
  BackUpGridColors();
  return true;
}

void RebuildImageGrid(const cv::Size& image) {
  int step = 0;
  GridIndexMap map;
  int32_t vertices = 0, triangles = 0;
  if (!GridCounts(image, step, map, vertices, triangles)) return;
  MeshRecord.VertexCount = vertices;
  MeshRecord.TriangleCount = triangles;
  ModelLoaded = 0;
  // The old numbering's tables and border edges do not fit the new grid.
  FreeAdjacencyTables();
  BorderEdgesReady = 0;
  FreeMeshArrays();
  AllocateMeshArrays();
  AllocateVertexColors();
  FillGrid(image, map, step);
  HookUploadBuffers(kBufferMesh | kBufferColors);
  AllocateGeneratedTexCoords();
  GenerateLinearTexCoords();
  HookUploadBuffers(kBufferGeneratedTexCoords);
  BackUpGridColors();
  ModelLoaded = 1;
}
