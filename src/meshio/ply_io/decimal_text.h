#pragma once
// Locale-independent reading of decimal numbers from text, the way strtod,
// strtof and strtol read the number at the start of a word. Results are
// correctly rounded; plain decimals (at most 19 significant digits and a small
// exponent) take a short exact path, everything else goes through
// std::from_chars.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace decimal_text {

inline bool IsDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The decimal integer at the start of [b, e), with an optional sign; saturates
// at the int64 range. Returns the end of the number, or b when there is none.
inline const char* ParseIntegerPrefix(const char* b, const char* e, int64_t* out) {
  const char* p = b;
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p >= e || !IsDigit(*p)) return b;
  // Up to 18 digits cannot overflow; only longer numbers are checked.
  uint64_t v = 0;
  const char* fast_end = e - p > 18 ? p + 18 : e;
  for (; p < fast_end && IsDigit(*p); ++p) v = v * 10 + uint64_t(*p - '0');
  bool overflow = false;
  for (; p < e && IsDigit(*p); ++p) {
    if (v > (std::numeric_limits<uint64_t>::max() - 9) / 10) overflow = true;
    if (!overflow) v = v * 10 + uint64_t(*p - '0');
  }
  const uint64_t limit = uint64_t(std::numeric_limits<int64_t>::max());
  if (overflow || v > limit) v = limit;
  *out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return p;
}

// The short exact path of ParseDecimalPrefix, for the number whose digits
// start at p (after any sign, whose minus is given as negative): digits with
// at most one point and an optional exponent, at most 19 significant digits,
// m x 10^k with m and 10^|k| exact in T so the one multiplication or division
// rounds correctly (for float, also the double m x 10^k rounded on to float
// unless it fell exactly halfway between two floats). Returns the end of the
// number with its value, or nullptr when the text needs the full reader;
// then nothing is decided, so a caller that falls back never differs from it.
template <class T>
const char* ParseShortDecimal(const char* p, const char* e, bool negative, T* out) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  uint64_t m = 0;
  int significant = 0, fraction = 0;
  bool any_digit = false;
  const char* q = p;
  for (; q < e && IsDigit(*q); ++q) {
    any_digit = true;
    if (m == 0 && *q == '0') continue;
    if (++significant > 19) return nullptr;
    m = m * 10 + uint64_t(*q - '0');
  }
  if (q < e && *q == '.') {
    for (++q; q < e && IsDigit(*q); ++q) {
      any_digit = true;
      ++fraction;
      if (m == 0 && *q == '0') continue;
      if (++significant > 19) return nullptr;
      m = m * 10 + uint64_t(*q - '0');
    }
  }
  if (!any_digit) return nullptr;
  int exponent = 0;
  if (q < e && (*q == 'e' || *q == 'E')) {
    const char* x = q + 1;
    bool xneg = false;
    if (x < e && (*x == '+' || *x == '-')) {
      xneg = *x == '-';
      ++x;
    }
    if (x < e && IsDigit(*x)) {
      int v = 0;
      for (; x < e && IsDigit(*x); ++x) {
        if (v > 10000) return nullptr;
        v = v * 10 + (*x - '0');
      }
      exponent = xneg ? -v : v;
      q = x;
    }
  }
  if (q < e && (*q == 'x' || *q == 'X')) return nullptr;
  constexpr bool kFloat = std::is_same_v<T, float>;
  constexpr uint64_t kMaxMantissa = kFloat ? (uint64_t(1) << 24) : (uint64_t(1) << 53);
  constexpr int kMaxPower = kFloat ? 10 : 22;
  static constexpr T kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const int k = exponent - fraction;
  if (m == 0) {
    *out = negative ? -T(0) : T(0);
    return q;
  }
  if (m <= kMaxMantissa && k >= -kMaxPower && k <= kMaxPower) {
    T v = k >= 0 ? T(m) * kPowers[k] : T(m) / kPowers[-k];
    *out = negative ? -v : v;
    return q;
  }
  if constexpr (kFloat) {
    // Up to 19 digits: the double m x 10^k is correctly rounded, and
    // rounding it on to float gives the correctly rounded float unless it
    // fell exactly halfway between two floats.
    if (m <= (uint64_t(1) << 53) && k >= -22 && k <= 22) {
      static constexpr double kDoublePowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                 1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
      const double d = k >= 0 ? double(m) * kDoublePowers[k] : double(m) / kDoublePowers[-k];
      // d lies in float's normal range, where a float has 29 fewer mantissa
      // bits than a double: halfway means those bits are exactly 1000...0.
      uint64_t bits;
      std::memcpy(&bits, &d, sizeof bits);
      constexpr uint64_t kLowBits = (uint64_t(1) << 29) - 1;
      if ((bits & kLowBits) != (uint64_t(1) << 28)) {
        const float f = float(d);
        *out = negative ? -f : f;
        return q;
      }
    }
  }
  return nullptr;
}

// The number at the start of [b, e): optional sign, digits with at most one
// point, optional exponent, or inf / nan. Returns the end of the number, or b
// when the text does not start with one. Overflow gives +-infinity and
// underflow a signed zero, as strtod does.
template <class T>
const char* ParseDecimalPrefix(const char* b, const char* e, T* out) {
  static_assert(std::is_same_v<T, float> || std::is_same_v<T, double>);
  const char* p = b;
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  const char* number = p;
  if (const char* q = ParseShortDecimal(p, e, negative, out)) return q;
  // from_chars takes a minus sign but no plus sign.
  if (negative) number = p - 1;
  else if (number < e && (*number == '-' || *number == '+')) return b;
  T value{};
  auto r = std::from_chars(number, e, value);
  if (r.ec == std::errc::result_out_of_range) {
    // Too small or too large: the place of the first non-zero digit plus the
    // exponent tells which ("0.000...4" without an exponent is small).
    const char* x = number;
    if (x < r.ptr && (*x == '-' || *x == '+')) ++x;
    while (x < r.ptr && *x == '0') ++x;
    int64_t place = -1;
    for (; x < r.ptr && IsDigit(*x); ++x) ++place;
    if (place < 0 && x < r.ptr && *x == '.')
      for (++x; x < r.ptr && *x == '0'; ++x) --place;
    while (x < r.ptr && *x != 'e' && *x != 'E') ++x;
    int64_t exponent = 0;
    if (x < r.ptr) {
      ParseIntegerPrefix(x + 1, r.ptr, &exponent);
      exponent = std::max<int64_t>(std::min<int64_t>(exponent, INT32_MAX), INT32_MIN);
    }
    const bool underflow = place + exponent < 0;
    const T magnitude = underflow ? T(0) : std::numeric_limits<T>::infinity();
    *out = negative ? -magnitude : magnitude;
    return r.ptr;
  }
  if (r.ec != std::errc()) return b;
  *out = value;
  return r.ptr;
}

// A whole word that is exactly one number.
template <class T>
bool ParseDecimalWord(const char* b, const char* e, T* out) {
  return b < e && ParseDecimalPrefix(b, e, out) == e;
}

}  // namespace decimal_text
