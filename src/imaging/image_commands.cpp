/*
 * Connects the 2D menu's commands to the filter code and to the shared CurrentImage. Each filter
 * command reads the current file again, asks for and checks its parameter, flips the picture so
 * that row 0 is the bottom row, and runs the filter. It then sends the bottom-first result to the
 * model texture and keeps a top-first copy in CurrentImage. The save, revert and background
 * commands work from CurrentImage or from the file, and the image reader and writer are hooked
 * into import and export.
 */
#include "imaging/image_commands.h"

#include <cstdio>
#include <exception>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "imaging/filters_2d.h"
#include "imaging/image_grid.h"
#include "imaging/state.h"
#include "meshio/export_dispatch.h"
#include "meshio/import_dispatch.h"
#include "meshio/state.h"
#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_hooks.h"
#include "platform/dialogs.h"

namespace {

// Does nothing when no texture setter is installed.
void ShowModelTexture(const cv::Mat& bottom_row_first) {
  if (ImagingViewHooks.set_model_texture) ImagingViewHooks.set_model_texture(bottom_row_first);
}

// Flushed before the modal box so the exception text is already on the console.
void ReportFilterFailure(const std::exception& e) {
  std::printf("%s\n", e.what());
  std::fflush(stdout);
  platform::ShowMessage(platform::BoxIcon::Information, "Warning", kFilterFailedText);
}

struct NamedFilter {
  const char* command;
  int id;
};

// One command name per filter id, 41 rows, each registered below with a closure for its id.
const NamedFilter kFilterCommands[] = {
    {"GaussianFilterCallback", kFilterGaussian},
    {"MedianFilterCallback", kFilterMedian},
    {"BlurFilterCallback", kFilterBlur},
    {"GradientFilterCallback", kFilterGradient},
    {"BlackHatFilterCallback", kFilterBlackHat},
    {"TopHatFilterCallback", kFilterTopHat},
    {"ErodeFilterCallback", kFilterErode},
    {"DilateFilterCallback", kFilterDilate},
    {"BasicErodeFilterCallback", kFilterBasicErode},
    {"BasicDilateFilterCallback", kFilterBasicDilate},
    {"OpenFilterCallback", kFilterOpen},
    {"CloseFilterCallback", kFilterClose},
    {"NegativeImageFilterCallback", kFilterNegative},
    {"DotPatternsFilterCallback", kFilterDotPatterns},
    {"BoundaryExtractionFilterCallback", kFilterBoundaryExtraction},
    {"SobelEdgeFilterCallback", kFilterSobel},
    {"LaplacianEdgeFilterCallback", kFilterLaplacian},
    {"CannyEdgeFilterCallback", kFilterCanny},
    {"AdaptiveThresholdFilterCallback", kFilterAdaptiveThreshold},
    {"BorderFilterCallback", kFilterBorder},
    {"ExtractContoursFilterCallback", kFilterExtractContours},
    {"BilateralFilterCallback", kFilterBilateral},
    {"ContrastFilterCallback", kFilterContrast},
    {"BrightnessFilterCallback", kFilterBrightness},
    {"RgbToGrayFilterCallback", kFilterRgbToGray},
    {"EqualizeRgbFilterCallback", kFilterEqualizeRgb},
    {"EqualizeGrayFilterCallback", kFilterEqualizeGray},
    {"FlipHorizontalFilterCallback", kFilterFlipHorizontal},
    {"FlipVerticalFilterCallback", kFilterFlipVertical},
    {"LightSharpnessFilterCallback", kFilterLightSharpness},
    {"ResizeImageFilterCallback", kFilterResize},
    {"SplitRedFilterCallback", kFilterSplitRed},
    {"SplitGreenFilterCallback", kFilterSplitGreen},
    {"SplitBlueFilterCallback", kFilterSplitBlue},
    {"LightEmbossFilterCallback", kFilterLightEmboss},
    {"HardEmbossFilterCallback", kFilterHardEmboss},
    {"HardSharpnessFilterCallback", kFilterHardSharpness},
    {"GrayEmbossFilterCallback", kFilterGrayEmboss},
    {"AutoContrastFilterCallback", kFilterAutoContrast},
    {"RotateImageFilterCallback", kFilterRotate},
    {"PlotRgbFilterCallback", kFilterPlotRgb},
};

}  // namespace

