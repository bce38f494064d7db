// Floats as text: the texts of a table of values, and every float of a
// large sample read back as itself.
#include "platform/float_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string Fixed(float v) {
  char text[kFloatTextSize];
  return std::string(text, FloatFixedText(text, v));
}

std::string Scientific(float v) {
  char text[kFloatTextSize];
  return std::string(text, FloatScientificText(text, v));
}

TEST(FloatText, SixDecimalsAtLeastAndMoreWhereTheFloatNeedsThem) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float value;
    const char* fixed;
    const char* scientific;
  } cases[] = {
      {0.5f, "0.500000", "5.000000e-01"},
      {0.0f, "0.000000", "0.000000e+00"},
      {-0.0f, "-0.000000", "-0.000000e+00"},
      {0.1f, "0.100000", "1.000000e-01"},
      {-2.25f, "-2.250000", "-2.250000e+00"},
      {1e10f, "10000000000.000000", "1.000000e+10"},
      {1.2345678e-5f, "0.000012345678", "1.2345678e-05"},
      {0.12345679f, "0.12345679", "1.2345679e-01"},
      {123.45678f, "123.456780", "1.2345678e+02"},
      {0.100000024f, "0.100000024", "1.00000024e-01"},
      // Every digit of the integer part is as short as any other.
      {3.4028235e38f, "340282346638528859811704183484516925440.000000", "3.4028235e+38"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan", "nan"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Fixed(c.value), c.fixed);
    EXPECT_EQ(Scientific(c.value), c.scientific);
  }
}

// Every float reads back as itself, in both notations; where "%f" already
// read back (and the float is below 16, so that six decimals are finer than
// its spacing), the text is "%f"'s, byte for byte.
TEST(FloatText, EveryFloatReadsBackAsItself) {
  std::mt19937 random(5);
  std::uniform_int_distribution<uint32_t> bits;
  int same_as_printf = 0;
  for (int i = 0; i < 400000; ++i) {
    uint32_t b = bits(random);
    // Half of them among the floats of everyday coordinates (2^-20 to 2^20).
    if (i % 2) b = (b & 0x807fffffu) | ((107u + b % 40u) << 23);
    float v;
    std::memcpy(&v, &b, 4);
    if (!std::isfinite(v)) continue;
    for (const std::string& text : {Fixed(v), Scientific(v)}) {
      float back = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_EQ(r.ptr, text.data() + text.size()) << text;
      ASSERT_EQ(std::memcmp(&back, &v, 4), 0) << text;
    }
    const std::string fixed = Fixed(v);
    ASSERT_GE(fixed.size() - fixed.find('.'), 7u) << fixed;
    char printed[400];
    std::snprintf(printed, sizeof printed, "%f", double(v));
    float back = 0;
    std::from_chars(printed, printed + std::strlen(printed), back);
    if (back == v && std::fabs(v) < 16.0f) {
      ASSERT_EQ(fixed, printed);
      ++same_as_printf;
    }
  }
  EXPECT_GT(same_as_printf, 1000);
}

}  // namespace
