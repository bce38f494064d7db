#include "meshio/ply_io/decimal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The reader must round exactly as strtof (strtod) does, on every path.
template <class T = float>
void ExpectAsStrtof(const std::string& text) {
  T ours = -1;
  const char* end = decimal_text::ParseDecimalPrefix(text.data(), text.data() + text.size(), &ours);
  char* theirs_end = nullptr;
  T theirs;
  if constexpr (sizeof(T) == 4)
    theirs = std::strtof(text.c_str(), &theirs_end);
  else
    theirs = std::strtod(text.c_str(), &theirs_end);
  ASSERT_EQ(end - text.data(), theirs_end - text.c_str()) << text;
  ASSERT_EQ(std::memcmp(&ours, &theirs, sizeof(T)), 0) << text << ": " << ours << " vs " << theirs;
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

// Numbers beyond the type's range, with or without an exponent: below the
// smallest subnormal they become a signed zero, above the largest an infinity
// ("0.000...04" without an exponent once came out infinite).
TEST(DecimalText, OutOfRangeAsStrtodTakesIt) {
  const std::string zeros_46(46, '0'), zeros_330(330, '0'), zeros_40(40, '0');
  for (const std::string& t :
       std::vector<std::string>{"0." + zeros_46 + "4", "-0." + zeros_46 + "4",
                                "." + zeros_46 + "38", "0." + zeros_46 + "4e2", "1" + zeros_40,
                                "-1" + zeros_40 + ".5", "0.001e-44", "123e-50", "1e39", "-0.01e41"})
    ExpectAsStrtof(t);
  for (const std::string& t :
       std::vector<std::string>{"0." + zeros_330 + "7", "-." + zeros_330 + "7", "1" + zeros_330,
                                "0.01e-322", "1e309", "12345678901234567890123e-345"})
    ExpectAsStrtof<double>(t);
}

}  // namespace
