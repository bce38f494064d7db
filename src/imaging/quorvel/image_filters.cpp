/*
 * Runs the display filter chain on an owned 8-bit blue-first IplImage. ApplyImageFilters tests
 * each flag in one fixed order, so each filter sees the output of the earlier ones. Filters that
 * change the channel count (Sobel, Laplacian, Canny, grey, channel splits, dot patterns) also
 * change which later filters apply. In-place filters write back into the same buffer, through
 * cv::Mat views of its pixels or a temporary copy. Filters that build a new image release the old
 * one through Replace.
 */
#include "imaging/quorvel/image_filters.h"

#include <cmath>
#include <limits>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include "imaging/quorvel/vxe_img_utilities.h"

namespace Quorvel {

namespace {

// Releases image and puts next in its place.
void Replace(IplImage*& image, IplImage* next) {
  cvReleaseImage(&image);
  image = next;
}

// Runs a C call from src into a temporary of the same form and copies the
// result back, for calls that may not work in place.
template <class Call>
void ThroughTemporary(IplImage* image, Call call) {
  // The temporary matches the image in size, depth and channels, so cvCopy writes the result
  // straight back and the caller's pointer stays the same. On an exception the temporary is
  // released before rethrowing.
  IplImage* out = cvCreateImage(cvGetSize(image), image->depth, image->nChannels);
  try {
    call(out);
    cvCopy(out, image);
  } catch (...) {
    cvReleaseImage(&out);
    throw;
  }
  cvReleaseImage(&out);
}

IplImage* GreyCopy(const IplImage* image) {
  IplImage* grey = cvCreateImage(cvGetSize(image), IPL_DEPTH_8U, 1);
  // Any count other than 1 and 3 takes the four-channel conversion; the chain calls this only
  // after excluding 2-channel images.
  if (image->nChannels == 1)
    cvCopy(image, grey);
  else if (image->nChannels == 3)
    cvCvtColor(image, grey, CV_BGR2GRAY);
  else
    cvCvtColor(image, grey, CV_BGRA2GRAY);
  return grey;
}

void Morphology(IplImage* image, int size, int shape, int anchor, int operation) {
  // The element is size by size with its anchor at (anchor, anchor): 1 for the compound
  // operations, 3 for erode and dilate, which run in place.
  IplConvKernel* element = cvCreateStructuringElementEx(size, size, anchor, anchor, shape);
  try {
    if (operation == CV_MOP_ERODE)
      cvErode(image, image, element, 1);
    else if (operation == CV_MOP_DILATE)
      cvDilate(image, image, element, 1);
    else
      ThroughTemporary(image, [&](IplImage* out) {
        cvMorphologyEx(image, out, nullptr, element, operation, 1);
      });
  } catch (...) {
    cvReleaseStructuringElement(&element);
    throw;
  }
  cvReleaseStructuringElement(&element);
}

void BoundaryExtraction(IplImage* image, int size) {
  cv::Mat m = cv::cvarrToMat(image);
  const cv::Mat kernel = cv::Mat::ones(size, size, CV_8U);
  cv::Mat eroded, difference;
  // m views the image's pixels, so the final copyTo changes the image itself. Subtracting the
  // erosion leaves the edge band: a 200 pixel beside a 50 with a 3x3 kernel gives 150, and a flat
  // region gives 0.
  cv::erode(m, eroded, kernel, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
            cv::morphologyDefaultBorderValue());
  cv::subtract(m, eroded, difference);
  difference.copyTo(m);
}

void DotPatterns(IplImage*& image, int d) {
  // The mosaic below is 3-channel, so the image is made 3-channel first.
  if (image->nChannels == 1 || image->nChannels == 4)
    VxeImgUtilities::ConvertTo3ChannelsBGRImage(image);
  cv::Mat src = cv::cvarrToMat(image);
  cv::Mat mosaic = cv::Mat::zeros(src.size(), CV_8UC3);
  cv::Mat mask = cv::Mat::zeros(src.size(), CV_8UC1);
  const cv::Rect frame(0, 0, src.cols, src.rows);
  for (int y = 0; y < src.rows; y += d) {
    for (int x = 0; x < src.cols; x += d) {
      // Edge cells are clipped to the frame, so their mean covers only pixels that exist.
      const cv::Rect cell = cv::Rect(x, y, d, d) & frame;
      mosaic(cell).setTo(cv::mean(src(cell)));
      // This draws a filled anti-aliased dot of radius d/2 - 1 at each cell's centre; for d = 10
      // the first dot sits at (5, 5) with radius 4.
      cv::circle(mask, cv::Point(x + d / 2, y + d / 2), d / 2 - 1, cv::Scalar(255), -1,
                 cv::LINE_AA);
    }
  }
  cv::Mat mask_f, mosaic_f;
  mask.convertTo(mask_f, CV_32F);
  // Scaled to 0..1, the mask becomes a weight: pixels outside the dots go black and the
  // anti-aliased rims fade the cell's mean colour.
  cv::normalize(mask_f, mask_f, 0, 1, cv::NORM_MINMAX);
  mosaic.convertTo(mosaic_f, CV_32F);
  std::vector<cv::Mat> channels;
  cv::split(mosaic_f, channels);
  for (cv::Mat& c : channels) c = c.mul(mask_f);
  cv::merge(channels, mosaic_f);
  cv::Mat result;
  mosaic_f.convertTo(result, CV_8U);
  result.copyTo(src);
}

IplImage* Sobel(const IplImage* image, int aperture) {
  IplImage* grey = GreyCopy(image);
  IplImage* derivative = cvCreateImage(cvGetSize(image), IPL_DEPTH_16S, 1);
  IplImage* dy = cvCreateImage(cvGetSize(image), IPL_DEPTH_8U, 1);
  IplImage* dx = cvCreateImage(cvGetSize(image), IPL_DEPTH_8U, 1);
  try {
    // Each derivative is converted to 8 bits with saturation, so a slope of -40 becomes 0 and 300
    // becomes 255 before the two are added, again saturating.
    cvSobel(grey, derivative, 0, 1, aperture);
    cvConvertScale(derivative, dy, 1, 0);
    cvSobel(grey, derivative, 1, 0, aperture);
    cvConvertScale(derivative, dx, 1, 0);
    cvAdd(dx, dy, dx);
  } catch (...) {
    cvReleaseImage(&grey);
    cvReleaseImage(&derivative);
    cvReleaseImage(&dy);
    cvReleaseImage(&dx);
    throw;
  }
  cvReleaseImage(&grey);
  cvReleaseImage(&derivative);
  cvReleaseImage(&dy);
  return dx;
}

IplImage* Laplacian(const IplImage* image, int aperture) {
  IplImage* grey = GreyCopy(image);
  IplImage* second = cvCreateImage(cvGetSize(image), IPL_DEPTH_16S, 1);
  try {
    cvLaplace(grey, second, aperture);
    // The absolute second derivative is written back into the grey buffer, which becomes the
    // result.
    cvConvertScaleAbs(second, grey, 1, 0);
  } catch (...) {
    cvReleaseImage(&grey);
    cvReleaseImage(&second);
    throw;
  }
  cvReleaseImage(&second);
  return grey;
}

IplImage* Canny(const IplImage* image, int aperture) {
  IplImage* grey = GreyCopy(image);
  try {
    // Edges are the pixels above 150 plus those above 50 linked to them; the output holds only 0
    // or 255.
    cvCanny(grey, grey, 50, 150, aperture);
  } catch (...) {
    cvReleaseImage(&grey);
    throw;
  }
  return grey;
}

enum class Kernel { kLightSharpness, kHighSharpness, kLightEmboss, kHighEmboss };

void KernelFilter(IplImage* image, Kernel kind) {
  cv::Mat kernel;
  double offset = 0;
  switch (kind) {
    case Kernel::kLightSharpness:
      // The weights sum to 1 (centre 5, four neighbours at -1), so flat areas keep their value;
      // the next kernel (eight ones, centre -7) also sums to 1.
      kernel = (cv::Mat_<signed char>(3, 3) << 0, -1, 0, -1, 5, -1, 0, -1, 0);
      break;
    case Kernel::kHighSharpness:
      kernel = (cv::Mat_<signed char>(3, 3) << 1, 1, 1, 1, -7, 1, 1, 1, 1);
      break;
    case Kernel::kLightEmboss:
    case Kernel::kHighEmboss: {
      const int n = kind == Kernel::kLightEmboss ? 3 : 5;
      kernel = cv::Mat(n, n, CV_8S);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
          // The sign of i + j - (n - 1) gives -1 above the anti-diagonal, 0 on it and 1 below; for
          // n = 3 the rows are (-1 -1 0), (-1 0 1), (0 1 1).
          const int v = i + j - (n - 1);
          kernel.at<signed char>(i, j) = static_cast<signed char>((v > 0) - (v < 0));
        }
      // The emboss weights sum to 0, so flat areas become 128.
      offset = 128;
      break;
    }
  }
  cv::Mat m = cv::cvarrToMat(image);
  cv::Mat out;
  // The result keeps the image's depth with saturation, and copying into m, which views the
  // image's pixels, keeps the caller's pointer.
  cv::filter2D(m, out, m.depth(), kernel, cv::Point(-1, -1), offset, cv::BORDER_REFLECT_101);
  out.copyTo(m);
}

IplImage* ChannelOf(const IplImage* image, int channel) {
  IplImage* plane = cvCreateImage(cvGetSize(image), IPL_DEPTH_8U, 1);
  cv::Mat src = cv::cvarrToMat(image);
  cv::Mat dst = cv::cvarrToMat(plane);
  // Indices follow blue-first order: 0 blue, 1 green, 2 red, 3 alpha.
  cv::extractChannel(src, dst, channel);
  return plane;
}

// A whole number from a strength the setters take as any double.
int Whole(double v) {
  if (!std::isfinite(v)) return 0;
  // For example, 1e12 gives the int maximum and -3.7 gives -3.
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);  // truncated toward zero
}

