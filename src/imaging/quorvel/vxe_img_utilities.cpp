/*
 * Helpers around the library's C image records: resizing and rotation, copies between blue-first
 * and red-first byte buffers and float matrices, brightness and contrast, a row profile drawn
 * through PlotManager, differences, thresholds, smoothing, Canny and Hough edges, and Gray code
 * stripe patterns. Input checks mostly go through IsImageWithData, and a function that returns a
 * new image leaves it to the caller to release. New images are held in an ImageGuard until handed
 * out, so a library exception releases them. In-place operations build the result in a second
 * image and copy it back, so the caller's pointer stays valid.
 */
#include "imaging/quorvel/vxe_img_utilities.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include "imaging/quorvel/plots.h"

namespace Quorvel {

namespace {

// Codes 1 to 4 pass through as the library's interpolation flags; any other code, 0 included,
// gives nearest neighbour.
int InterpolationFlag(int code) { return (code >= 1 && code <= 4) ? code : CV_INTER_NN; }

// Whether img is an 8-bit record with data and one of the channel counts given.
bool Is8U(const IplImage* img) { return IsImageWithData(img) && img->depth == IPL_DEPTH_8U; }

IplImage* NewLike(const IplImage* img, int channels) {
  return cvCreateImage(cvSize(img->width, img->height), IPL_DEPTH_8U, channels);
}

void ReleaseImage(IplImage*& img) {
  if (img) cvReleaseImage(&img);
}

// Owns a new image until it is handed out, so that a library exception on
// the way does not leak it.
class ImageGuard {
 public:
  explicit ImageGuard(IplImage* img) : img_(img) {}
  ~ImageGuard() { ReleaseImage(img_); }
  ImageGuard(const ImageGuard&) = delete;
  ImageGuard& operator=(const ImageGuard&) = delete;
  IplImage* get() const { return img_; }
  IplImage* release() {
    IplImage* img = img_;
    img_ = nullptr;
    return img;
  }
  void reset(IplImage* img) {
    ReleaseImage(img_);
    img_ = img;
  }

