/*
 * Supports the screenshot commands. It lists the image types offered by the save dialog, maps the
 * dialog's 1-based filter index to an extension, and writes an image, converting it to grey or
 * black-and-white for the pgm and pbm types. PackStoreForRows picks the GL pack alignment and row
 * length that make glReadPixels fill a cv::Mat row by row.
 */
#include "app/capture/screenshot_files.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/paths.h"

const std::vector<FileType>& ScreenshotFileTypes() {
  // The order of this list is the dialog's filter order, and ScreenshotExtension indexes it from
  // 1.
  static const std::vector<FileType> types = {
      {"png (*.png)", "*.png"}, {"bmp (*.bmp)", "*.bmp"},   {"tif (*.tif)", "*.tif"},
      {"tiff (*.tiff)", "*.tiff"}, {"jpg (*.jpg)", "*.jpg"}, {"pgm (*.pgm)", "*.pgm"},
      {"ppm (*.ppm)", "*.ppm"}, {"pbm (*.pbm)", "*.pbm"},   {"dib (*.dib)", "*.dib"},
      {"ras (*.ras)", "*.ras"}, {"sr (*.sr)", "*.sr"},
  };
  return types;
}

std::string ScreenshotExtension(int filter_index) {
  const auto& types = ScreenshotFileTypes();
  // An out-of-range index falls back to the first type: 5 gives ".jpg", while 0 or 12 gives
  // ".png".
  const int i = (filter_index >= 1 && filter_index <= static_cast<int>(types.size())) ? filter_index : 1;
  // "*.png" -> ".png"
  return types[static_cast<std::size_t>(i - 1)].pattern.substr(1);
}

bool WriteScreenshotFile(const std::string& path, const cv::Mat& bgr) {
  if (bgr.empty()) return false;
  try {
    // pgm and pbm get a single grey channel. For pbm, grey values above 127 become 255 and the
    // rest become 0. Any OpenCV exception becomes a false return.
    if (HasExtension(path, "pgm") || HasExtension(path, "pbm")) {
      cv::Mat grey;
      if (bgr.channels() == 3)
        cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
      else
        grey = bgr;
      if (HasExtension(path, "pbm")) cv::threshold(grey, grey, 127, 255, cv::THRESH_BINARY);
      return cv::imwrite(path, grey);
    }
    return cv::imwrite(path, bgr);
  } catch (const cv::Exception&) {
    return false;
  }
}

PackStore PackStoreForRows(std::size_t step, int width, int channels, std::uintptr_t address) {
  PackStore store;
  // The largest of 8, 4 and 2 that divides both the row step and the data address is used.
  for (int a : {8, 4, 2}) {
    if (step % static_cast<std::size_t>(a) == 0 && address % static_cast<std::uintptr_t>(a) == 0) {
      store.alignment = a;
      break;
    }
  }
  const std::size_t packed = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
  // Set only for padded rows: width 10 with 3 channels packs to 30 bytes, so a step of 36 gives
  // 12, while a step of 32 is not a whole number of pixels and gives -1.
  if (step != packed)
    store.row_length = (channels > 0 && step % static_cast<std::size_t>(channels) == 0)
                           ? static_cast<int>(step / static_cast<std::size_t>(channels))
                           : -1;
  return store;
}