void Rotate(IplImage* image, double angle) {
  if (!std::isfinite(angle)) return;
  cv::Mat m = cv::cvarrToMat(image);
  const cv::Mat rotation =
      cv::getRotationMatrix2D(cv::Point2f(m.cols * 0.5f, m.rows * 0.5f), angle, 1.0);
  cv::Mat out;
  cv::warpAffine(m, out, rotation, m.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                 cv::Scalar::all(0));
  out.copyTo(m);
}

}  // namespace

void ApplyImageFilters(IplImage*& image, const ImageFilterSettings& f) {
  if (!IsImageWithData(image) || image->depth != IPL_DEPTH_8U) return;
  // The channel count is read afresh at each test, because a filter such as Sobel or a channel
  // split replaces the image with a 1-channel one.
  auto channels = [&] { return image->nChannels; };

  if (f.gaussian) VxeImgUtilities::GaussianSmoothing(image, f.gaussian_strength);
  if (f.median) VxeImgUtilities::MedianSmoothing(image, f.median_strength);
  if (f.blur) VxeImgUtilities::BlurSmoothing(image, f.blur_strength);
  if (f.bilateral && channels() != 2)
    VxeImgUtilities::BilateralSmoothing(image, f.bilateral_strength);
  if (f.boundary) BoundaryExtraction(image, f.boundary_strength);
  if (f.adaptive_threshold && channels() == 1)
    ThroughTemporary(image, [&](IplImage* out) {
      // Pixels at or below the Gaussian-weighted local mean minus 5 become 255, the rest 0. The
      // strength is the neighbourhood size.
      cvAdaptiveThreshold(image, out, 255, CV_ADAPTIVE_THRESH_GAUSSIAN_C, CV_THRESH_BINARY_INV,
                          f.adaptive_threshold_strength, 5.0);
    });
  if (f.gradient) Morphology(image, f.gradient_strength, CV_SHAPE_ELLIPSE, 1, CV_MOP_GRADIENT);
  if (f.black_hat) Morphology(image, f.black_hat_strength, CV_SHAPE_RECT, 1, CV_MOP_BLACKHAT);
  if (f.top_hat) Morphology(image, f.top_hat_strength, CV_SHAPE_RECT, 1, CV_MOP_TOPHAT);
  if (f.erode) Morphology(image, f.erode_strength, CV_SHAPE_ELLIPSE, 3, CV_MOP_ERODE);
  if (f.dilate) Morphology(image, f.dilate_strength, CV_SHAPE_RECT, 3, CV_MOP_DILATE);
  if (f.open) Morphology(image, f.open_strength, CV_SHAPE_CROSS, 1, CV_MOP_OPEN);
  if (f.close) Morphology(image, f.close_strength, CV_SHAPE_CROSS, 1, CV_MOP_CLOSE);
  if (f.dot_patterns && channels() != 2 && IsAcceptedDotPatternSize(f.dot_pattern_size))
    DotPatterns(image, f.dot_pattern_size);
  if (f.sobel && channels() != 2) Replace(image, Sobel(image, f.sobel_aperture));
  if (f.laplacian && channels() != 2) Replace(image, Laplacian(image, f.laplacian_aperture));
  if (f.canny && channels() != 2) Replace(image, Canny(image, f.canny_aperture));
  if (f.equalize && channels() == 1) cvEqualizeHist(image, image);
  if (f.negative) ThroughTemporary(image, [&](IplImage* out) { cvNot(image, out); });
  if (f.light_sharpness) KernelFilter(image, Kernel::kLightSharpness);
  if (f.high_sharpness) KernelFilter(image, Kernel::kHighSharpness);
  if (f.light_emboss) KernelFilter(image, Kernel::kLightEmboss);
  if (f.high_emboss) KernelFilter(image, Kernel::kHighEmboss);
  const bool colour = channels() == 3 || channels() == 4;
  if (f.rgb_to_gray && colour) Replace(image, GreyCopy(image));
  if (f.red_split && (channels() == 3 || channels() == 4)) Replace(image, ChannelOf(image, 2));
  if (f.green_split && (channels() == 3 || channels() == 4)) Replace(image, ChannelOf(image, 1));
  if (f.blue_split && (channels() == 3 || channels() == 4)) Replace(image, ChannelOf(image, 0));
  if (f.alpha_split && channels() == 4) Replace(image, ChannelOf(image, 3));
  // Either flag passes both strengths to the call.
  if (f.brightness || f.contrast)
    VxeImgUtilities::SetBrightnessAndContrast(image, Whole(f.brightness_strength),
                                              Whole(f.contrast_strength));
  // Mode 0 turns the image upside down; mode 1 mirrors it left to right.
  if (f.flip_horizontal) cvFlip(image, image, 0);
  if (f.flip_vertical) cvFlip(image, image, 1);
  if (f.rotation) Rotate(image, f.rotation_angle);
  if (f.plot.plot) {
    const PlotSettings& p = f.plot;
    IplImage* plot = VxeImgUtilities::GetPlottedImageFromInputImage(
        image, p.red, p.green, p.blue, p.rgb, p.invert, p.axis, p.labels, p.curve_red,
        p.curve_green, p.curve_blue, p.name, p.label, p.width, p.height, p.border, p.row);
    // A null plot leaves the image as it was.
    if (plot) Replace(image, plot);
  }
}

}  // namespace Quorvel
