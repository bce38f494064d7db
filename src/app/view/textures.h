#pragma once
// OpenGL textures made from 8-bit images (the model texture, the background
// picture, camera frames, the virtual projector's pattern). Row padding of the
// image is honoured. The view's GL context must be current. The caller keeps
// the returned name (0 = none).
#include "app/view/image_packing.h"

// 1: luminance, 2: luminance-alpha, 3: RGB (from BGR), 4: BGRA; mip-mapped,
// repeating, modulated. Other channel counts give a name without an image.
unsigned CreateTextureFromImage(const ImageView8& image);
// A camera frame (BGR, internal format = its channel count), clamped; the
// texture stays bound.
unsigned CreateLiveColorTexture(const ImageView8& frame);
// A grey camera frame; the texture stays bound.
unsigned CreateLiveGrayTexture(const ImageView8& frame);
// One channel, clamped, mip-mapped; the texture stays bound.
unsigned CreateGrayTexture(const ImageView8& image);
void DeleteTexture(unsigned name);
