#include "platform/float_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

namespace {

// Zeros after the digits [first, end) of a number up to six decimals (a
// point added when there is none); returns the new end.
char* SixDecimalsAtLeast(char* first, char* end) {
  char* point = std::find(first, end, '.');
  if (point == end) *end++ = '.';
  for (std::ptrdiff_t decimals = end - point - 1; decimals < 6; ++decimals) *end++ = '0';
  return end;
}

}  // namespace

char* FloatFixedText(char* first, float value) {
  // The shortest decimals that read back as the value.
  char* end = std::to_chars(first, first + kFloatTextSize, value, std::chars_format::fixed).ptr;
  return std::isfinite(value) ? SixDecimalsAtLeast(first, end) : end;
}

char* FloatScientificText(char* first, float value) {
  char digits[kFloatTextSize];
  char* end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
  if (!std::isfinite(value)) return std::copy(digits, end, first);
  char* exponent = std::find(digits, end, 'e');
  char* out = SixDecimalsAtLeast(first, std::copy(digits, exponent, first));
  return std::copy(exponent, end, out);
}
