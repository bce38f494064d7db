/*
 * Turns the maps of the shared PhaseMapSet into viewable float images, shows them through a window
 * hook the GUI installs, and writes them all to image files. kRows ties each PhaseImage value to
 * its window title and file-name suffix. Viewing builds an image at scale 1 and hands it to the
 * hook. Saving builds each image at scale 255, converts it to 8 bits, and lets WritePhaseImageFile
 * adapt the channel layout to the chosen format. Every path here only reads the maps: each image
 * is a fresh copy.
 */
#include "scanning/phase_images.h"

#include <cstdio>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "model/command_registry.h"
#include "model/out_of_memory.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"
#include "platform/paths.h"
#include "scanning/offline_processing.h"
#include "scanning/phase_maps.h"
#include "scanning/state.h"

namespace {

// A function-local static, so the hook is built on first use. It stays empty until
// SetShowImageWindowHook installs one.
std::function<void(const std::string&, const cv::Mat&)>& WindowHook() {
  static std::function<void(const std::string&, const cv::Mat&)> hook;
  return hook;
}

struct PhaseImageRow {
  PhaseImage which;
  const char* window;
  const char* suffix;
};
// The rows must stay in the enum's order, because View indexes this array by the PhaseImage
// integer value. SavePhaseImages also writes the files in this order.
const PhaseImageRow kRows[] = {
    {PhaseImage::ColorMap, "Object Color Map", "_Color_Map"},
    {PhaseImage::WrappedObject, "Object Wrapped Phase", "_Wrapped_Object"},
    {PhaseImage::WrappedReference, "Reference Wrapped Phase", "_Wrapped_Reference"},
    {PhaseImage::UnwrappedObject, "Object Unwrapped Phase", "_Unwrapped_Object"},
    {PhaseImage::UnwrappedReference, "Reference Unwrapped Phase", "_Unwrapped_Reference"},
    {PhaseImage::PhaseDepth, "Object Depth Map", "_Phase_Depth"},
};

// At scale 1 the image spans 0..1. When the map does not exist the image is empty and no window is
// shown.
void View(PhaseImage which) {
  const cv::Mat image = MakePhaseImage(which, 1.0);
  if (!image.empty()) ShowImageWindow(kRows[static_cast<int>(which)].window, image);
}

}  // namespace

cv::Mat MakePhaseImage(PhaseImage which, double scale) {
  const PhaseMapSetState& m = PhaseMapSet;
  cv::Mat image;
  switch (which) {
    case PhaseImage::ColorMap:
      if (m.TextureMap.empty()) return {};
      // cvtColor writes into the local image and leaves TextureMap untouched. The other cases
      // clone for the same reason, since the stretching and flipping below work in place on image.
      cv::cvtColor(m.TextureMap, image, cv::COLOR_RGB2BGR);
      break;
    case PhaseImage::WrappedObject: image = m.WrappedObjectPhase.clone(); break;
    case PhaseImage::WrappedReference: image = m.WrappedReferencePhase.clone(); break;
    case PhaseImage::UnwrappedObject: image = m.ObjectPhase.clone(); break;
    case PhaseImage::UnwrappedReference: image = m.ReferencePhase.clone(); break;
    case PhaseImage::PhaseDepth:
      // Reference maps left from a set of another size are not read with
      // the object maps.
      if (m.ObjectPhase.empty() || m.ReferencePhase.empty() ||
          m.ReferencePhase.size() != m.ObjectPhase.size())
        return {};
      ComputePhaseDepth(image);
      break;
  }
  if (image.empty()) return {};
  // Min-max over all channels together; a constant map becomes all 0.
  double low = 0, high = 0;
  // reshape(1) views all channels as one, so minMaxLoc, which accepts single-channel input, also
  // works on the three-channel colour map. Example: values from -3 to 5 at scale 255 give alpha
  // 31.875 and beta 95.625, so -3 maps to 0 and 5 maps to 255.
  cv::minMaxLoc(image.reshape(1), &low, &high);
  if (high > low)
    image.convertTo(image, CV_32F, scale / (high - low), -low * scale / (high - low));
  else
    image.setTo(cv::Scalar::all(0));
  // Flip code 0 mirrors the rows top to bottom.
  cv::flip(image, image, 0);
  return image;
}