 private:
  IplImage* img_;
};

}  // namespace

bool IsImageWithData(const IplImage* img) {
  // The nSize check rejects records whose header size differs from the library's image record.
  return img && img->nSize == static_cast<int>(sizeof(IplImage)) && img->imageData &&
         img->width > 0 && img->height > 0;
}

// ---------------------------------------------------------------- sizes

void VxeImgUtilities::GetNewSizeUsingAspect(int source_width, int source_height, int target_width,
                                            int target_height, int& new_width, int& new_height) {
  // On bad sizes the outputs are left untouched; the callers here set them to 0 first, so no image
  // is made.
  if (source_width <= 0 || source_height <= 0 || target_width <= 0 || target_height <= 0) return;
  // One factor for both sides, the shorter target side over the longer source side, so the result
  // fits a square of that side. Example: 640 x 480 into 300 x 200 gives 200 / 640 = 0.3125 and 200
  // x 150, truncated.
  const float scale = static_cast<float>(static_cast<double>(std::min(target_width, target_height)) /
                                         std::max(source_width, source_height));
  new_width = static_cast<int>(source_width * scale);
  new_height = static_cast<int>(source_height * scale);
}

IplImage* VxeImgUtilities::GetResizedImageWithAspectRatio(IplImage* img, int w, int h,
                                                          int interpolation) {
  if (!IsImageWithData(img) || w <= 0 || h <= 0) return nullptr;
  int nw = 0, nh = 0;
  GetNewSizeUsingAspect(img->width, img->height, w, h, nw, nh);
  // Example: 1000 x 1 into 10 x 10 gives scale 0.01 and height 0.
  if (nw < 1 || nh < 1) return nullptr;  // a side would vanish
  ImageGuard out(cvCreateImage(cvSize(nw, nh), img->depth, img->nChannels));
  cvResize(img, out.get(), InterpolationFlag(interpolation));
  return out.release();
}

IplImage* VxeImgUtilities::GetResizedImageWithoutAspectRatio(IplImage* img, int w, int h,
                                                             int interpolation) {
  if (!IsImageWithData(img) || w <= 0 || h <= 0) return nullptr;
  ImageGuard out(cvCreateImage(cvSize(w, h), img->depth, img->nChannels));
  cvResize(img, out.get(), InterpolationFlag(interpolation));
  return out.release();
}

void VxeImgUtilities::ResizeImageWithAspectRatio(IplImage*& img, int w, int h,
                                                 int interpolation) {
  IplImage* out = GetResizedImageWithAspectRatio(img, w, h, interpolation);
  if (!out) return;
  // The caller's image is released only after a new one exists; on any failure img is left as it
  // was.
  cvReleaseImage(&img);
  img = out;
}

void VxeImgUtilities::ResizeImageWithOutAspectRatio(IplImage*& img, int w, int h,
                                                    int interpolation) {
  IplImage* out = GetResizedImageWithoutAspectRatio(img, w, h, interpolation);
  if (!out) return;
  cvReleaseImage(&img);
  img = out;
}

void VxeImgUtilities::RotateImage(IplImage* img, double angle, int interpolation) {
  if (!IsImageWithData(img) || !std::isfinite(angle)) return;
  // Codes 5 and 6 have no warp of their own here; like any other unknown
  // code they use nearest neighbour.
  const int flag = (interpolation >= 1 && interpolation <= 4) ? interpolation : CV_INTER_NN;
  // The image turns about its centre at scale 1; since the output keeps the input size, corners
  // leaving the frame are cut off and uncovered areas filled with black.
  const CvPoint2D32f centre = cvPoint2D32f(img->width * 0.5f, img->height * 0.5f);
  double m[6];
  CvMat rotation = cvMat(2, 3, CV_64FC1, m);
  cv2DRotationMatrix(centre, angle, 1.0, &rotation);
  ImageGuard out(cvCreateImage(cvGetSize(img), img->depth, img->nChannels));
  cvWarpAffine(img, out.get(), &rotation, flag | CV_WARP_FILL_OUTLIERS, cvScalarAll(0));
  // Copying back keeps the caller's pointer and record valid.
  cvCopy(out.get(), img);
}

// ---------------------------------------------------------------- raw data

unsigned char* VxeImgUtilities::GetRGBImageData(IplImage* img) {
  if (!Is8U(img) || (img->nChannels != 3 && img->nChannels != 4)) return nullptr;
  cv::Mat m = cv::cvarrToMat(img);
  return GetRGBImageData(m);
}

unsigned char* VxeImgUtilities::GetRGBImageData(cv::Mat& m) {
  if (m.empty() || m.depth() != CV_8U || (m.channels() != 3 && m.channels() != 4) ||
      m.dims != 2)
    return nullptr;
  const int ch = m.channels();
  // Rows are packed without padding, cols x channels bytes each; the buffer is the caller's to
  // free with delete[], and a failed allocation returns null.
  unsigned char* out = new (std::nothrow) unsigned char[static_cast<size_t>(m.rows) * m.cols * ch];
  if (!out) return nullptr;
  for (int y = 0; y < m.rows; ++y) {
    const unsigned char* s = m.ptr<unsigned char>(y);
    unsigned char* d = out + static_cast<size_t>(y) * m.cols * ch;
    for (int x = 0; x < m.cols; ++x, s += ch, d += ch) {
      // First and third bytes are swapped; alpha is copied unchanged.
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (ch == 4) d[3] = s[3];
    }
  }
  return out;
}

void VxeImgUtilities::ConvertBGRdataToRGBdata(unsigned char* data, int width, int height,
                                              int channels) {
  if (!data || (channels != 3 && channels != 4) || width <= 0 || height <= 0) return;
  // Assumes the width x height pixels lie packed in one block, with no row padding.
  const size_t n = static_cast<size_t>(width) * height;
  for (size_t i = 0; i < n; ++i, data += channels) std::swap(data[0], data[2]);
}

void VxeImgUtilities::ConvertBGRdataToRGBdata(char* data, int width, int height, int channels) {
  ConvertBGRdataToRGBdata(reinterpret_cast<unsigned char*>(data), width, height, channels);
}

void VxeImgUtilities::CopyData(char* src, char* dst, int width, int height, int channels) {
  if (!src || !dst || width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * height;
  if (channels < 1 || channels > 4) {
    for (size_t i = 0; i < pixels; ++i) std::printf("Not supported: chans=%d\n", channels);
    return;
  }
  // Copies width x height x channels bytes as one block, so rows must be packed in both buffers.
  std::memcpy(dst, src, pixels * channels);
}

void CopyToolkitPixelsToImage(const char* const* data, int count, int width, int height,
                              int depth, int line_size, IplImage* dst) {
  if (!data || depth == 0 || !IsImageWithData(dst)) return;
  if (width <= 0 || height <= 0) return;
  const size_t pixels = static_cast<size_t>(width) * height;
  if (count != 1) {
    for (size_t i = 0; i < pixels; ++i) std::printf("Not supported: count=%d\n", count);
    return;
  }
  if (depth < 1 || depth > 4) {
    for (size_t i = 0; i < pixels; ++i) std::printf("Not supported: chans=%d\n", depth);
    return;
  }
  // Copying into an image of another form would write outside it.
  if (dst->depth != IPL_DEPTH_8U || dst->nChannels != depth || dst->width != width ||
      dst->height != height || !data[0])
    return;
  // A line size of 0 means source rows packed at width x depth bytes; destination rows always use
  // the image's own row step.
  const int stride = line_size ? line_size : width * depth;
  for (int y = 0; y < height; ++y) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(data[0]) +
                             static_cast<ptrdiff_t>(y) * stride;
    unsigned char* d = reinterpret_cast<unsigned char*>(dst->imageData) +
                       static_cast<ptrdiff_t>(y) * dst->widthStep;
    // One- and two-channel rows are copied as they are; three and four channels get first and
    // third bytes swapped, alpha kept.
    if (depth <= 2) {
      std::memcpy(d, s, static_cast<size_t>(width) * depth);
      continue;
    }
    for (int x = 0; x < width; ++x, s += depth, d += depth) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      if (depth == 4) d[3] = s[3];
    }
  }
}

