/*
 * Turns the view's pixels into a screenshot file, the desktop wallpaper, the background texture or
 * recorder frames. GrabViewFrame draws a frame with drawing_for_capture set, so the frame-end
 * recorder step skips it, then has GrabFramebuffer read the back buffer into a cv::Mat.
 * GrabFramebuffer uses PackStoreForRows to match the GL pack settings to the Mat's row layout.
 * Screenshot windows are owned by a static list until the user closes them. Registration hooks the
 * recorder into the end of each frame and the idle loop, and gives it the read-back and the view
 * size.
 */
#include "app/capture/screen_capture.h"

// First: GLEW must come before any other OpenGL header.
#include "app/view/gl_includes.h"

#include <FL/Fl_Gl_Window.H>
#include <FL/glut.H>

#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "app/capture/screenshot_files.h"
#include "app/view/gl_view.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "imaging/ui/quorvel_image_box.h"
#include "imaging/ui/quorvel_screen_recorder.h"
#include "model/command_registry.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/folders.h"
#include "platform/wallpaper.h"

namespace {

// Set while a command draws a frame of its own: that frame is no frame of
// the recording.
bool drawing_for_capture = false;

// Screenshot windows live until the user closes them.
std::vector<std::unique_ptr<Quorvel::ImageBox>>& ScreenshotWindows() {
  // Owns every screenshot window; entries whose window has been hidden are pruned on the next
  // screenshot.
  static std::vector<std::unique_ptr<Quorvel::ImageBox>> windows;
  return windows;
}

void ShowScreenshotWindow(const cv::Mat& image) {
  auto& windows = ScreenshotWindows();
  // erase returns the following element, so the iterator advances only when nothing was erased. A
  // box whose GetWin is null is kept.
  for (auto it = windows.begin(); it != windows.end();)
    it = (*it)->GetWin() && !(*it)->GetWin()->shown() ? windows.erase(it) : it + 1;
  auto box = std::make_unique<Quorvel::ImageBox>(0, 0, image.cols, image.rows, "Captured Screenshot");
  box->SetWinBorderSize(0);
  box->SetImage(image);
  box->Show(true);
  windows.push_back(std::move(box));
}

// Runs at the end of every frame. It skips frames drawn by a command, and does nothing without a
// recorder or while its start button is off. The frame size is taken from the view on each frame,
// so a resized view is followed.
void RecordFrameStep() {
  if (drawing_for_capture || !ScreenRecorder || !ScreenRecorder->StartButtonOn()) return;
  ScreenRecorder->FrameWidth = ViewWidth;
  ScreenRecorder->FrameHeight = ViewHeight;
  RecordScreenFrame();
}

}  // namespace

void GrabFramebuffer(cv::Mat* image, bool flip) {
  // Only non-empty 8-bit images are read. The channel count picks the GL format, and any count
  // other than 1, 3 or 4 leaves the image untouched.
  if (!image || image->empty() || image->depth() != CV_8U) return;
  GLenum format = 0;
  switch (image->channels()) {
    case 1: format = GL_LUMINANCE; break;
    case 3: format = GL_BGR; break;
    case 4: format = GL_BGRA; break;
    default: return;
  }
  const PackStore store = PackStoreForRows(image->step[0], image->cols, image->channels(),
                                           reinterpret_cast<std::uintptr_t>(image->data));
  // A negative row length means a row's byte step is not a whole number of pixels, which
  // GL_PACK_ROW_LENGTH cannot express, so nothing is read.
  if (store.row_length < 0) return;
  // Pushing and popping the pixel-store state keeps these pack settings from reaching any later GL
  // reads.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, store.alignment);
  glPixelStorei(GL_PACK_ROW_LENGTH, store.row_length);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glReadPixels(0, 0, image->cols, image->rows, format, GL_UNSIGNED_BYTE, image->data);
  glPopClientAttrib();
  // Flip code 0 mirrors around the horizontal axis, turning GL's bottom-first rows into top-first
  // rows.
  if (flip) cv::flip(*image, *image, 0);
}

bool GrabViewFrame(cv::Mat& image, bool flip) {
  // A view that is not a GLUT window, cannot be made current, or has no display function gives
  // false with the image untouched.
  auto* glut = dynamic_cast<Fl_Glut_Window*>(ViewWindow);
  if (!glut || !MakeViewCurrent() || !glut->display) return false;
  // The flag is set only around display, so the frame-end recorder step ignores this one frame.
  drawing_for_capture = true;
  glut->display();
  drawing_for_capture = false;
  // cv::Mat::create reallocates only when the size or type differs from what the image already
  // holds.
  image.create(ViewHeight, ViewWidth, CV_8UC3);
  GrabFramebuffer(&image, flip);
  return true;
}

