#include "meshio/ply_io/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

// The reader must round exactly as strtof does, on every path.
void ExpectAsStrtof(const std::string& text) {
  float ours = -1.0f;
  const char* end = decimal_text::ParseDecimalPrefix(text.data(), text.data() + text.size(), &ours);
  char* theirs_end = nullptr;
  const float theirs = std::strtof(text.c_str(), &theirs_end);
  ASSERT_EQ(end - text.data(), theirs_end - text.c_str()) << text;
  uint32_t a, b;
  std::memcpy(&a, &ours, 4);
  std::memcpy(&b, &theirs, 4);
  ASSERT_EQ(a, b) << text << ": " << ours << " vs " << theirs;
}

TEST(DecimalText, FloatsRoundAsStrtofRoundsThem) {
  std::setlocale(LC_NUMERIC, "C");
  std::mt19937_64 random(7);
  char text[64];
  for (int i = 0; i < 200000; ++i) {
    const double v = std::ldexp(double(random() % 100000000), int(random() % 60) - 30);
    const int decimals = int(random() % 12);
    std::snprintf(text, sizeof text, i % 3 ? "%.*f" : "%.*e", decimals, (i & 1) ? -v : v);
    ExpectAsStrtof(text);
  }
  // Exactly halfway between two floats (ties to even), and next to it.
  for (const char* t :
       {"16777217", "16777219", "16777217.0000001", "0.1000000014901161193847656250", "33554435",
        "1.00000005960464477539062500", "1.0000000596046448", "3.4028235e38", "1e-22",
        "9007199254740993", "123456789012345678"})
    ExpectAsStrtof(t);
}

}  // namespace
