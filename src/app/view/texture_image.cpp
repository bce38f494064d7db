#include "app/view/texture_image.h"

#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "platform/file_choosers.h"

std::string TextureImageFilter() {
  static const char* const kFormats[] = {"jpg", "jpeg", "bmp", "png", "tif", "tiff",
                                         "pgm", "ppm",  "pbm", "dib", "ras", "sr"};
  std::vector<FileType> types;
  std::string all;
  for (const char* f : kFormats) all += std::string("*.") + f + ";";
  types.push_back({"All Supported Formats ", all});
  for (const char* f : kFormats)
    types.push_back({std::string(f) + " (*." + f + ")", std::string("*.") + f});
  return FileTypeFilter(types);
}

cv::Mat ToEightBits(const cv::Mat& image) {
  if (image.depth() == CV_8U) return image;
  // Stretched over the samples' own range, so that a picture using little
  // of its depth's range (a 16-bit file holding 0 to 255) is not black.
  double lo = 0.0, hi = 0.0;
  cv::minMaxLoc(image.reshape(1), &lo, &hi);
  cv::Mat out;
  if (hi > lo) {
    const double scale = 255.0 / (hi - lo);
    image.convertTo(out, CV_8U, scale, -lo * scale);
    return out;
  }
  // A uniform picture keeps its level on the depth's own scale.
  double scale = 1.0;
  switch (image.depth()) {
    case CV_8S: scale = 255.0 / std::numeric_limits<signed char>::max(); break;
    case CV_16U: scale = 255.0 / std::numeric_limits<unsigned short>::max(); break;
    case CV_16S: scale = 255.0 / std::numeric_limits<short>::max(); break;
    case CV_32S: scale = 255.0 / std::numeric_limits<int>::max(); break;
    default: scale = 255.0; break;  // float images hold 0 to 1
  }
  image.convertTo(out, CV_8U, scale);  // saturating: negatives become 0
  return out;
}

cv::Mat ReadTextureImage(const std::string& path, TextureRead how) {
  const int flags = how == TextureRead::Background ? cv::IMREAD_UNCHANGED
                                                   : (cv::IMREAD_ANYDEPTH | cv::IMREAD_ANYCOLOR);
  cv::Mat image;
  try {
    image = cv::imread(path, flags);
  } catch (const cv::Exception&) {
    return {};  // a damaged file is one that cannot be read
  }
  return image;
}

cv::Mat PrepareTextureImage(const cv::Mat& image) {
  cv::Mat flipped;
  cv::flip(ToEightBits(image), flipped, 0);
  return flipped;
}

bool FitsTextureSize(const cv::Mat& image, int max_texture_size) {
  return image.cols < max_texture_size && image.rows < max_texture_size;
}