void ApplyImageFilter(int id) {
  if (!IsImageFile()) return;
  // The file is read again for every filter, so filters do not stack on an unsaved result;
  // CurrentImage holds only the latest output.
  const cv::Mat image = ReadImageFile(MeshRecord.CurrentPath);
  // Two-channel images are refused silently, as are images larger than the texture limit.
  if (image.empty() || image.channels() == 2) return;
  const int largest = MaxTextureSize();
  if (image.cols > largest || image.rows > largest) return;

  ImageFilterParameter parameter;
  if (const ImageFilterPrompt* prompt = FilterPrompt(id)) {
    const auto typed = platform::PromptText("", prompt->text, prompt->default_text);
    // A cancelled prompt or a refused answer ends the command with nothing changed.
    if (!typed || !ParseFilterParameter(id, *typed, image.rows, parameter)) return;
  }
  // Refused before the grid is rebuilt for a picture no texture can hold.
  if (id == kFilterResize && (parameter.width > largest || parameter.height > largest)) {
    platform::ShowMessage(platform::BoxIcon::Information, "Warning", kImageResolutionText);
    return;
  }

  cv::Mat result;
  try {
    cv::Mat working;
    cv::flip(image, working, 0);
    result = RunImageFilter(id, working, parameter);
  } catch (const std::exception& e) {
    ReportFilterFailure(e);
    return;
  }
  // Only Resize changes the grid, and only after its filter has succeeded.
  if (id == kFilterResize) RebuildImageGrid(result.size());
  ShowModelTexture(result);
  // CurrentImage is kept in file order, top row first, which is the order Save writes.
  cv::flip(result, CurrentImage, 0);
  HookRedraw();
}

void SaveImageWithFilterCallback() {
  if (!IsImageFile() || CurrentImage.empty()) return;
  bool written = false;
  try {
    written = cv::imwrite(MeshRecord.CurrentPath, CurrentImage);
  } catch (const std::exception& e) {
    std::printf("%s\n", e.what());
    std::fflush(stdout);
  }
  // A save shows nothing; a filter result that did not reach its file would
  // be lost at the next filter, so that is said.
  if (!written) platform::ShowError("Error", platform::WriteFailureText(MeshRecord.CurrentPath));
}

void RevertToOriginalImageCallback() {
  if (!IsImageFile()) return;
  cv::Mat image = ReadImageFile(MeshRecord.CurrentPath);
  if (image.empty()) return;
  cv::Mat flipped;
  cv::flip(image, flipped, 0);
  // CurrentImage takes the file's pixels as they were read, and the texture gets the flipped copy.
  CurrentImage = std::move(image);
  ShowModelTexture(flipped);
  HookRedraw();
}

void SetImageAsBackgroundCallback() {
  if (!IsImageFile() || CurrentImage.empty()) return;
  cv::Mat flipped;
  cv::flip(CurrentImage, flipped, 0);
  if (ImagingViewHooks.set_background_texture)
    ImagingViewHooks.set_background_texture(flipped, CurrentImage.channels() == 4);
  HookRedraw();
}

// Returns -1 when there is no image, 1 when it was written and 0 when the writer refuses.
int SaveImage(const std::string& path) {
  if (CurrentImage.empty()) return -1;
  return cv::imwrite(path, CurrentImage) ? 1 : 0;
}

void RegisterImagingCommands() {
  for (const NamedFilter& f : kFilterCommands) {
    const int id = f.id;
    // id is captured by value, so each closure keeps its own filter.
    RegisterCommand(f.command, [id] { ApplyImageFilter(id); });
  }
  RegisterCommand("SaveImageWithFilterCallback", SaveImageWithFilterCallback);
  RegisterCommand("RevertToOriginalImageCallback", RevertToOriginalImageCallback);
  RegisterCommand("SetImageAsBackgroundCallback", SetImageAsBackgroundCallback);
  SetImportReader(kReaderImageAsGrid, LoadImageAsGrid);
  SetExportWriter(kImageSaveWriter, SaveImage);
}
