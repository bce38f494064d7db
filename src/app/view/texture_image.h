#pragma once
// Image files for textures, without OpenGL: reading with the computer-vision
// library, the 8-bit form that texture uploads take, the vertical flip that
// puts the image's top row at texture row 1, and the size check against the
// driver's largest texture.
#include <string>

#include <opencv2/core/mat.hpp>

// The open dialog's filter: every supported format, then one entry each.
std::string TextureImageFilter();

// Reads the file: any depth and colour for a model texture (grey or BGR),
// unchanged for a background (an alpha channel kept). Empty when it cannot be
// read.
enum class TextureRead { ModelTexture, Background };
cv::Mat ReadTextureImage(const std::string& path, TextureRead how);
// The image as the upload takes it: 8 bits per channel, flipped vertically so
// that its top row lands at texture coordinate t = 1.
cv::Mat PrepareTextureImage(const cv::Mat& image);

// Deeper images scaled to 8 bits: their samples stretched from their minimum
// to their maximum (all channels together); a uniform image by its depth's
// scale (16-bit by 255 / 65535, float from 0..1, negative values 0).
cv::Mat ToEightBits(const cv::Mat& image);

// The upload takes only images below the driver's maximum in both directions.
bool FitsTextureSize(const cv::Mat& image, int max_texture_size);
