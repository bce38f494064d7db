#pragma once
// Process-wide state of the 2D image module: the current 2D image, and what
// the module asks of the 3D view (textures, the largest texture, the
// texturing state and the lights). Only the GUI thread changes it.
#include <functional>

#include <opencv2/core/mat.hpp>

// The picture that is open as a textured grid, in the file's orientation
// (row 0 is the top) and at the file's depth; empty when there is none. The
// image-as-grid loader, the 2D filters and "Revert to Original Image" replace
// it; the global reset releases it.
extern cv::Mat CurrentImage;

// What the 2D image module needs of the view; the GL view installs these
// (headless they are absent: no size limit, no texture).
struct ImagingViewHookSet {
  // GL_MAX_TEXTURE_SIZE.
  std::function<int()> max_texture_size;
  // Replaces the model texture by one made from the image, which comes
  // bottom row first at any depth; false when no texture could be made.
  std::function<bool(const cv::Mat& bottom_row_first)> set_model_texture;
  // The live camera's frame (BGR or grey, bottom row first) as the model
  // texture, clamped and mip-mapped; the old texture is deleted first, so the
  // model has none (0) when no texture could be made.
  std::function<bool(const cv::Mat& bottom_row_first)> set_live_texture;
  // The same for the picture behind the scene; `alpha`: drawn with its alpha.
  std::function<void(const cv::Mat& bottom_row_first, bool alpha)> set_background_texture;
  // The texturing state of a picture on a flat grid (the normal view,
  // coordinates from the bounding box per flat face, no file UVs), and
  // blending for a picture with alpha.
  std::function<void(bool blend)> show_flat_texture;
  // All five lights on, each with a white diffuse colour.
  std::function<void()> light_image;
};
extern ImagingViewHookSet ImagingViewHooks;

// The largest texture side the view accepts (a very large number headless).
int MaxTextureSize();

// The module's part of the global reset: CurrentImage released. Called once
// at start-up.
void RegisterImagingResetSteps();