void SetShowImageWindowHook(std::function<void(const std::string&, const cv::Mat&)> hook) {
  WindowHook() = std::move(hook);
}

// Without an installed hook the call does nothing.
void ShowImageWindow(const std::string& name, const cv::Mat& matrix) {
  if (WindowHook()) WindowHook()(name, matrix);
}

// Only the colour viewer catches exceptions. A non-empty message goes to standard error, then
// ReportProcessingFailure(0) is called.
void ShowColorMapCallback() {
  try {
    View(PhaseImage::ColorMap);
  } catch (const std::exception& e) {
    if (e.what() && *e.what()) std::fprintf(stderr, "%s\n", e.what());
    ReportProcessingFailure(0);
  }
}
void ShowWrappedObjectPhaseCallback() { View(PhaseImage::WrappedObject); }
void ShowWrappedReferencePhaseCallback() { View(PhaseImage::WrappedReference); }
void ShowUnwrappedObjectPhaseCallback() { View(PhaseImage::UnwrappedObject); }
void ShowUnwrappedReferencePhaseCallback() { View(PhaseImage::UnwrappedReference); }
void ShowPhaseDepthCallback() { View(PhaseImage::PhaseDepth); }

bool WritePhaseImageFile(const std::string& path, const cv::Mat& image8) {
  if (image8.empty()) return false;
  try {
    cv::Mat out = image8;
    // pgm and pbm hold one channel, so a three-channel image is made grey first.
    if (HasExtension(path, "pgm") || HasExtension(path, "pbm")) {
      if (out.channels() == 3) cv::cvtColor(out, out, cv::COLOR_BGR2GRAY);
      // One bit a pixel: the upper half of the grey range is white.
      if (HasExtension(path, "pbm")) cv::threshold(out, out, 127, 255, cv::THRESH_BINARY);
    } else if (HasExtension(path, "ppm") && out.channels() == 1) {
      cv::cvtColor(out, out, cv::COLOR_GRAY2BGR);
    }
    // imwrite picks the encoder from the path's extension. Its false result, or an OpenCV
    // exception, both become false here.
    return cv::imwrite(path, out);
  } catch (const cv::Exception&) {
    return false;
  }
}

// A missing map is skipped rather than counted as a failure. All failed names are gathered into
// one error box. The closing message depends only on WrappedObjectPhase: without it the user is
// told that wrapping is needed, even if other maps were written.
void SavePhaseImages() {
  std::string path, extension;
  if (!ChooseImageSavePath(path, extension)) return;
  std::string failed;
  for (const PhaseImageRow& row : kRows) {
    const cv::Mat image = MakePhaseImage(row.which, 255.0);
    if (image.empty()) continue;
    cv::Mat image8;
    image.convertTo(image8, CV_8U);  // rounds to the nearest level
    // The extension includes its dot, so "scan" with the colour map row gives
    // "scan_Color_Map.png".
    const std::string name = path + row.suffix + extension;
    if (!WritePhaseImageFile(name, image8)) failed += "\n" + name;
  }
  if (!failed.empty()) {
    platform::ShowError("Error", "Ops! these images could not be written:" + failed);
    return;
  }
  if (!PhaseMapSet.WrappedObjectPhase.empty())
    platform::ShowMessage(platform::BoxIcon::Information, "Done",
                          "All Images have been saved at " + path);
  else
    platform::ShowMessage(platform::BoxIcon::Information, "Error",
                          "Ops! Wrapping or Unwrapping is required in order to save images!");
}

void RegisterPhaseImageCommands() {
  RegisterCommand("ShowColorMapCallback", ShowColorMapCallback);
  RegisterCommand("ShowWrappedObjectPhaseCallback", ShowWrappedObjectPhaseCallback);
  RegisterCommand("ShowWrappedReferencePhaseCallback", ShowWrappedReferencePhaseCallback);
  RegisterCommand("ShowUnwrappedObjectPhaseCallback", ShowUnwrappedObjectPhaseCallback);
  RegisterCommand("ShowUnwrappedReferencePhaseCallback", ShowUnwrappedReferencePhaseCallback);
  RegisterCommand("ShowPhaseDepthCallback", ShowPhaseDepthCallback);
  RegisterCommand("SavePhaseImages", SavePhaseImages);
}
