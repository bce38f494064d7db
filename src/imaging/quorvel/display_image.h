#pragma once
// How the image window turns a caller's image into the image it shows: an
// 8-bit copy, the resize steps (fit to the box, fit to the screen, resize,
// zoom), the filter chain, and last the red-first channel order the toolkit
// draws. Headless, so that the window's refresh thread can run it too.
#include <string>

#include <opencv2/core/core_c.h>

#include "imaging/quorvel/image_filters.h"

namespace Quorvel {

// Space a window's frame and the desktop's panels take from the work area.
constexpr int kWorkAreaMargin = 48;

struct DisplaySizing {
  int work_width = 0;  // work area of the main screen
  int work_height = 0;
  int box_width = 0;  // the window's image box
  int box_height = 0;
  bool fit_to_image_box = false;
  bool fit_to_screen = true;
  bool resize_with_aspect = false;
  bool resize_without_aspect = false;
  bool zoom = false;
  int resize_width = 0;
  int resize_height = 0;
  double zoom_factor = 100.0;  // percent
};

// An 8-bit copy of source in its own channel order: 8-bit images are copied,
// other depths converted by absolute value with saturation. nullptr when the
// window cannot show the record (depth 0, no pixels, not 1 to 4 channels).
IplImage* MakeEightBitCopy(const IplImage* source);

// Exchanges channels 0 and 2 of a 3- or 4-channel 8-bit image in place
// (blue-first to red-first and back).
void SwapRedAndBlue(IplImage* image);

struct DisplayBuildResult {
  bool failed = false;        // an exception stopped the work; what was done stays
  bool library_error = false;  // it was the image library's
  std::string error_text;
};

// The resize steps, the filter chain and the red-first order, on the 8-bit
// blue-first copy. image may become nullptr (resized to nothing). Exceptions
// are caught and reported in the result; image then holds the work done so
// far, in red-first order.
DisplayBuildResult FinishDisplayImage(IplImage*& image, const DisplaySizing& sizing,
                                      const ImageFilterSettings& filters);

// The filter chain on an image already in red-first order (shown as it is):
// the chain sees blue-first channels and the result is red-first again.
DisplayBuildResult FilterRedFirstImage(IplImage*& image, const ImageFilterSettings& filters);

}  // namespace Quorvel
