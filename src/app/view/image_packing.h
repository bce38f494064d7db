#pragma once
// 8-bit images as the computer-vision library stores them (rows top first,
// channels blue, green, red, alpha, rows possibly padded), and the packed
// copies that texture uploads need. Wrap a cv::Mat m as
// {m.channels(), m.cols, m.rows, m.step, m.data}.
#include <cstddef>

struct ImageView8 {
  int channels = 0;
  int width = 0;
  int height = 0;
  size_t stride = 0;  // bytes from one row to the next
  const unsigned char* data = nullptr;
};

// width x height x 3 bytes, red green blue, rows packed; null when the block
// cannot be allocated or the image is empty. The caller frees it (free).
unsigned char* PackImageAsRgb(const ImageView8& image);
// The rows without their padding (width x channels bytes each), channels as
// stored; null on failure. The caller frees it (free).
unsigned char* PackImageRows(const ImageView8& image);
// The rows carry padding after width x channels bytes.
bool ImageRowsPadded(const ImageView8& image);
