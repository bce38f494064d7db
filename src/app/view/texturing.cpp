/*
 * Implements the Texturing menu commands. ModelTextureImage runs the checks that every
 * model-texture command shares and returns the 8-bit flipped image, or an empty one. Texture from
 * file UVs clears the generated coordinates, while the three other mappings allocate and generate
 * linear coordinates. All four then set PlainProjection, TexCoordAxisSwap and UvTextureActive.
 * ReplaceTexture swaps the name held in ModelTexture or BackgroundTexture, deleting the old
 * texture first. RegisterTexturingCommands binds each command to its menu name.
 */
#include "app/view/texturing.h"

#include <opencv2/core/mat.hpp>

#include <string>

#include "model/command_registry.h"
#include "model/mesh_record.h"
#include "model/model_alloc.h"
#include "model/model_lifecycle.h"
#include "model/out_of_memory.h"
#include "model/vertex_attributes.h"
#include "app/view/gl_includes.h"
#include "app/view/gl_view.h"
#include "app/view/mesh_buffers.h"
#include "app/view/texture_image.h"
#include "app/view/texture_projection_window.h"
#include "app/view/textures.h"
#include "app/view/view_hooks.h"
#include "app/view/view_state.h"
#include "platform/dialogs.h"
#include "platform/file_choosers.h"

namespace {

// The open-image dialog; false when it was cancelled. (A cancelled dialog
// has no error code to print, unlike the Windows dialog's failures.)
bool ChooseTextureImage(std::string& path) {
  // The shared dialog record starts afresh before Title and Filter are set.
  ResetFileDialog();
  FileDialogRecord.Title = "Open texture image file";
  FileDialogRecord.Filter = TextureImageFilter();
  if (!ShowOpenFileDialog()) return false;
  path = FileDialogRecord.Path;
  return true;
}

// Needs a current context. Should the query leave 0, FitsTextureSize rejects every image.
int MaxTextureSize() {
  GLint size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  return size;
}

// The view borrows the Mat's pixels and step, so the Mat must outlive the upload.
unsigned TextureFrom(const cv::Mat& image) {
  return CreateTextureFromImage(
      {image.channels(), image.cols, image.rows, size_t(image.step), image.data});
}

// The old name is deleted first so it does not leak; 0 means there is nothing to delete.
void ReplaceTexture(unsigned& name, const cv::Mat& image) {
  if (name != 0) DeleteTexture(name);
  name = TextureFrom(image);
}

enum class Mapping { FileUvs, Linear, LinearFlatFaces, Projection };

// The steps every model-texture command shares: the scanning check, the
// dialog, a model of more than two triangles, the image read, the size check.
// Returns the image as the upload takes it, or an empty one.
cv::Mat ModelTextureImage(Mapping mapping) {
  if (ScanningActive) {
    platform::ShowWarning("Warning", kStopScanningFirstText);
    return {};
  }
  std::string path;
  if (!ChooseTextureImage(path)) return {};
  const MeshRecordState& m = MeshRecord;
  // Models with two or fewer triangles return silently, without a message.
  if (!m.Positions || !m.Triangles || m.TriangleCount <= 2) return {};
  if (mapping == Mapping::FileUvs && !m.TexCoords) return {};
  const cv::Mat image = ReadTextureImage(path, TextureRead::ModelTexture);
  // The context is made current only after a successful read, because the size query and the
  // upload need it.
  if (image.empty() || !MakeViewCurrent()) return {};
  // The test is strict: with a maximum of 4096, an image 4096 pixels wide is refused.
  if (!FitsTextureSize(image, MaxTextureSize())) {
    platform::ShowMessage(platform::BoxIcon::Information, "Error", kTextureTooLargeText);
    return {};
  }
  return PrepareTextureImage(image);
}

void ApplyGeneratedTexture(Mapping mapping) {
  const cv::Mat image = ModelTextureImage(mapping);
  if (image.empty()) return;
  // The old coordinates are freed before a zeroed block of one Vec3f per vertex replaces them.
  ModelFree(MeshRecord.GeneratedTexCoords);
  MeshRecord.GeneratedTexCoords = ModelAllocateZeroed<Vec3f>(MeshRecord.VertexCount);
  CheckTexCoordsOrExit3();
  GenerateLinearTexCoords();
  CreateTexCoordBuffer();
  ReplaceTexture(ModelTexture, image);
  // Only projection turns plain projection off, and only flat-face mapping swaps the axes.
  ViewState.PlainProjection = mapping == Mapping::Projection ? 0 : 1;
  TexCoordAxisSwap = mapping == Mapping::LinearFlatFaces ? 1 : 0;
  UvTextureActive = 0;
  // Every projection pick opens another slider window.
  if (mapping == Mapping::Projection) ShowTextureProjectionWindow();
  RequestViewRedraw();
}

}  // namespace

void ApplyDefaultUvTexture() {
  const cv::Mat image = ModelTextureImage(Mapping::FileUvs);
  if (image.empty()) return;
  // Without generated coordinates the drawing takes the file's.
  ModelFree(MeshRecord.GeneratedTexCoords);
  ReplaceTexture(ModelTexture, image);
  ViewState.PlainProjection = 1;
  TexCoordAxisSwap = 0;
  UvTextureActive = 1;
  RequestViewRedraw();
}

void ApplyLinearUvTexture() { ApplyGeneratedTexture(Mapping::Linear); }

void ApplyLinearUvTextureOnFlatSurfaces() { ApplyGeneratedTexture(Mapping::LinearFlatFaces); }

void ShowTextureProjectionDialog() { ApplyGeneratedTexture(Mapping::Projection); }

// Deletion needs the context, but the name is cleared either way.
void UnloadTexture() {
  if (ModelTexture != 0 && MakeViewCurrent()) DeleteTexture(ModelTexture);
  ModelTexture = 0;
  ViewState.PlainProjection = 1;
  RequestViewRedraw();
}

void LoadBackgroundImage() {
  std::string path;
  if (!ChooseTextureImage(path)) return;
  // Read unchanged, so a background keeps its alpha channel.
  const cv::Mat image = ReadTextureImage(path, TextureRead::Background);
  if (image.empty() || !MakeViewCurrent()) return;
  if (!FitsTextureSize(image, MaxTextureSize())) {
    platform::ShowMessage(platform::BoxIcon::Information, "Error", kTextureTooLargeText);
    return;
  }
  ReplaceTexture(BackgroundTexture, PrepareTextureImage(image));
  RequestViewRedraw();
}

void UnloadBackgroundImageCallback() {
  if (BackgroundTexture != 0 && MakeViewCurrent()) DeleteTexture(BackgroundTexture);
  BackgroundTexture = 0;
  RequestViewRedraw();
}

// The command names must match the menu table's strings.
void RegisterTexturingCommands() {
  RegisterCommand("ApplyDefaultUvTexture", ApplyDefaultUvTexture);
  RegisterCommand("ApplyLinearUvTexture", ApplyLinearUvTexture);
  RegisterCommand("ApplyLinearUvTextureOnFlatSurfaces", ApplyLinearUvTextureOnFlatSurfaces);
  RegisterCommand("ShowTextureProjectionDialog", ShowTextureProjectionDialog);
  RegisterCommand("UnloadTexture", UnloadTexture);
  RegisterCommand("LoadBackgroundImage", LoadBackgroundImage);
  RegisterCommand("UnloadBackgroundImageCallback", UnloadBackgroundImageCallback);
}
