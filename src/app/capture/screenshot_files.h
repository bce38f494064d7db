#pragma once
// The files that the view's pixels become: the screenshot's file types and
// the extension each chooser entry appends, the writer that suits the image
// to the format, and how OpenGL must pack rows to fill an image record.
// Headless (OpenCV only).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "platform/file_choosers.h"

// The eleven entries of the Save Screenshot chooser, in order.
const std::vector<FileType>& ScreenshotFileTypes();
// The extension that the 1-based chooser entry appends (1 ".png" to 11
// ".sr"); the first entry's for any other index.
std::string ScreenshotExtension(int filter_index);

// Writes a 3-channel blue-green-red image in the format of the path's
// extension: grey for PGM, black and white for PBM (the library writes
// neither from colour), as it is for the others. False when the library
// cannot write the file.
bool WriteScreenshotFile(const std::string& path, const cv::Mat& bgr);

// The pixel-store values under which a read-back of width pixels of channels
// bytes each fills rows step bytes apart starting at address: the largest
// alignment (8, 4, 2 or 1) that divides both, and the row length in pixels
// (0 when the rows are packed). row_length is -1 when the step is no whole
// number of pixels (the read-back needs a packed copy then).
struct PackStore {
  int alignment = 1;
  int row_length = 0;
};
PackStore PackStoreForRows(std::size_t step, int width, int channels, std::uintptr_t address);