void SaveScreenshotCallback() {
  ResetFileDialog();
  FileDialogRecord.Filter = FileTypeFilter(ScreenshotFileTypes());
  FileDialogRecord.Title = "Save Image File As";
  if (!ShowSaveFileDialog()) return;
  // The extension follows the chosen filter: a filter index of 2 gives ".bmp".
  const std::string path = FileDialogRecord.Path + ScreenshotExtension(FileDialogRecord.FilterIndex);
  cv::Mat image;
  // The image is shown in a window and success reported only when both the grab and the write
  // succeed.
  if (GrabViewFrame(image, true) && WriteScreenshotFile(path, image)) {
    ShowScreenshotWindow(image);
    platform::ShowInformation("Done", "Image has been saved at " + path);
  } else {
    platform::ShowError("Error", "Image is not saved.");
  }
}

void SetScreenAsWallpaperCallback() {
  cv::Mat image;
  const std::string path = platform::UserDataFolder() + "CapturedImages/desktopimage.bmp";
  if (!GrabViewFrame(image, true)) return;
  // The folder is the user's to make (the start command lays it out): a
  // missing or unwritable one is said, not passed over.
  if (!WriteScreenshotFile(path, image)) {
    platform::ShowError("Error", platform::WriteFailureText(path));
    return;
  }
  // Yes gives style 0 with no tiling, No gives style 2 with no tiling, and Cancel gives style 2
  // with tiling.
  switch (platform::AskYesNoCancel("Wallpaper Style ?",
                                   "Center = Yes   -   Stretch = No   -   Tile = Cancel")) {
    case platform::Answer::Yes:
      platform::SetDesktopRegistryValue("0", "WallpaperStyle");
      platform::SetDesktopRegistryValue("0", "TileWallpaper");
      break;
    case platform::Answer::No:
      platform::SetDesktopRegistryValue("2", "WallpaperStyle");
      platform::SetDesktopRegistryValue("0", "TileWallpaper");
      break;
    case platform::Answer::Cancel:
      platform::SetDesktopRegistryValue("2", "WallpaperStyle");
      platform::SetDesktopRegistryValue("1", "TileWallpaper");
      break;
  }
  platform::WallpaperPixels pixels;
  pixels.width = image.cols;
  pixels.height = image.rows;
  pixels.stride = image.step[0];
  // Points into the image's own pixels, which stay alive until this function returns.
  pixels.bgr = image.data;
  platform::SetDesktopWallpaper(path, pixels);
}

void SetScreenAsBackgroundCallback() {
  cv::Mat image;
  // Texture rows, like the frame buffer's, run bottom first: no flip.
  if (!GrabViewFrame(image, false)) return;
  // Zero means no background texture; an existing one is deleted before it is replaced.
  if (BackgroundTexture != 0) DeleteTexture(BackgroundTexture);
  BackgroundTexture = CreateTextureFromImage({image.channels(), image.cols, image.rows,
                                              image.step[0], image.data});
  // The grabbed image is 3-channel, so the background has no alpha.
  BackgroundHasAlpha = 0;
  RequestViewRedraw();
}

void ShowScreenRecorder() {
  // The recorder opens 10 pixels right of and 60 below the main window's corner, or near the
  // screen origin when there is no view.
  const Fl_Window* main_window = ViewWindow ? ViewWindow->top_window() : nullptr;
  const int x = main_window ? main_window->x() : 0;
  const int y = main_window ? main_window->y() : 0;
  ReplaceScreenRecorder(x + 10, y + 60);
}

void RegisterScreenCaptureCommands() {
  RegisterCommand("SaveScreenshotCallback", SaveScreenshotCallback);
  RegisterCommand("SetScreenAsWallpaperCallback", SetScreenAsWallpaperCallback);
  RegisterCommand("SetScreenAsBackgroundCallback", SetScreenAsBackgroundCallback);
  RegisterCommand("ShowScreenRecorder", ShowScreenRecorder);
  RegisterDisplayStep(DisplaySlot::FrameEnd, "screen recorder", RecordFrameStep);
  // While it records, the recorder takes frames at the view's pace.
  RegisterIdleStep(IdleSlot::Recorder, "screen recorder",
                   [](float) { return ScreenRecorder && ScreenRecorder->StartButtonOn(); });
  // Inside the frame the recorder reads the back buffer as drawn.
  Quorvel::SetRecorderViewHooks({[](cv::Mat& frame) { GrabFramebuffer(&frame, true); },
                                 [](int& w, int& h) {
                                   w = ViewWidth;
                                   h = ViewHeight;
                                 }});
}
