/*
 * Turns an image description with possibly padded rows into packed buffers of tightly packed rows
 * for texture uploads, either as three channels reordered to red, green, blue or as the channels
 * unchanged.
 */
#include "app/view/image_packing.h"

#include <cstdlib>
#include <cstring>

namespace {
// The stride must cover a full row: width 3 with 3 channels needs at least 9 bytes.
bool Usable(const ImageView8& image) {
  return image.data && image.width > 0 && image.height > 0 && image.channels > 0 &&
         image.stride >= size_t(image.width) * size_t(image.channels);
}
}  // namespace

bool ImageRowsPadded(const ImageView8& image) {
  // Width 3 with 3 channels and a stride of 12 is padded; a stride of 9 is not.
  return image.stride != size_t(image.width) * size_t(image.channels);
}

unsigned char* PackImageAsRgb(const ImageView8& image) {
  if (!Usable(image) || image.channels < 3) return nullptr;
  const size_t w = size_t(image.width), h = size_t(image.height), ch = size_t(image.channels);
  auto* out = static_cast<unsigned char*>(std::malloc(w * h * 3));
  if (!out) return nullptr;
  unsigned char* dst = out;
  for (size_t i = 0; i < h; ++i) {
    const unsigned char* src = image.data + i * image.stride;
    for (size_t j = 0; j < w; ++j, src += ch, dst += 3) {
      // Stored order blue, green, red becomes red, green, blue; a fourth channel is skipped by the
      // ch step.
      dst[0] = src[2];
      dst[1] = src[1];
      dst[2] = src[0];
    }
  }
  return out;
}

unsigned char* PackImageRows(const ImageView8& image) {
  if (!Usable(image)) return nullptr;
  const size_t row = size_t(image.width) * size_t(image.channels);
  auto* out = static_cast<unsigned char*>(std::malloc(row * size_t(image.height)));
  if (!out) return nullptr;
  for (size_t i = 0; i < size_t(image.height); ++i)
    std::memcpy(out + i * row, image.data + i * image.stride, row);
  return out;
}
