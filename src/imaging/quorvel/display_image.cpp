/*
 * Turns the window's 8-bit blue-first copy into what it draws: the resize steps in a fixed order,
 * then the filter chain, then red-first channel order. The image is an owned IplImage pointer
 * passed by reference, because each step may release it and put a new image, or nullptr, in its
 * place. Guarded turns any exception into a DisplayBuildResult. The channel swaps run outside it,
 * so the order is right even after a failure.
 */
#include "imaging/quorvel/display_image.h"

#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgproc/imgproc_c.h>

#include "imaging/quorvel/vxe_img_utilities.h"

namespace Quorvel {

namespace {

// Replaces image by next (which may be nullptr) and releases the old one.
void Replace(IplImage*& image, IplImage* next) {
  if (image) cvReleaseImage(&image);
  image = next;
}

void ResizeSteps(IplImage*& image, const DisplaySizing& s) {
  constexpr int kLinear = 1;
  // Each step tests image first, so a step that leaves nullptr skips all the later ones.
  if (image && s.fit_to_image_box)
    Replace(image, VxeImgUtilities::GetResizedImageWithAspectRatio(image, s.box_width,
                                                                   s.box_height, kLinear));
  // Only images larger than the work area shrink. With a 1920x1080 work area the limit is
  // 1920x1032, so a 1000x1100 image is fitted into it and a 1000x900 one stays as it is.
  if (image && s.fit_to_screen &&
      (image->width > s.work_width || image->height > s.work_height - kWorkAreaMargin))
    Replace(image, VxeImgUtilities::GetResizedImageWithAspectRatio(
                       image, s.work_width, s.work_height - kWorkAreaMargin, kLinear));
  if (image && s.resize_with_aspect)
    Replace(image, VxeImgUtilities::GetResizedImageWithAspectRatio(image, s.resize_width,
                                                                   s.resize_height, kLinear));
  if (image && s.resize_without_aspect)
    Replace(image, VxeImgUtilities::GetResizedImageWithoutAspectRatio(image, s.resize_width,
                                                                      s.resize_height, kLinear));
  if (image && s.zoom) {
    // The factor is a percent: a 640x480 image at 150 asks for 960x720.
    const double w = image->width * s.zoom_factor / 100.0;
    const double h = image->height * s.zoom_factor / 100.0;
    // A factor that gives no whole pixel (or no number) leaves nothing to show.
    const int zw = (w >= 1 && w < 1e6) ? static_cast<int>(w) : 0;
    const int zh = (h >= 1 && h < 1e6) ? static_cast<int>(h) : 0;
    // The asked size already has the image's proportions; fitting it again
    // through the aspect rule would shrink non-square images twice over.
    Replace(image, VxeImgUtilities::GetResizedImageWithoutAspectRatio(image, zw, zh, kLinear));
  }
}

template <class Work>
DisplayBuildResult Guarded(IplImage*& image, Work work) {
  DisplayBuildResult result;
  try {
    work();
  } catch (const cv::Exception& e) {
    result.failed = true;
    result.library_error = true;
    result.error_text = e.what();
  } catch (const std::exception& e) {
    result.failed = true;
    result.error_text = e.what();
  } catch (...) {
    result.failed = true;
  }
  return result;
}

}  // namespace

IplImage* MakeEightBitCopy(const IplImage* source) {
  if (!IsImageWithData(source) || source->depth == 0) return nullptr;
  if (source->nChannels < 1 || source->nChannels > 4) return nullptr;
  if (source->depth == IPL_DEPTH_8U) return cvCloneImage(source);
  IplImage* out = cvCreateImage(cvGetSize(source), IPL_DEPTH_8U, source->nChannels);
  try {
    cvConvertScaleAbs(source, out, 1, 0);
  } catch (...) {
    cvReleaseImage(&out);
    throw;
  }
  return out;
}

void SwapRedAndBlue(IplImage* image) {
  if (!IsImageWithData(image) || image->depth != IPL_DEPTH_8U) return;
  const int ch = image->nChannels;
  if (ch != 3 && ch != 4) return;
  for (int y = 0; y < image->height; ++y) {
    // Rows advance by widthStep because IplImage rows may be padded; a fourth channel is left
    // alone.
    unsigned char* p = reinterpret_cast<unsigned char*>(image->imageData) +
                       static_cast<size_t>(y) * image->widthStep;
    for (int x = 0; x < image->width; ++x, p += ch) std::swap(p[0], p[2]);
  }
}

DisplayBuildResult FinishDisplayImage(IplImage*& image, const DisplaySizing& sizing,
                                      const ImageFilterSettings& filters) {
  DisplayBuildResult result = Guarded(image, [&] {
    ResizeSteps(image, sizing);
    if (image) ApplyImageFilters(image, filters);
  });
  // This runs outside the guard, so it happens whether or not the work threw.
  SwapRedAndBlue(image);
  return result;
}

DisplayBuildResult FilterRedFirstImage(IplImage*& image, const ImageFilterSettings& filters) {
  // The chain expects blue-first channels, so the order is turned before it and turned back after,
  // also when it throws.
  SwapRedAndBlue(image);
  DisplayBuildResult result = Guarded(image, [&] { ApplyImageFilters(image, filters); });
  SwapRedAndBlue(image);
  return result;
}

}  // namespace Quorvel