// ---------------------------------------------------------------- conversions

void VxeImgUtilities::ConvertTo3ChannelsBGRImage(IplImage*& img) {
  // Only 1- and 4-channel images change; 3-channel and other images are left alone.
  if (!IsImageWithData(img) || (img->nChannels != 1 && img->nChannels != 4)) return;
  ImageGuard out(NewLike(img, 3));
  cvCvtColor(img, out.get(), img->nChannels == 1 ? CV_GRAY2BGR : CV_BGRA2BGR);
  // The old image is released only after the conversion has succeeded.
  cvReleaseImage(&img);
  img = out.release();
}

IplImage* VxeImgUtilities::GetIplImage8UFromCvMat(CvMat** m, int channels, float scale) {
  if (!m || !*m || channels == 0) return nullptr;
  const CvMat* mat = *m;
  if (channels != 1 && channels != 3 && channels != 4) return nullptr;
  // The samples are read as 32-bit floats of that many channels.
  if (CV_MAT_TYPE(mat->type) != CV_32FC(channels) || !mat->data.ptr) return nullptr;
  // The new image is the caller's to release.
  IplImage* out = cvCreateImage(cvSize(mat->cols, mat->rows), IPL_DEPTH_8U, channels);
  for (int y = 0; y < mat->rows; ++y) {
    const float* s = reinterpret_cast<const float*>(mat->data.ptr + static_cast<size_t>(y) * mat->step);
    unsigned char* d = reinterpret_cast<unsigned char*>(out->imageData) +
                       static_cast<size_t>(y) * out->widthStep;
    for (int i = 0; i < mat->cols * channels; ++i) {
      const double v = static_cast<double>(s[i]) * scale;
      // Truncated toward zero, low 8 bits kept; values no integer can hold give 0.
      const int64_t t = (std::isfinite(v) && std::fabs(v) < 9.0e18) ? static_cast<int64_t>(v) : 0;
      // Example with scale 1: 300.7 becomes 300 and keeps 44; -1.5 becomes -1 and keeps 255.
      d[i] = static_cast<unsigned char>(static_cast<uint64_t>(t) & 0xFF);
    }
  }
  return out;
}

