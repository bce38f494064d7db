/*
 * Defines the 2D module's current image and view hooks, and registers the image's release with the
 * global reset.
 */
#include "imaging/state.h"

#include <climits>

#include "model/model_lifecycle.h"

cv::Mat CurrentImage;
ImagingViewHookSet ImagingViewHooks;

int MaxTextureSize() {
  // With no hook installed, no limit applies.
  return ImagingViewHooks.max_texture_size ? ImagingViewHooks.max_texture_size() : INT_MAX;
}

void RegisterImagingResetSteps() {
  RegisterResetStep(ResetSlot::Images, "imaging current image", [](bool) { CurrentImage.release(); });
}
