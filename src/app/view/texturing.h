#pragma once
// Rendering > Texturing: an image file laid on the model through the file's
// texture coordinates, through coordinates generated from the bounding box
// (on every face, or per flat face), or projected from a movable projector;
// the texture removed; and an image put behind the model as the background.
// Each asks for the image with the "Open texture image file" dialog. GUI
// thread only; the commands make the view's context current.

inline constexpr const char* kTextureTooLargeText =
    "System could not upload the image file. Image is too large or image width is invalid.";

void ApplyDefaultUvTexture();
void ApplyLinearUvTexture();
void ApplyLinearUvTextureOnFlatSurfaces();
// Projective texturing, plus a new "Translate Projector/Light Source" window
// on every pick.
void ShowTextureProjectionDialog();
void UnloadTexture();
void LoadBackgroundImage();
// Deletes the background picture; the gradient shows again.
void UnloadBackgroundImageCallback();

// The commands under the menu table's names.
void RegisterTexturingCommands();
