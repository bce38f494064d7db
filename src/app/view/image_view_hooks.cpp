/*
 * Fills the imaging module's hook table with the 3D view's implementations: texture creation and
 * replacement, the maximum texture size, the flat-texture state and the lights. It also registers
 * the live camera as a frame source. Each hook that touches GL first makes the view's context
 * current and gives up, or skips its GL part, when there is no shown view.
 */
#include "app/view/image_view_hooks.h"

#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/texture_image.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "imaging/camera_capture.h"
#include "imaging/state.h"

namespace {

// A new texture in place of `name` (0 when none could be made).
bool ReplaceTexture(unsigned& name, const cv::Mat& bottom_row_first) {
  // The old texture can only be deleted with its context current, so without a view nothing
  // changes.
  if (!MakeViewCurrent()) return false;
  if (name != 0) DeleteTexture(name);
  // Every upload is converted to 8 bits first.
  const cv::Mat image = ToEightBits(bottom_row_first);
  name = CreateTextureFromImage(
      {image.channels(), image.cols, image.rows, size_t(image.step), image.data});
  RequestViewRedraw();
  // The name is 0 when creation fails, which also makes the result false.
  return name != 0;
}

}  // namespace

void InstallImagingViewHooks() {
  ImagingViewHooks.max_texture_size = [] {
    GLint size = 0;
    if (MakeViewCurrent()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    // 0 when there is no shown view to query.
    return int(size);
  };
  ImagingViewHooks.set_model_texture = [](const cv::Mat& image) {
    return ReplaceTexture(ModelTexture, image);
  };
  // The live camera on the grid asks for one frame of the view per camera
  // frame (set_live_texture): the view draws at the camera's pace.
  RegisterFrameSource("camera: live texture",
                      [] { return CameraState.Running && CameraState.Display3D; });
  ImagingViewHooks.set_live_texture = [](const cv::Mat& frame) {
    if (!MakeViewCurrent()) return false;
    // Each live frame deletes the previous texture and creates a new one, choosing the grey path
    // for single-channel frames.
    if (ModelTexture != 0) DeleteTexture(ModelTexture);
    ModelTexture = 0;
    const ImageView8 view{frame.channels(), frame.cols, frame.rows, size_t(frame.step), frame.data};
    ModelTexture = frame.channels() == 1 ? CreateLiveGrayTexture(view) : CreateLiveColorTexture(view);
    // Unbinding leaves the new texture for the next frame's bind.
    glBindTexture(GL_TEXTURE_2D, 0);
    RequestViewRedraw();
    return ModelTexture != 0;
  };
  ImagingViewHooks.set_background_texture = [](const cv::Mat& image, bool alpha) {
    ReplaceTexture(BackgroundTexture, image);
    BackgroundHasAlpha = alpha ? 1 : 0;
  };
  ImagingViewHooks.show_flat_texture = [](bool blend) {
    ViewState.PlainProjection = 1;
    TexCoordAxisSwap = 1;
    UvTextureActive = 0;
    // Blending only switches transparency on; a false value leaves it as it was.
    if (blend) Transparency = 1;
  };
  ImagingViewHooks.light_image = [] {
    static const GLfloat white[4] = {1, 1, 1, 1};
    const bool current = MakeViewCurrent();
    // The flags are set even without a context; the white diffuse colour is applied only when the
    // view is current.
    for (int i = 0; i < 5; ++i) {
      LightEnabled[i] = 1;
      if (current) glLightfv(GLenum(GL_LIGHT0 + i), GL_DIFFUSE, white);
    }
  };
}