void VxeImgUtilities::CopyIplImage2CvMat(IplImage* img, CvMat** m, float scale) {
  if (!Is8U(img) || !m || !*m) return;
  CvMat* mat = *m;
  const int ch = img->nChannels;
  if (ch != 1 && ch != 3 && ch != 4) return;
  if (CV_MAT_TYPE(mat->type) != CV_32FC(ch) || mat->rows != img->height ||
      mat->cols != img->width || !mat->data.ptr)
    return;
  if (scale == 0 || !std::isfinite(scale)) return;  // would fill the matrix with infinities
  for (int y = 0; y < img->height; ++y) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(img->imageData) +
                             static_cast<size_t>(y) * img->widthStep;
    float* d = reinterpret_cast<float*>(mat->data.ptr + static_cast<size_t>(y) * mat->step);
    // Inverse of the byte conversion: with scale 255, byte 255 becomes 1.0 and 51 becomes 0.2.
    for (int i = 0; i < img->width * ch; ++i) d[i] = s[i] / scale;
  }
}

cv::Mat VxeImgUtilities::GetMatFromIplImage(IplImage* img) {
  if (!IsImageWithData(img)) return cv::Mat();
  // cvarrToMat shares the image's pixels without copying, so the matrix is valid only while img
  // lives.
  return cv::cvarrToMat(img);
}

IplImage* VxeImgUtilities::GetIplImageFromMat(cv::Mat m) {
  if (m.empty() || m.dims != 2 || m.channels() > CV_CN_MAX) return nullptr;
  // The result is always 8-bit with the matrix's channel count, and the caller's to release.
  ImageGuard out(cvCreateImage(cvSize(m.cols, m.rows), IPL_DEPTH_8U, m.channels()));
  cv::Mat header = cv::cvarrToMat(out.get());
  if (m.depth() == CV_8U)
    m.copyTo(header);
  else
    m.convertTo(header, CV_8U);
  return out.release();
}

// ---------------------------------------------------------------- brightness

void VxeImgUtilities::SetBrightnessAndContrast(IplImage* img, int brightness, int contrast) {
  if (!IsImageWithData(img) || (brightness == 0 && contrast == 0)) return;
  // Brightness is added first, saturating at 0 and 255 for 8-bit images. Every sample is then
  // multiplied by 1 + contrast / 100, with the all-ones image serving only as the second factor.
  // Example: 100 with brightness 50 and contrast 30 gives 150, then 195; 200 gives 250, then 325,
  // saturated to 255.
  cvAddS(img, cvScalarAll(brightness), img);
  ImageGuard ones(cvCreateImage(cvGetSize(img), img->depth, img->nChannels));
  cvSet(ones.get(), cvScalarAll(1));
  cvMul(img, ones.get(), img, 1.0 + contrast / 100.0);
}

void VxeImgUtilities::SetBrightnessAndContrast(cv::Mat& m, int brightness, int contrast) {
  if (m.empty()) return;
  // Works on an 8-bit copy, so a matrix of another depth comes back 8-bit with converted values.
  ImageGuard copy(GetIplImageFromMat(m));
  if (!copy.get()) return;
  SetBrightnessAndContrast(copy.get(), brightness, contrast);
  // The clone is needed because the guarded copy is released when this function returns.
  m = cv::cvarrToMat(copy.get()).clone();
}

// ---------------------------------------------------------------- row profile

