/*
 * Counts and splits words on a fixed set of six blank bytes, independent of locale, shows a
 * labelled number in an information box, and checks typed numbers, reporting bad input in an error
 * box.
 */
#include "platform/text_helpers.h"

#include <charconv>

#include "platform/dialogs.h"

namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int CountWords(const char* line) {
  if (!line) return -1;
  int words = 0;
  bool in_word = false;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(line); *p; ++p) {
    const bool blank = IsBlank(*p);
    // A word is counted at each change from blank to non-blank: "  ab c" gives 2.
    if (!blank && !in_word) ++words;
    in_word = !blank;
  }
  return words;
}

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && IsBlank(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    while (i < n && !IsBlank(static_cast<unsigned char>(text[i]))) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

void ShowFloatInfo(const std::string& text, float value) {
  // The text is kept literal: a '%' in it is shown, never taken as a format.
  // Written as "%.6f" in the C locale, whatever locale the toolkit set.
  char number[64];
  // to_chars writes in the C format whatever the locale; even the largest float in fixed form with
  // six decimals needs under 50 characters, inside the buffer.
  const auto r = std::to_chars(number, number + sizeof number, static_cast<double>(value),
                               std::chars_format::fixed, 6);
  platform::ShowInformation("Information", text + " " + std::string(number, r.ptr) + " ");
}

int IsPositiveNumber(const char* text) {
  if (!text) return 0;
  for (const char* c = text; *c; ++c) {
    // A backspace byte passes along with digits and points, and so do several points.
    if ((*c >= '0' && *c <= '9') || *c == '.' || *c == '\b') continue;
    platform::ShowError("Error", "Why don't you insert a positive numerical number?");
    return 0;
  }
  return 1;
}
