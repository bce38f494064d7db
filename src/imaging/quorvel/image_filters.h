#pragma once
// The filter chain of the image window: 33 steps that run in a fixed order,
// each while its switch is on, with the strengths the window holds. The chain
// works on 8-bit images of 1 to 4 channels in the library's blue-first order;
// the window turns the result red-first only after the chain has run.
#include <string>

#include <opencv2/core/core_c.h>

namespace Quorvel {

struct PlotSettings {
  bool plot = false;
  bool invert = false;
  bool red = false;
  bool green = false;
  bool blue = false;
  bool rgb = false;
  bool axis = true;
  bool labels = true;
  int width = -1;  // -1: the profile's default size
  int height = -1;
  int border = 30;
  int row = -1;  // -1: the middle row
  int curve_red = 150;
  int curve_green = 150;
  int curve_blue = 150;
  std::string name = "RGB";
  std::string label = "Non";
};

struct ImageFilterSettings {
  bool gaussian = false, median = false, blur = false, bilateral = false;
  int gaussian_strength = 7, median_strength = 7, blur_strength = 7, bilateral_strength = 7;
  bool boundary = false;
  int boundary_strength = 3;
  bool adaptive_threshold = false;
  int adaptive_threshold_strength = 7;
  bool gradient = false, black_hat = false, top_hat = false, erode = false, dilate = false,
       open = false, close = false;
  int gradient_strength = 7, black_hat_strength = 7, top_hat_strength = 7, erode_strength = 7,
      dilate_strength = 7, open_strength = 7, close_strength = 7;
  bool dot_patterns = false;
  int dot_pattern_size = 7;
  bool sobel = false, laplacian = false, canny = false;
  int sobel_aperture = 7, laplacian_aperture = 7, canny_aperture = 7;
  bool contrast = false;
  double contrast_strength = 30.0;  // percent
  bool brightness = false;
  double brightness_strength = 50.0;  // grey levels
  bool flip_horizontal = false, flip_vertical = false, rotation = false;
  double rotation_angle = 0.0;  // degrees, counter-clockwise on screen
  bool equalize = false, negative = false, light_sharpness = false, high_sharpness = false,
       light_emboss = false, high_emboss = false, rgb_to_gray = false, red_split = false,
       green_split = false, blue_split = false, alpha_split = false;
  PlotSettings plot;
};

// The values the window's strength setters accept; others keep the old value.
inline bool IsAcceptedSmoothingStrength(int s) { return s > 2 && s % 2 == 1; }
inline bool IsAcceptedBoundaryStrength(int s) { return s > 1; }
inline bool IsAcceptedMorphologyStrength(int s) { return s > 4; }
inline bool IsAcceptedDotPatternSize(int s) { return s > 5; }
inline bool IsAcceptedApertureSize(int s) { return s > 0 && s % 2 == 1; }

// Runs the enabled steps over image. A step that yields another channel count
// or size replaces the image (the old one is released). Library exceptions
// pass to the caller; the steps before them have already changed the image.
void ApplyImageFilters(IplImage*& image, const ImageFilterSettings& settings);

}  // namespace Quorvel