IplImage* VxeImgUtilities::GetPlottedImageFromInputImage(
    IplImage* image, bool redOnly, bool greenOnly, bool blueOnly, bool allChannels,
    bool invertColors, bool axes, bool labels, int red, int green, int blue,
    const std::string& figureName, const std::string& curveLabel, int plotWidth, int plotHeight,
    int border, int row) {
  if (!Is8U(image) || image->nChannels == 2 || image->nChannels > 4) return nullptr;
  // The profile is taken from a 3-channel copy; 1- and 4-channel inputs are converted, and the
  // caller's image is untouched.
  IplImage* copy_image = cvCloneImage(image);
  ConvertTo3ChannelsBGRImage(copy_image);
  ImageGuard copy_guard(copy_image);
  IplImage* copy = copy_guard.get();
  if (plotWidth < 0) plotWidth = 300;
  if (plotHeight < 0) plotHeight = 200;
  // Example: a 480-row image with row -1 profiles row 240.
  if (row < 0) row = copy->height / 2;
  row = std::min(row, copy->height - 1);  // never read below the image

  const int w = copy->width;
  PlotManager manager;
  ImageGuard plane_guard(nullptr);
  IplImage* plane = nullptr;
  auto row_of = [row](const IplImage* img) {
    return reinterpret_cast<const unsigned char*>(img->imageData) +
           static_cast<size_t>(row) * img->widthStep;
  };
  if (allChannels) {
    const unsigned char* r = row_of(copy);
    // In blue-green-red order, byte offsets 2, 1 and 0 with step 3 pick the red, green and blue
    // sample of each pixel, drawn in fixed colours.
    PlotBytes(manager, figureName, r + 2, w, 3, 200, 0, 0);
    // Each mLabel names the series just added and redraws the figure; the final drawing comes from
    // CalulatePlot below.
    if (labels) manager.mLabel("R");
    PlotBytes(manager, figureName, r + 1, w, 3, 0, 200, 0);
    if (labels) manager.mLabel("G");
    PlotBytes(manager, figureName, r + 0, w, 3, 0, 0, 200);
    if (labels) manager.mLabel("B");
  } else {
    plane = NewLike(copy, 1);
    plane_guard.reset(plane);
    // Red wins over green and green over blue when several switches are on; cvSplit writes only
    // the chosen channel into plane.
    if (redOnly)
      cvSplit(copy, nullptr, nullptr, plane, nullptr);
    else if (greenOnly)
      cvSplit(copy, nullptr, plane, nullptr, nullptr);
    else if (blueOnly)
      cvSplit(copy, plane, nullptr, nullptr, nullptr);
    else
      cvCvtColor(copy, plane, CV_BGR2GRAY);  // no channel chosen: the grey image
    // This curve's colour comes from red, green and blue; if none is positive it takes an
    // automatic colour.
    PlotBytes(manager, figureName, row_of(plane), w, 1, red, green, blue);
  }
  // The figure exists only after the first PlotBytes, so its settings can be applied only now; the
  // label redraws above used its defaults.
  manager.SetPlotSize(figureName, plotWidth, plotHeight);
  manager.SetBorderSize(figureName, border);
  manager.SetInvertPlotColor(figureName, invertColors);
  manager.SetAxisOnOff(figureName, axes);
  manager.SetLabelsOnOff(figureName, labels);
  if (!allChannels) {
    // A single channel is named R, G or B even with labels off, when only the legend is hidden;
    // the curve label is given only with labels on.
    if (redOnly)
      manager.mLabel("R");
    else if (greenOnly)
      manager.mLabel("G");
    else if (blueOnly)
      manager.mLabel("B");
    else if (labels)
      manager.mLabel(curveLabel);
  }
  manager.CalulatePlot();
  // The image is taken before mClear, so the local manager's destructor has no image left to
  // release.
  IplImage* plot = manager.GetPlottedImage(figureName);
  manager.mClear(figureName);
  return plot;  // a new 8-bit 3-channel image of the plot's size
}

// ---------------------------------------------------------------- differences

IplImage* VxeImgUtilities::GetDifferenceImage(IplImage* a, IplImage* b) {
  if (!IsImageWithData(a) || !IsImageWithData(b)) return nullptr;
  if (a->nChannels != b->nChannels || a->depth != b->depth || a->width != b->width ||
      a->height != b->height)
    return nullptr;
  ImageGuard out(cvCreateImage(cvGetSize(a), a->depth, a->nChannels));
  // Per-sample absolute difference, so the order of a and b doesn't matter.
  cvAbsDiff(a, b, out.get());
  return out.release();
}

