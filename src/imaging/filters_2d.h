#pragma once
// The 41 filters of the "2D" menu as image operations, their parameter
// prompts and the checks of typed parameters. Each filter works on the
// working copy: the file's image with its channels and depth as stored,
// flipped so that its row 0 is the picture's bottom row. A step the
// computer-vision library refuses (an aperture it does not support, a depth
// it cannot handle) throws its cv::Exception.
#include <string>

#include <opencv2/core/mat.hpp>

enum ImageFilterId : int {
  kFilterGaussian = 0,
  kFilterMedian = 1,
  kFilterBlur = 2,
  kFilterGradient = 3,
  kFilterBlackHat = 4,
  kFilterTopHat = 5,
  kFilterErode = 6,
  kFilterDilate = 7,
  kFilterBasicErode = 8,
  kFilterBasicDilate = 9,
  kFilterOpen = 10,
  kFilterClose = 11,
  kFilterNegative = 12,
  kFilterDotPatterns = 13,
  kFilterBoundaryExtraction = 14,
  kFilterSobel = 15,
  kFilterLaplacian = 16,
  kFilterCanny = 17,
  kFilterAdaptiveThreshold = 18,
  kFilterBorder = 19,
  kFilterExtractContours = 20,
  kFilterBilateral = 21,
  kFilterContrast = 22,
  kFilterBrightness = 23,
  kFilterRgbToGray = 26,
  kFilterEqualizeRgb = 27,
  kFilterEqualizeGray = 28,
  kFilterFlipHorizontal = 29,
  kFilterFlipVertical = 30,
  kFilterLightSharpness = 33,
  kFilterResize = 34,
  kFilterSplitRed = 35,
  kFilterSplitGreen = 36,
  kFilterSplitBlue = 37,
  kFilterLightEmboss = 38,
  kFilterHardEmboss = 39,
  kFilterHardSharpness = 40,
  kFilterGrayEmboss = 42,
  kFilterAutoContrast = 44,
  kFilterRotate = 45,
  kFilterPlotRgb = 46,
};

// The ids in use, in menu-table order of their callbacks.
extern const int kImageFilterIds[41];

// The question a filter asks before it runs; null for filters without one.
struct ImageFilterPrompt {
  const char* text;
  const char* default_text;
};
const ImageFilterPrompt* FilterPrompt(int id);

// A parameter as accepted: the number (Contrast and Rotate keep decimals),
// or Resize's width and height.
struct ImageFilterParameter {
  double value = 0.0;
  int width = 0, height = 0;
};

// Checks a typed answer for the filter: text refused by IsPositiveNumber
// shows its "Error" box (a leading minus is allowed for Rotate and Plot
// RGB); a number outside the filter's range is refused silently. `rows` is
// the working copy's height (the range of Plot RGB).
bool ParseFilterParameter(int id, const std::string& text, int rows, ImageFilterParameter& out);

// Runs the filter on the working copy and returns the result (which may have
// another size, channel count or depth). Resize only resizes; rebuilding the
// grid is the caller's.
cv::Mat RunImageFilter(int id, const cv::Mat& working, const ImageFilterParameter& parameter);

// In place: 1 channel becomes BGR, 4 channels lose alpha, at the same depth;
// other images are left as they are.
void ConvertTo3Channels(cv::Mat& image);

// Auto Contrast of a dense byte buffer (width samples per row, height rows,
// the rows one after the other): each sample x becomes
// (x - min) x 255 / (max - min), truncated; a uniform buffer is copied as it
// is. Source and destination may be the same buffer.
void NormalizeByteImage(const unsigned char* source, int width, int height,
                        unsigned char* destination);
// Auto Contrast at any depth: the same stretch over all samples, to the
// depth's full range (255, 65535, ...; 0 to 1 for floating point).
cv::Mat StretchSamples(const cv::Mat& image);

// The dot pattern of cell size d on a 3-channel image: every d x d cell set
// to its mean colour and masked by an anti-aliased disc.
cv::Mat DotPatterns(const cv::Mat& image, int d);

// The 2D module's colour equalisation: BGR to YCrCb, Y equalised, back to
// BGR; an empty matrix for fewer than 3 channels. Keeps no state (the camera
// thread calls it too).
cv::Mat EqualizeColorHistogram(const cv::Mat& colour);
