#pragma once
// Small text helpers shared by the readers and commands: counting and
// splitting the words of a line, the check of typed numbers, and the
// one-number information box.
#include <string>
#include <vector>

// The number of words in the line (runs of bytes that are not blank, tab,
// line feed, vertical tab, form feed or carriage return; bytes above 127 are
// word bytes); -1 for a null line.
int CountWords(const char* line);

// The words of the text in order; white space of any length separates them
// and yields no empty words.
std::vector<std::string> SplitWords(const std::string& text);

// 1 when the typed text is a non-negative number made of digits and points
// (the empty text included); 0 with an "Error" box for any other character,
// and 0 silently for no text (a cancelled prompt). Every prompt and dialog
// checks typed numbers with it.
int IsPositiveNumber(const char* text);

// Shows the text followed by " %.6f " of the value in a box titled
// "Information" (so "Area" and 2.5 show "Area 2.500000 ").
void ShowFloatInfo(const std::string& text, float value);
