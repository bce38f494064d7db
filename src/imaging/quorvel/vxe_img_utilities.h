#pragma once
// The image toolbox of the Quorvel framework: static helpers over the
// computer-vision library's image records (IplImage, CvMat, cv::Mat).
//
// Ownership: a function named Get... hands a new image or buffer to the
// caller, who releases it (cvReleaseImage for images, delete[] for buffers).
// A conversion "in place" takes the caller's handle by reference, releases the
// old image and leaves the handle referring to the new one.
//
// Images are 8 bits per sample with 1 to 4 channels in blue, green, red (and
// alpha) order unless a function says otherwise. Raw byte buffers are dense:
// width x height x channels bytes without row padding.
#include <string>
#include <vector>

#include <opencv2/core/core_c.h>
#include <opencv2/core/mat.hpp>

class Fl_Image;

namespace Quorvel {

class VxeImgUtilities {
 public:
  // Interpolation codes: 1 linear, 2 cubic, 3 area, 4 Lanczos; anything else
  // nearest neighbour.
  static IplImage* GetResizedImageWithAspectRatio(IplImage* img, int w, int h, int interpolation);
  static IplImage* GetResizedImageWithoutAspectRatio(IplImage* img, int w, int h,
                                                     int interpolation);
  static void ResizeImageWithAspectRatio(IplImage*& img, int w, int h, int interpolation);
  static void ResizeImageWithOutAspectRatio(IplImage*& img, int w, int h, int interpolation);
  // Fits the longer source side to the shorter target side, keeping the
  // aspect ratio. Leaves the outputs untouched when any input is 0 or less.
  static void GetNewSizeUsingAspect(int source_width, int source_height, int target_width,
                                    int target_height, int& new_width, int& new_height);
  // Rotates about the centre into the same frame (corners leaving it are lost).
  static void RotateImage(IplImage* img, double angle, int interpolation);

  // Dense red-first copies (3 or 4 bytes a pixel); nullptr for other channel
  // counts or no data. Release with delete[].
  static unsigned char* GetRGBImageData(IplImage* img);
  static unsigned char* GetRGBImageData(cv::Mat& m);
  static void ConvertBGRdataToRGBdata(char* data, int width, int height, int channels);
  static void ConvertBGRdataToRGBdata(unsigned char* data, int width, int height, int channels);

  // Copies a toolkit image (red first) into dst (blue first), which must have
  // its size and channel count. Defined by the GUI library (it links FLTK);
  // the pixel work is CopyToolkitPixelsToImage below.
  static void CopyFltkImageDataToOpenCV(Fl_Image* src, IplImage* dst);
  static void CopyData(char* src, char* dst, int width, int height, int channels);

  // In place: 1 channel (grey) and 4 channels (alpha dropped) become 8-bit BGR.
  static void ConvertTo3ChannelsBGRImage(IplImage*& img);

  static IplImage* GetIplImage8UFromCvMat(CvMat** m, int channels, float scale);
  static void CopyIplImage2CvMat(IplImage* img, CvMat** m, float scale);
  // A header over img's pixels (no copy; img must outlive it).
  static cv::Mat GetMatFromIplImage(IplImage* img);
  // A new 8-bit image holding a copy of the matrix's pixels (other depths are
  // converted with saturation).
  static IplImage* GetIplImageFromMat(cv::Mat m);

  static void SetBrightnessAndContrast(IplImage* img, int brightness, int contrast);
  static void SetBrightnessAndContrast(cv::Mat& m, int brightness, int contrast);

  // The intensity profile of one row drawn as a new 8-bit BGR plot image, or
  // nullptr for an image without data, of two channels or not of 8 bits.
  // Negative width, height and row mean 300, 200 and the middle row; a row
  // beyond the image is clamped to its last row.
  static IplImage* GetPlottedImageFromInputImage(IplImage* image, bool redOnly, bool greenOnly,
                                                 bool blueOnly, bool allChannels,
                                                 bool invertColors, bool axes, bool labels,
                                                 int red, int green, int blue,
                                                 const std::string& figureName,
                                                 const std::string& curveLabel, int plotWidth,
                                                 int plotHeight, int border, int row);

  // |a - b| per sample; nullptr when either is missing or their forms differ.
  static IplImage* GetDifferenceImage(IplImage* a, IplImage* b);
  static void ThresholdBrightestPixels(IplImage* img, bool red, bool green, bool blue,
                                       int threshold);

  // In place, only for odd n > 2.
  static void GaussianSmoothing(IplImage* img, int n);
  static void MedianSmoothing(IplImage* img, int n);
  static void BlurSmoothing(IplImage* img, int n);
  // In place; a 4-channel image is first made 3-channel, so the handle may change.
  static void BilateralSmoothing(IplImage*& img, int n);

  static IplImage* GetCannyEdgeDetectedImage(IplImage* img, int low, int high, int aperture);
  static IplImage* GetHoughLinesImage(IplImage* img, int threshold, int minimumLength,
                                      int maximumGap, int red, int green, int blue,
                                      int thickness);
  static void DrawHoughLinesOnImage(IplImage* img, int low, int high, int aperture,
                                    int threshold, int minimumLength, int maximumGap, int red,
                                    int green, int blue, int thickness);

  // ceil(log2 N) stripe images of the binary-reflected Gray code, most
  // significant bit first; the caller owns them.
  static std::vector<IplImage*> GenerateGrayCodePatterns(int width, int height, bool vertical,
                                                         bool inverted);
};

// The pixel work of CopyFltkImageDataToOpenCV, free of the toolkit: data and
// count are the toolkit image's data arrays, depth its bytes per pixel and
// line_size its row length in bytes (0: width x depth).
void CopyToolkitPixelsToImage(const char* const* data, int count, int width, int height,
                              int depth, int line_size, IplImage* dst);

// True for a real image record (header size) with pixel data.
bool IsImageWithData(const IplImage* img);

}  // namespace Quorvel