void VxeImgUtilities::ThresholdBrightestPixels(IplImage* img, bool red, bool green, bool blue,
                                               int threshold) {
  if (!Is8U(img) || (img->nChannels != 3 && img->nChannels != 4)) return;
  int c = -1;
  // Red wins over green and green over blue; with none chosen the image is unchanged.
  if (red)
    c = 2;
  else if (green)
    c = 1;
  else if (blue)
    c = 0;
  if (c < 0) return;
  const int ch = img->nChannels;
  for (int y = 0; y < img->height; ++y) {
    unsigned char* p = reinterpret_cast<unsigned char*>(img->imageData) +
                       static_cast<size_t>(y) * img->widthStep;
    for (int x = 0; x < img->width; ++x, p += ch) {
      // Example with threshold 128 and red chosen: a pixel with red 200 becomes pure red 255, one
      // with red 100 becomes black; a fourth channel is untouched.
      const unsigned char v = p[c] >= threshold ? 255 : 0;
      p[0] = p[1] = p[2] = 0;
      p[c] = v;
    }
  }
}

// ---------------------------------------------------------------- smoothing

namespace {

// Accepted kernel sizes are 3, 5, 7 and so on; any other size leaves the image unchanged.
bool OddAbove2(int n) { return n > 2 && n % 2 == 1; }

void Smooth(IplImage* img, int type, int n) {
  if (!IsImageWithData(img) || !OddAbove2(n)) return;
  ImageGuard out(cvCreateImage(cvGetSize(img), img->depth, img->nChannels));
  // The median takes only the aperture n; the other filters use an n x n kernel.
  cvSmooth(img, out.get(), type, n, type == CV_MEDIAN ? 0 : n, 0, 0);
  cvCopy(out.get(), img);
}

}  // namespace

void VxeImgUtilities::GaussianSmoothing(IplImage* img, int n) { Smooth(img, CV_GAUSSIAN, n); }
void VxeImgUtilities::MedianSmoothing(IplImage* img, int n) { Smooth(img, CV_MEDIAN, n); }
void VxeImgUtilities::BlurSmoothing(IplImage* img, int n) { Smooth(img, CV_BLUR, n); }

void VxeImgUtilities::BilateralSmoothing(IplImage*& img, int n) {
  if (!IsImageWithData(img) || !OddAbove2(n) || img->nChannels == 2) return;
  // A 4-channel image becomes 3-channel first, which replaces the caller's image through the
  // reference.
  if (img->nChannels == 4) ConvertTo3ChannelsBGRImage(img);
  ImageGuard out(cvCreateImage(cvGetSize(img), img->depth, img->nChannels));
  // The last two parameters are 2n and n / 2 with integer division: n = 7 gives 14 and 3.
  cvSmooth(img, out.get(), CV_BILATERAL, n, 0, 2.0 * n, n / 2);
  cvCopy(out.get(), img);
}

// ---------------------------------------------------------------- edges and lines

IplImage* VxeImgUtilities::GetCannyEdgeDetectedImage(IplImage* img, int low, int high,
                                                     int aperture) {
  // Returns a new single-channel edge image the caller must release; colour inputs are turned grey
  // first.
  if (!IsImageWithData(img) || img->nChannels == 2) return nullptr;
  IplImage* grey = NewLike(img, 1);
  if (img->nChannels == 1)
    cvCopy(img, grey);
  else if (img->nChannels == 3)
    cvCvtColor(img, grey, CV_BGR2GRAY);
  else
    cvCvtColor(img, grey, CV_BGRA2GRAY);
  try {
    // Canny runs in place on the grey copy; if it throws, the copy is released before the
    // exception goes on.
    cvCanny(grey, grey, low, high, aperture);
  } catch (...) {
    cvReleaseImage(&grey);
    throw;
  }
  return grey;
}

