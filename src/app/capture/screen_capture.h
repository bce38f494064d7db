#pragma once
// Everything that turns the 3D view's pixels into something else: a
// screenshot file, the desktop wallpaper, the view's background picture and
// the frames of the screen recorder. Every read-back takes the back buffer of
// a frame before it is swapped (front-buffer reads are empty under a virtual
// X server): the recorder inside the frame, the commands after drawing a
// frame of their own.
#include <opencv2/core/mat.hpp>

// Reads the frame in the GL read buffer of the current context, the back
// buffer, into the image (1: luminance, 3: blue-green-red, 4: with alpha; its
// size is the rectangle read from the bottom left); flip turns the GL rows
// (bottom first) into image rows (top first). Nothing for a null image.
void GrabFramebuffer(cv::Mat* image, bool flip);
// Draws a fresh frame of the view and reads it into the image, which is
// made 3-channel at the view's size. False when the view is not shown.
bool GrabViewFrame(cv::Mat& image, bool flip);

// Menu and key commands.
void SaveScreenshotCallback();
void SetScreenAsWallpaperCallback();
void SetScreenAsBackgroundCallback();
void ShowScreenRecorder();

// Registers the commands above, the recorder's step at the end of every
// frame, its idle step (frames keep coming while it records) and the
// recorder's read-back.
void RegisterScreenCaptureCommands();
