#pragma once
// Small image records for the framework's tests.
#include <initializer_list>
#include <memory>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

namespace quorvel_test {

struct ImageDeleter {
  void operator()(IplImage* img) const {
    if (img) cvReleaseImage(&img);
  }
};
using ImagePtr = std::unique_ptr<IplImage, ImageDeleter>;

inline IplImage* NewImage(int w, int h, int channels, int depth = IPL_DEPTH_8U) {
  IplImage* img = cvCreateImage(cvSize(w, h), depth, channels);
  cvZero(img);
  return img;
}

// A header over the image's pixels.
inline cv::Mat View(IplImage* img) { return cv::cvarrToMat(img); }

// An image of w x h with every pixel set to the given channel values.
inline IplImage* Filled(int w, int h, std::initializer_list<double> values) {
  IplImage* img = NewImage(w, h, static_cast<int>(values.size()));
  CvScalar s = cvScalarAll(0);
  int i = 0;
  for (double v : values) s.val[i++] = v;
  cvSet(img, s);
  return img;
}

inline bool SameBytes(IplImage* a, IplImage* b) {
  if (a->width != b->width || a->height != b->height || a->nChannels != b->nChannels ||
      a->depth != b->depth)
    return false;
  cv::Mat ma = View(a), mb = View(b);
  return cv::countNonZero(ma.reshape(1) != mb.reshape(1)) == 0;
}

}  // namespace quorvel_test