namespace {

void DrawSegments(IplImage* edges, IplImage* target, int threshold, int minimum_length,
                  int maximum_gap, int red, int green, int blue, int thickness) {
  CvMemStorage* storage = cvCreateMemStorage(0);
  try {
    // Probabilistic Hough transform at 1 pixel and 1 degree resolution; each result element holds
    // the two end points of one segment. The segments live in storage, which is released on the
    // normal and the exception path.
    CvSeq* lines = cvHoughLines2(edges, storage, CV_HOUGH_PROBABILISTIC, 1, CV_PI / 180,
                                 threshold, minimum_length, maximum_gap);
    for (int i = 0; i < lines->total; ++i) {
      const CvPoint* segment = reinterpret_cast<const CvPoint*>(cvGetSeqElem(lines, i));
      // The colour is given blue first to match the image's byte order.
      cvLine(target, segment[0], segment[1], cvScalar(blue, green, red, 0), thickness, 8);
    }
  } catch (...) {
    cvReleaseMemStorage(&storage);
    throw;
  }
  cvReleaseMemStorage(&storage);
}

}  // namespace

IplImage* VxeImgUtilities::GetHoughLinesImage(IplImage* img, int threshold, int minimumLength,
                                              int maximumGap, int red, int green, int blue,
                                              int thickness) {
  // The input must already be a single-channel 8-bit edge image; segments are drawn on a new
  // 3-channel image the caller owns.
  if (!Is8U(img) || img->nChannels != 1) return nullptr;
  IplImage* out = NewLike(img, 3);
  cvZero(out);  // black apart from the lines
  try {
    DrawSegments(img, out, threshold, minimumLength, maximumGap, red, green, blue, thickness);
  } catch (...) {
    cvReleaseImage(&out);
    throw;
  }
  return out;
}

void VxeImgUtilities::DrawHoughLinesOnImage(IplImage* img, int low, int high, int aperture,
                                            int threshold, int minimumLength, int maximumGap,
                                            int red, int green, int blue, int thickness) {
  // Edges are found on a grey copy, and the segments are drawn back onto img itself.
  IplImage* edges = GetCannyEdgeDetectedImage(img, low, high, aperture);
  if (!edges) return;
  try {
    if (edges->nChannels == 1)
      DrawSegments(edges, img, threshold, minimumLength, maximumGap, red, green, blue, thickness);
  } catch (...) {
    cvReleaseImage(&edges);
    throw;
  }
  cvReleaseImage(&edges);
}

// ---------------------------------------------------------------- Gray code

std::vector<IplImage*> VxeImgUtilities::GenerateGrayCodePatterns(int width, int height,
                                                                 bool vertical, bool inverted) {
  std::vector<IplImage*> images;
  if (width <= 0 || height <= 0) return images;
  // Vertical patterns code the column, so their stripes run up and down; horizontal ones code the
  // row. Example: width 1000 gives k = 10 images, width 1 none.
  const int n = vertical ? width : height;
  int k = 0;
  while ((1LL << k) < n) ++k;  // ceil(log2 n)
  const unsigned char on = inverted ? 0 : 255;
  const unsigned char off = inverted ? 255 : 0;
  for (int i = 0; i < k; ++i) {
    // Images come most significant bit first.
    const int bit = k - 1 - i;
    IplImage* img = cvCreateImage(cvSize(width, height), IPL_DEPTH_8U, 3);
    for (int y = 0; y < height; ++y) {
      unsigned char* p = reinterpret_cast<unsigned char*>(img->imageData) +
                         static_cast<size_t>(y) * img->widthStep;
      for (int x = 0; x < width; ++x, p += 3) {
        const unsigned int pos = static_cast<unsigned int>(vertical ? x : y);
        // Reflected Gray code: position 5 (101) gives 7 (111), and neighbouring positions differ
        // in one bit.
        const unsigned int gray = pos ^ (pos >> 1);
        p[0] = p[1] = p[2] = ((gray >> bit) & 1u) ? on : off;
      }
    }
    // Each is a new 3-channel image with all channels equal, which the caller must release.
    images.push_back(img);
  }
  return images;
}

}  // namespace Quorvel
