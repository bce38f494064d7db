#pragma once
// Small pieces of the text readers: words of a line, whole-word numbers and
// sscanf-like matches of fixed words followed by a number. All work on
// [begin, end) ranges of a line (no terminating NUL needed) and never allocate.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "model/geometry.h"
#include "meshio/file_input.h"
#include "meshio/ply_io/decimal_text.h"

namespace text_scan {

inline const char* SkipSpace(const char* b, const char* e) {
  while (b < e && FileInput::IsSpace(static_cast<unsigned char>(*b))) ++b;
  return b;
}

// The next word at or after *b: its range in [*wb, *we); *b moves past it.
// False when only white space is left.
inline bool NextWord(const char** b, const char* e, const char** wb, const char** we) {
  const char* p = SkipSpace(*b, e);
  if (p >= e) return false;
  const char* q = p;
  while (q < e && !FileInput::IsSpace(static_cast<unsigned char>(*q))) ++q;
  *wb = p;
  *we = q;
  *b = q;
  return true;
}

// A whole word that is a decimal integer (optional sign), within int32.
inline bool IntWord(const char* b, const char* e, int32_t* out) {
  int64_t v;
  if (b >= e || decimal_text::ParseIntegerPrefix(b, e, &v) != e) return false;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  *out = int32_t(v);
  return true;
}

// The next word of the line as a float in the model's coordinate range.
inline bool NextFloat(const char** b, const char* e, float* out) {
  const char *wb, *we;
  return NextWord(b, e, &wb, &we) && decimal_text::ParseDecimalWord(wb, we, out) &&
         CoordinateInRange(*out);
}

// The number at the start of the next word, as scanf's %f takes it ("3.1+e2"
// gives 3.1; the rest of the word is passed over); false when the word does
// not start with a number or the number is out of the coordinate range.
inline bool NextFloatPrefix(const char** b, const char* e, float* out) {
  const char* p = SkipSpace(*b, e);
  const char* end = decimal_text::ParseDecimalPrefix(p, e, out);
  if (end == p || !CoordinateInRange(*out)) return false;
  while (end < e && !FileInput::IsSpace(static_cast<unsigned char>(*end))) ++end;
  *b = end;
  return true;
}

// The next word of the line as an int32.
inline bool NextInt(const char** b, const char* e, int32_t* out) {
  const char *wb, *we;
  return NextWord(b, e, &wb, &we) && IntWord(wb, we, out);
}

// sscanf(line, "w1 w2 ... %d"): each fixed word in turn (white space before
// it optional, as sscanf's blanks match none or many), then an integer at
// the start of what follows; saturates at the int32 range.
inline bool MatchWordsThenInt(const char* b, const char* e,
                              std::initializer_list<const char*> words, int32_t* value) {
  for (const char* w : words) {
    b = SkipSpace(b, e);
    const size_t n = std::strlen(w);
    if (size_t(e - b) < n || std::memcmp(b, w, n) != 0) return false;
    b += n;
  }
  b = SkipSpace(b, e);
  int64_t v;
  if (decimal_text::ParseIntegerPrefix(b, e, &v) == b) return false;
  *value = int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
  return true;
}

// The first word equals `word`, compared without regard to case.
inline bool FirstWordIs(const char* b, const char* e, const char* word) {
  const char *wb, *we;
  if (!NextWord(&b, e, &wb, &we)) return false;
  const size_t n = std::strlen(word);
  if (size_t(we - wb) != n) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = wb[i], c = word[i];
    if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (a != c) return false;
  }
  return true;
}

}  // namespace text_scan
