/*
 * Turns a filter id and a checked parameter into an image: ParseFilterParameter validates a typed
 * answer against the kRules table, with its own cases for Resize, Rotate, Plot RGB and Contrast,
 * and RunImageFilter sends the id to a library call or a local helper. Filters that need one
 * channel go through ThreeChannels and Grey, then back to BGR with BackTo3Channels, so their
 * results stay 3-channel. Auto Contrast and Dot Patterns choose a per-depth template at run time.
 * The only state kept between calls is the sharpen and emboss kernels, built once as function
 * statics.
 */
#include "imaging/filters_2d.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/core/core_c.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/background_segm.hpp>

#include "imaging/quorvel/vxe_img_utilities.h"
#include "platform/text_helpers.h"

// Each of the 41 enumerators of ImageFilterId appears here exactly once; the unused values 24, 25,
// 31, 32, 41 and 43 do not appear.
const int kImageFilterIds[41] = {21, 0,  1,  2,  44, 22, 23, 46, 27, 28, 26, 35, 36, 37,
                                 34, 45, 10, 11, 6,  7,  8,  9,  13, 12, 33, 40, 38, 39,
                                 42, 3,  4,  5,  14, 15, 16, 17, 20, 18, 19, 29, 30};

namespace {

const char* const kSmoothingPrompt = "Specify the smoothing factor in odd number? (Range: 3~99)";
const char* const kAperturePrompt = "Specify the aperture size in odd number? (Range: 1~99)";

// One row per filter that asks a question; FilterPrompt and the default case of
// ParseFilterParameter both find it by id through RuleOf.
struct FilterRule {
  int id;
  ImageFilterPrompt prompt;
  int low, high;  // accepted whole numbers
  // When set, only odd numbers pass, e.g. 9 for a Gaussian but not 8.
  bool odd;
};

// Rows with low and high both 0 (Contrast, Resize, Rotate, Plot RGB) are used only for their
// prompt, because ParseFilterParameter checks those ids in its own cases before it reaches the
// table.
const FilterRule kRules[] = {
    {kFilterGaussian, {kSmoothingPrompt, "9"}, 3, 99, true},
    {kFilterMedian, {kSmoothingPrompt, "9"}, 3, 99, true},
    {kFilterBlur, {kSmoothingPrompt, "9"}, 3, 99, true},
    {kFilterBilateral, {kSmoothingPrompt, "11"}, 3, 99, true},
    {kFilterGradient,
     {"Specify the Gradiant Morphological Operation factor? (Range: 5~99)", "9"}, 5, 99, false},
    {kFilterBlackHat,
     {"Specify the Black Hat Morphological Operation factor? (Range: 5~99)", "9"}, 5, 99, false},
    {kFilterTopHat, {"Specify the Top Hat Morphological Operation factor? (Range: 5~99)", "9"}, 5,
     99, false},
    {kFilterOpen, {"Specify the Open Morphological Operation factor? (Range: 5~99)", "9"}, 5, 99,
     false},
    {kFilterClose, {"Specify the Close Morphological Operation factor? (Range: 5~99)", "9"}, 5, 99,
     false},
    {kFilterErode, {"Specify the Erode Morphological Operation factor? (Range: 5~99)", "6"}, 5, 99,
     false},
    {kFilterDilate, {"Specify the Dilate Morphological Operation factor? (Range: 5~99)", "6"}, 5,
     99, false},
    {kFilterBasicErode, {"Specify the Erode Operation iterations? (Range: 1~99)", "4"}, 1, 99,
     false},
    {kFilterBasicDilate, {"Specify the Dilate Operation iterations? (Range: 1~99)", "4"}, 1, 99,
     false},
    {kFilterDotPatterns, {"Specify the dot pattern size? (Range: 6~9999)", "10"}, 6, 9999, false},
    {kFilterBoundaryExtraction, {"Specify the kernel size? (Range: 2~99)", "3"}, 2, 99, false},
    {kFilterSobel, {kAperturePrompt, "3"}, 1, 99, true},
    {kFilterLaplacian, {kAperturePrompt, "3"}, 1, 99, true},
    {kFilterCanny, {kAperturePrompt, "3"}, 1, 99, true},
    {kFilterExtractContours, {kAperturePrompt, "3"}, 1, 99, true},
    {kFilterAdaptiveThreshold, {"Specify the block size in odd number? (Range: 3~99)", "3"}, 3, 99,
     true},
    {kFilterContrast, {"Specify the contrast factor? (Range: 0~255)", "1.3"}, 0, 0, false},
    {kFilterBrightness, {"Specify the brightness factor? (Range: 0~255)", "32"}, 1, 255, false},
    {kFilterResize, {"Specify the width and height of a new image in pixels?", "512 512"}, 0, 0,
     false},
    {kFilterRotate, {"Specify the rotation angle? (Range: -180~180)", "34"}, 0, 0, false},
    {kFilterPlotRgb, {"Specify the desired row number?", "1"}, 0, 0, false},
};

// Linear scan where the first match wins; null for ids with no row, which means the filter runs
// without asking.
const FilterRule* RuleOf(int id) {
  for (const FilterRule& r : kRules)
    if (r.id == id) return &r;
  return nullptr;
}

// IsPositiveNumber with one leading minus sign allowed.
bool IsSignedNumber(const std::string& text) {
  // A leading '-' is stepped over by one character, so "-34" is checked as "34"; any further minus
  // reaches IsPositiveNumber as it is.
  return IsPositiveNumber(text.c_str() + (!text.empty() && text[0] == '-' ? 1 : 0)) != 0;
}

// The library's C interface, which the filters were first written against,
// smooths and runs its morphology with the edge sample repeated.
constexpr int kReplicate = cv::BORDER_REPLICATE;

// COLOR_BGR2GRAY needs 3 or 4 channels, so callers pass the image through ThreeChannels first.
cv::Mat Grey(const cv::Mat& bgr) {
  cv::Mat g;
  cv::cvtColor(bgr, g, cv::COLOR_BGR2GRAY);
  return g;
}

cv::Mat BackTo3Channels(const cv::Mat& single) {
  cv::Mat out;
  cv::cvtColor(single, out, cv::COLOR_GRAY2BGR);
  return out;
}

// The header copy shares the caller's pixels; a change of channel count makes cvtColor write a new
// buffer, so the caller's matrix is left as it was, while a 3-channel input comes back sharing its
// data.
cv::Mat ThreeChannels(const cv::Mat& image) {
  cv::Mat out = image;
  ConvertTo3Channels(out);
  return out;
}

// One pass of the combined morphology with an n x n element whose anchor is
// (a, a), not its centre.
cv::Mat Morphology(const cv::Mat& image, int op, int shape, int n, int a) {
  // The anchor given to both calls must lie inside the element; callers use a = 1 with n of at
  // least 5.
  const cv::Mat element = cv::getStructuringElement(shape, cv::Size(n, n), cv::Point(a, a));
  cv::Mat out;
  cv::morphologyEx(image, out, op, element, cv::Point(a, a), 1, kReplicate);
  return out;
}

cv::Mat Kernel(int size, std::initializer_list<int> values) {
  // Reads size x size values row by row from the list, which must hold at least that many.
  cv::Mat k(size, size, CV_8S);
  auto v = values.begin();
  for (int i = 0; i < size; ++i)
    for (int j = 0; j < size; ++j) k.at<schar>(i, j) = schar(*v++);
  return k;
}

const cv::Mat& KernelOf(int id) {
  // Built once, on first use. The weights of k1 and of k2 each sum to 1, so a flat region keeps
  // its value; those of k3 and of k5 each sum to 0, so a flat region becomes the delta that the
  // caller adds.
  static const cv::Mat k1 = Kernel(3, {0, -1, 0, -1, 5, -1, 0, -1, 0});
  static const cv::Mat k2 = Kernel(3, {1, 1, 1, 1, -7, 1, 1, 1, 1});
  static const cv::Mat k3 = Kernel(3, {-1, -1, 0, -1, 0, 1, 0, 1, 1});
  static const cv::Mat k5 = Kernel(5, {-1, -1, -1, -1, 0, -1, -1, -1, 0, 1, -1, -1, 0,
                                       1,  1,  -1, 0,  1,  1, 1,  0,  1,  1, 1, 1});
  switch (id) {
    case kFilterLightSharpness: return k1;
    case kFilterHardSharpness: return k2;
    case kFilterHardEmboss: return k5;
    // Light Emboss and Gray Emboss both reach this 3x3 default.
    default: return k3;
  }
}

// Correlation with a signed kernel at the image's own depth.
cv::Mat Correlate(const cv::Mat& image, int id, double delta) {
  cv::Mat out;
  // Depth -1 keeps the input depth, so integer results saturate; an emboss of a flat byte area
  // gives 0 + 128 = 128.
  cv::filter2D(image, out, -1, KernelOf(id), cv::Point(-1, -1), delta, cv::BORDER_DEFAULT);
  return out;
}

// A derivative into 16-bit signed, then to 8 bits with negatives cut to 0.
cv::Mat Derivative(const cv::Mat& grey, int dx, int dy, int aperture) {
  cv::Mat d16, d8;
  cv::Sobel(grey, d16, CV_16S, dx, dy, aperture);
  // convertTo also saturates at the top, so a gradient of 300 becomes 255.
  d16.convertTo(d8, CV_8U);
  return d8;
}

cv::Mat Border(const cv::Mat& working) {
  // Cloned because drawContours writes into the image, and a 3-channel input would otherwise share
  // the caller's pixels.
  cv::Mat image = ThreeChannels(working).clone();
  // A fresh subtractor per call, fed this one frame, so no model carries over between runs.
  cv::Ptr<cv::BackgroundSubtractorMOG2> subtractor = cv::createBackgroundSubtractorMOG2();
  cv::Mat mask;
  subtractor->apply(image, mask, -1);
  // With the default 3x3 element, one erosion followed by one dilation removes isolated mask
  // pixels before the outer contours are traced.
  cv::erode(mask, mask, cv::Mat());
  cv::dilate(mask, mask, cv::Mat());
  std::vector<std::vector<cv::Point>> contours;
  cv::findContours(mask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  // Every outer contour, two pixels wide, in red under BGR order.
  cv::drawContours(image, contours, -1, cv::Scalar(0, 0, 255), 2, cv::LINE_8);
  return image;
}

cv::Mat ExtractContours(const cv::Mat& working, int aperture) {
  cv::Mat edges;
  // The library accepts only apertures 3, 5 or 7 here and throws for any other, which
  // ApplyImageFilter reports.
  cv::Canny(Grey(ThreeChannels(working)), edges, 50, 150, aperture);
  std::vector<std::vector<cv::Point>> contours;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(edges, contours, hierarchy, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
  // Contours are drawn one pixel wide in white on a black single-channel image the size of the
  // edge map.
  cv::Mat drawn = cv::Mat::zeros(edges.size(), CV_8UC1);
  cv::drawContours(drawn, contours, -1, cv::Scalar(255), 1, cv::LINE_8, hierarchy, 100);
  return BackTo3Channels(drawn);
}

cv::Mat Rotate(const cv::Mat& image, double angle) {
  // Rotation is about the image centre; a 512 x 256 image turns about (256, 128).
  const cv::Point2f centre(float(image.cols) * 0.5f, float(image.rows) * 0.5f);
  const cv::Mat m = cv::getRotationMatrix2D(centre, angle, 1.0);
  cv::Mat out;
  // The output keeps the input size, so corners moved outside are cut off and uncovered areas are
  // filled with zeros.
  cv::warpAffine(image, out, m, image.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT, cv::Scalar());
  return out;
}

cv::Mat PlotRgb(const cv::Mat& working, int row) {
  cv::Mat input = working;  // the plot copies the samples it reads
  // The IplImage header points at input's pixels without copying them.
  IplImage header = cvIplImage(input);
  IplImage* plot = Quorvel::VxeImgUtilities::GetPlottedImageFromInputImage(
      &header, false, false, false, true, false, true, true, 150, 150, 150, "RGB", "None",
      working.cols, working.rows, 30, row);
  // A null plot becomes a cv::Exception, which ApplyImageFilter's handler reports like any library
  // failure.
  if (!plot) CV_Error(cv::Error::StsUnsupportedFormat, "Plot RGB needs an 8-bit image");
  cv::Mat out;
  // Flip code 0 reverses the row order, and the plot's pixels are copied into out before the plot
  // is released.
  cv::flip(cv::cvarrToMat(plot), out, 0);
  cvReleaseImage(&plot);
  return out;
}

// The table has hi + 1 entries but only lo..hi are filled; every sample lies in that span because
// mn and mx came from this image. For 16-bit samples with lo = 1000 and hi = 3000, sample 2000
// maps to 1000 x 65535 / 2000 = 32767 after truncation.
template <class T>
void StretchWithTable(const cv::Mat& image, cv::Mat& out, double mn, double mx) {
  const int lo = int(mn), hi = int(mx);
  const int64_t range = int64_t(hi) - lo, top = std::numeric_limits<T>::max();
  std::vector<T> table(size_t(hi) + 1);
  // 64-bit arithmetic keeps (x - lo) x 65535 from overflowing int.
  for (int x = lo; x <= hi; ++x) table[size_t(x)] = T((int64_t(x) - lo) * top / range);
  out.create(image.size(), image.type());
  const int samples = image.cols * image.channels();
  for (int y = 0; y < image.rows; ++y) {
    const T* s = image.ptr<T>(y);
    T* d = out.ptr<T>(y);
    for (int i = 0; i < samples; ++i) d[i] = table[s[i]];
  }
}

// Bytes: floor(v x 255 / R) for v = x - min in 0..R, R = max - min, through
// the library's vectorised scaling, which rounds to the nearest integer:
// round(v x 255 / R + 0.5 / R - 0.5) is that floor, since the quotient's
// fraction is a multiple of 1 / R below 1, and the shifted value stays
// 0.5 / R >= 0.002 away from any half, far beyond single-precision error.
void StretchBytes(const cv::Mat& image, cv::Mat& out, int lo, int hi) {
  if (lo == 0 && hi == 255) {  // already the full range: each sample stays
    out = image.clone();
    return;
  }
  const double range = double(hi - lo), scale = 255.0 / range;
  // Example lo = 10, hi = 20: the scale is 25.5 and the offset -255 + 0.05 - 0.5 = -255.45; sample
  // 15 gives 127.05, rounded to 127 = floor(5 x 255 / 10), and sample 20 gives 254.55, rounded to
  // 255.
  image.convertTo(out, CV_8U, scale, -double(lo) * scale + 0.5 / range - 0.5);
}

// Floating point maps min..max to 0..1; integers map to 0..the type's maximum with truncating
// division, e.g. int8 with min -50 and max 50 turns sample 0 into 50 x 127 / 100 = 63.
template <class T>
void StretchDirectly(const cv::Mat& image, cv::Mat& out, double mn, double mx) {
  out.create(image.size(), image.type());
  const int samples = image.cols * image.channels();
  for (int y = 0; y < image.rows; ++y) {
    const T* s = image.ptr<T>(y);
    T* d = out.ptr<T>(y);
    for (int i = 0; i < samples; ++i) {
      if constexpr (std::is_floating_point_v<T>)
        d[i] = T((double(s[i]) - mn) / (mx - mn));
      else
        d[i] = T((int64_t(s[i]) - int64_t(mn)) * int64_t(std::numeric_limits<T>::max()) /
                 (int64_t(mx) - int64_t(mn)));
    }
  }
}

// The cells of one axis for the dot pattern's mask: the first cells and the
// last three are drawn on a small canvas, and every cell between them looks
// like canvas cell 1 (a full cell with full neighbours on both sides), since
// a disc's anti-aliased rim reaches at most into the next cell.
struct DotAxis {
  int pixels = 0, d = 0, cells = 0;
  int head = 0;        // canvas cells 0 .. head - 1 are the image's first cells
  bool whole = false;  // the canvas is the whole axis
  int canvas = 0;      // canvas pixels
  // Example pixels 1000, d 10: cells 100 and head 7, so cell 0 maps to 0, cells 98 and 99 map to 8
  // and 9, and every other cell maps to 1.
  int CanvasCell(int cell) const {
    if (whole || cell == 0) return cell;
    if (cell >= cells - 2) return head + 3 - (cells - cell);
    return 1;
  }
};

DotAxis MakeDotAxis(int pixels, int d) {
  DotAxis a;
  a.pixels = pixels;
  a.d = d;
  // The cell count rounds up, so a trailing part cell counts: 1005 pixels with d = 10 give 101
  // cells.
  a.cells = (pixels + d - 1) / d;
  // At least 64 pixels of canvas, so the mask's scaling takes the same
  // vector road as it would on the whole image.
  a.head = std::max(3, (64 + d - 1) / d);
  // Short axes use the whole axis as the canvas; with d = 10, head is 7 and any axis of fewer than
  // 11 cells is drawn in full.
  a.whole = a.cells < a.head + 3 + 1;
  if (a.whole) {
    a.canvas = pixels;
  } else {
    // Width of the final, possibly partial, cell, from 1 to d; for 1005 pixels and d 10 it is 5,
    // and the canvas is 9 x 10 + 5 = 95 pixels.
    const int last = pixels - (a.cells - 1) * d;
    a.canvas = (a.head + 2) * d + last;
  }
  return a;
}

// Per-cell means of a 3-channel image of integer samples, rounded to the
// sample type as the library's set does: sum x (1 / count) as cv::mean.
template <class T>
void CellMeans(const cv::Mat& image, int d, int cell_row, std::vector<int64_t>& sums,
               std::vector<T>& means) {
  // nx is the rounded-up cell count of the x axis; sums and means must each hold 3 x nx entries.
  const int nx = (image.cols + d - 1) / d;
  std::fill(sums.begin(), sums.end(), 0);
  // The bottom row of cells may be shorter than d.
  const int y0 = cell_row * d, y1 = std::min(image.rows, y0 + d);
  for (int y = y0; y < y1; ++y) {
    const T* p = image.ptr<T>(y);
    for (int i = 0; i < nx; ++i) {
      const int x0 = i * d, x1 = std::min(image.cols, x0 + d);
      int64_t b = 0, g = 0, r = 0;
      for (int x = x0; x < x1; ++x) {
        b += p[3 * x];
        g += p[3 * x + 1];
        r += p[3 * x + 2];
      }
      sums[3 * size_t(i)] += b;
      sums[3 * size_t(i) + 1] += g;
      sums[3 * size_t(i) + 2] += r;
    }
  }
  for (int i = 0; i < nx; ++i) {
    // The last column of cells may be narrower: 10 columns with d = 4 give widths 4, 4 and 2.
    const int w = std::min(image.cols, (i + 1) * d) - i * d;
    // Sum 100 over 3 samples gives 100 x (1/3) = 33.33, stored as 33.
    const double scale = 1.0 / double(int64_t(w) * (y1 - y0));
    for (int c = 0; c < 3; ++c)
      means[3 * size_t(i) + size_t(c)] = cv::saturate_cast<T>(double(sums[3 * size_t(i) + size_t(c)]) * scale);
  }
}

template <class T>
void CellMeansGeneric(const cv::Mat& image, int d, int cell_row, std::vector<int64_t>&,
                      std::vector<T>& means) {
  const int nx = (image.cols + d - 1) / d;
  const int y0 = cell_row * d, h = std::min(image.rows, y0 + d) - y0;
  for (int i = 0; i < nx; ++i) {
    const int x0 = i * d, w = std::min(image.cols, x0 + d) - x0;
    // cv::mean over the sub-rectangle covers the part cells at the right and bottom edges; for
    // float samples saturate_cast keeps the fraction.
    const cv::Scalar m = cv::mean(image(cv::Rect(x0, y0, w, h)));
    for (int c = 0; c < 3; ++c) means[3 * size_t(i) + size_t(c)] = cv::saturate_cast<T>(m[c]);
  }
}

template <class T>
cv::Mat DotPatternsOf(const cv::Mat& image, int d) {
  const DotAxis ax = MakeDotAxis(image.cols, d), ay = MakeDotAxis(image.rows, d);
  // The mask on the canvas: a disc per cell, drawn in the image's order.
  cv::Mat canvas = cv::Mat::zeros(ay.canvas, ax.canvas, CV_8UC1);
  // One disc centred in each cell with radius d / 2 - 1; for d = 10 the centre is at offset 5 and
  // the radius is 4.
  for (int y = 0; y < ay.canvas; y += d)
    for (int x = 0; x < ax.canvas; x += d)
      cv::circle(canvas, cv::Point(x + d / 2, y + d / 2), d / 2 - 1, cv::Scalar(255), cv::FILLED,
                 cv::LINE_AA);
  cv::Mat mask;
  // NORM_MINMAX maps the canvas's lowest value to 0 and its highest to 1, giving a float weight
  // per canvas pixel.
  cv::normalize(canvas, mask, 0.0, 1.0, cv::NORM_MINMAX, CV_32F);

  cv::Mat out(image.size(), image.type());
  const int nx = ax.cells;
  std::vector<int64_t> sums(3 * size_t(nx));
  std::vector<T> means(3 * size_t(nx));
  // Canvas column of each image column.
  std::vector<int> column(size_t(image.cols));
  // Image column x, in cell x / d, reads the canvas at its mapped cell plus the same offset x % d.
  for (int x = 0; x < image.cols; ++x) column[size_t(x)] = ax.CanvasCell(x / d) * d + x % d;
  for (int j = 0; j < ay.cells; ++j) {
    // 8-bit and 16-bit integer samples are summed here in 64 bits; 32F samples go through
    // cv::mean.
    if constexpr (std::is_integral_v<T> && sizeof(T) <= 2)
      CellMeans<T>(image, d, j, sums, means);
    else
      CellMeansGeneric<T>(image, d, j, sums, means);
    const int y0 = j * d, y1 = std::min(image.rows, y0 + d);
    for (int y = y0; y < y1; ++y) {
      // The mask row is chosen the same way, through the y axis.
      const float* k = mask.ptr<float>(ay.CanvasCell(j) * d + (y - y0));
      T* o = out.ptr<T>(y);
      for (int x = 0; x < image.cols; ++x) {
        const float kx = k[column[size_t(x)]];
        const T* m = &means[3 * size_t(x / d)];
        // Each output sample is the cell mean scaled by the mask weight: 0 outside the disc, the
        // full mean inside it, and a part of it on the anti-aliased rim.
        o[3 * x] = cv::saturate_cast<T>(float(m[0]) * kx);
        o[3 * x + 1] = cv::saturate_cast<T>(float(m[1]) * kx);
        o[3 * x + 2] = cv::saturate_cast<T>(float(m[2]) * kx);
      }
    }
  }
  return out;
}

}  // namespace

// Null for filters that run without a question, such as Negative or Border.
const ImageFilterPrompt* FilterPrompt(int id) {
  const FilterRule* r = RuleOf(id);
  return r ? &r->prompt : nullptr;
}

// Returns true with out untouched for ids that have no rule; for the other ids the number is
// written to out before the range check, so out can hold a refused value when false is returned.
bool ParseFilterParameter(int id, const std::string& text, int rows, ImageFilterParameter& out) {
  switch (id) {
    case kFilterResize: {
      const std::vector<std::string> words = SplitWords(text);
      // Words after the first two are ignored; both sizes must exceed 1, so "512 512" passes and
      // "1 512" does not.
      if (words.size() < 2) return false;
      if (!IsPositiveNumber(words[0].c_str()) || !IsPositiveNumber(words[1].c_str())) return false;
      out.width = std::atoi(words[0].c_str());
      out.height = std::atoi(words[1].c_str());
      return out.width > 1 && out.height > 1;
    }
    case kFilterRotate:
      if (!IsSignedNumber(text)) return false;
      out.value = std::atof(text.c_str());
      // Both ends are inclusive, so -180 and 180 pass.
      return out.value >= -180.0 && out.value <= 180.0;
    case kFilterPlotRgb: {
      if (!IsSignedNumber(text)) return false;
      const int r = std::atoi(text.c_str());
      out.value = r;
      // Accepts -1 or a row from 1 to rows - 1; row 0 and rows itself are refused.
      return r == -1 || (r > 0 && r < rows);
    }
    case kFilterContrast:
      if (!IsPositiveNumber(text.c_str())) return false;
      out.value = std::atof(text.c_str());
      // A decimal factor strictly between 0 and 256, such as 1.3.
      return out.value > 0.0 && out.value < 256.0;
    default: {
      const FilterRule* rule = RuleOf(id);
      if (!rule) return true;
      if (!IsPositiveNumber(text.c_str())) return false;
      const int n = std::atoi(text.c_str());
      out.value = n;
      // For a Gaussian, 9 passes, 8 fails the odd test and 101 fails the range.
      return n >= rule->low && n <= rule->high && (!rule->odd || n % 2 == 1);
    }
  }
}

// 2-channel and 3-channel images fall through unchanged.
void ConvertTo3Channels(cv::Mat& image) {
  if (image.channels() == 1)
    cv::cvtColor(image, image, cv::COLOR_GRAY2BGR);
  else if (image.channels() == 4)
    cv::cvtColor(image, image, cv::COLOR_BGRA2BGR);
}

cv::Mat StretchSamples(const cv::Mat& image) {
  double mn = 0.0, mx = 0.0;
  cv::minMaxIdx(image, &mn, &mx);  // over every sample of every channel
  // A uniform image, with max equal to min, is copied unchanged, so no stretch ever divides by a
  // zero range.
  if (!(mx > mn)) return image.clone();
  cv::Mat out;
  switch (image.depth()) {
    // Byte minimum and maximum are whole numbers, so the int casts lose nothing.
    case CV_8U: StretchBytes(image, out, int(mn), int(mx)); break;
    case CV_16U: StretchWithTable<uint16_t>(image, out, mn, mx); break;
    case CV_8S: StretchDirectly<int8_t>(image, out, mn, mx); break;
    case CV_16S: StretchDirectly<int16_t>(image, out, mn, mx); break;
    case CV_32S: StretchDirectly<int32_t>(image, out, mn, mx); break;
    case CV_32F: StretchDirectly<float>(image, out, mn, mx); break;
    // Any other depth is read as double.
    default: StretchDirectly<double>(image, out, mn, mx); break;
  }
  return out;
}

void NormalizeByteImage(const unsigned char* source, int width, int height,
                        unsigned char* destination) {
  // Null pointers or a non-positive size leave destination untouched.
  if (!source || !destination || width <= 0 || height <= 0) return;
  // Both buffers are wrapped without copying; StretchSamples returns a separate matrix, and since
  // out already has the right size and type, copyTo writes straight into destination, which is why
  // the two may be the same buffer.
  const cv::Mat in(height, width, CV_8UC1, const_cast<unsigned char*>(source));
  cv::Mat out(height, width, CV_8UC1, destination);
  StretchSamples(in).copyTo(out);
}

cv::Mat EqualizeColorHistogram(const cv::Mat& colour) {
  if (colour.channels() < 3) return {};
  cv::Mat ycrcb;
  cv::cvtColor(colour, ycrcb, cv::COLOR_BGR2YCrCb);
  std::vector<cv::Mat> planes;
  cv::split(ycrcb, planes);
  // Only the luma plane is equalised, so the chroma planes are kept; equalizeHist takes only 8-bit
  // planes and throws for other depths.
  cv::equalizeHist(planes[0], planes[0]);
  cv::merge(planes, ycrcb);
  cv::Mat out;
  cv::cvtColor(ycrcb, out, cv::COLOR_YCrCb2BGR);
  return out;
}

cv::Mat DotPatterns(const cv::Mat& image, int d) {
  CV_Assert(image.channels() == 3 && d >= 2);
  switch (image.depth()) {
    case CV_8U: return DotPatternsOf<uint8_t>(image, d);
    case CV_16U: return DotPatternsOf<uint16_t>(image, d);
    case CV_16S: return DotPatternsOf<int16_t>(image, d);
    case CV_32F: return DotPatternsOf<float>(image, d);
    // 8S, 32S and 64F images are refused here with an exception.
    default: CV_Error(cv::Error::StsUnsupportedFormat, "Dot Patterns: unsupported depth");
  }
}

cv::Mat RunImageFilter(int id, const cv::Mat& working, const ImageFilterParameter& parameter) {
  // Truncated to int for the size-like filters; Contrast and Rotate read parameter.value directly
  // to keep decimals.
  const int n = int(parameter.value);
  cv::Mat out;
  switch (id) {
    case kFilterGaussian:
      // Sigma 0 lets the library derive it from the n x n size.
      cv::GaussianBlur(working, out, cv::Size(n, n), 0, 0, kReplicate);
      return out;
    // The library's median takes apertures above 5 only for 8-bit images and throws for other
    // depths.
    case kFilterMedian: cv::medianBlur(working, out, n); return out;
    case kFilterBlur: cv::blur(working, out, cv::Size(n, n), cv::Point(-1, -1), kReplicate); return out;
    case kFilterBilateral:
      // Diameter n, colour sigma 2n and space sigma n / 2 in integer division: n = 11 gives 22 and
      // 5.
      cv::bilateralFilter(ThreeChannels(working), out, n, 2.0 * n, double(n / 2));
      return out;
    case kFilterGradient: return Morphology(working, cv::MORPH_GRADIENT, cv::MORPH_ELLIPSE, n, 1);
    case kFilterBlackHat: return Morphology(working, cv::MORPH_BLACKHAT, cv::MORPH_RECT, n, 1);
    case kFilterTopHat: return Morphology(working, cv::MORPH_TOPHAT, cv::MORPH_RECT, n, 1);
    case kFilterOpen: return Morphology(working, cv::MORPH_OPEN, cv::MORPH_CROSS, n, 1);
    case kFilterClose: return Morphology(working, cv::MORPH_CLOSE, cv::MORPH_CROSS, n, 1);
    case kFilterErode:
      // Anchor (3, 3) lies inside the element because n is at least 5.
      cv::erode(working, out, cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(n, n), cv::Point(3, 3)),
                cv::Point(3, 3), 1, kReplicate);
      return out;
    case kFilterDilate:
      cv::dilate(working, out, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(n, n), cv::Point(3, 3)),
                 cv::Point(3, 3), 1, kReplicate);
      return out;
    case kFilterBasicErode:
      // An empty element means the library's 3x3 rectangle, applied n times.
      cv::erode(working, out, cv::Mat(), cv::Point(-1, -1), n, kReplicate);
      return out;
    case kFilterBasicDilate:
      cv::dilate(working, out, cv::Mat(), cv::Point(-1, -1), n, kReplicate);
      return out;
    case kFilterNegative: cv::bitwise_not(ThreeChannels(working), out); return out;
    case kFilterDotPatterns: return DotPatterns(ThreeChannels(working), n);
    case kFilterBoundaryExtraction: {
      cv::Mat eroded;
      // The image minus its n x n erosion leaves the inner boundary; with n = 3 that is a
      // one-pixel rim.
      cv::erode(working, eroded, cv::Mat::ones(n, n, CV_8U));
      cv::subtract(working, eroded, out);
      return out;
    }
    case kFilterSobel: {
      const cv::Mat grey = Grey(ThreeChannels(working));
      const cv::Mat dy = Derivative(grey, 0, 1, n);
      const cv::Mat dx = Derivative(grey, 1, 0, n);
      // Both derivatives are already clipped to 0..255, and add saturates their sum, so 200 + 100
      // gives 255.
      cv::add(dx, dy, out);
      return BackTo3Channels(out);
    }
    case kFilterLaplacian: {
      cv::Mat lap;
      cv::Laplacian(Grey(ThreeChannels(working)), lap, CV_16S, n);
      // Absolute value, then saturation to 8 bits, so -300 becomes 255.
      cv::convertScaleAbs(lap, out);
      return BackTo3Channels(out);
    }
    case kFilterCanny:
      cv::Canny(Grey(ThreeChannels(working)), out, 50, 150, n);
      return BackTo3Channels(out);
    case kFilterAdaptiveThreshold:
      // With THRESH_BINARY_INV and C = 5, a pixel at or below its Gaussian-weighted n x n mean
      // minus 5 becomes 255 and every other pixel 0.
      cv::adaptiveThreshold(Grey(ThreeChannels(working)), out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C,
                            cv::THRESH_BINARY_INV, n, 5.0);
      return BackTo3Channels(out);
    case kFilterBorder: return Border(working);
    case kFilterExtractContours: return ExtractContours(working, n);
    // Every channel, alpha included, is scaled and saturated, so 200 x 1.3 = 260 is stored as 255.
    case kFilterContrast: cv::multiply(working, cv::Scalar::all(parameter.value), out); return out;
    // The fourth component is 0, so a 4-channel image keeps its alpha while B, G and R gain n.
    case kFilterBrightness: cv::add(working, cv::Scalar(n, n, n, 0), out); return out;
    case kFilterRgbToGray: return BackTo3Channels(Grey(ThreeChannels(working)));
    case kFilterEqualizeRgb: return EqualizeColorHistogram(ThreeChannels(working));
    case kFilterEqualizeGray:
      cv::equalizeHist(Grey(ThreeChannels(working)), out);
      return BackTo3Channels(out);
    // Flip code 0 reverses the rows and code 1 reverses the columns.
    case kFilterFlipHorizontal: cv::flip(working, out, 0); return out;
    case kFilterFlipVertical: cv::flip(working, out, 1); return out;
    case kFilterLightSharpness:
    case kFilterHardSharpness: return Correlate(working, id, 0.0);
    case kFilterLightEmboss:
    case kFilterHardEmboss: return Correlate(working, id, 128.0);
    case kFilterGrayEmboss:
      return BackTo3Channels(Correlate(Grey(ThreeChannels(working)), id, 128.0));
    case kFilterResize:
      // Nearest-neighbour sampling keeps only sample values already present in the image.
      cv::resize(working, out, cv::Size(parameter.width, parameter.height), 0, 0, cv::INTER_NEAREST);
      return out;
    case kFilterSplitRed:
    case kFilterSplitGreen:
    case kFilterSplitBlue:
      // In BGR order, Blue (37) takes channel 0, Green (36) channel 1 and Red (35) channel 2.
      cv::extractChannel(ThreeChannels(working), out, kFilterSplitBlue - id);
      return BackTo3Channels(out);
    case kFilterAutoContrast: return StretchSamples(working);
    case kFilterRotate: return Rotate(working, parameter.value);
    case kFilterPlotRgb: return PlotRgb(working, n);
    // Unknown ids return an unchanged copy.
    default: return working.clone();
  }
}
