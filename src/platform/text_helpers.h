#pragma once
// Small text helpers shared by the readers and commands: counting and
// splitting the words of a line, and the one-number information box.
#include <string>
#include <vector>

// The number of words in the line (runs of bytes that are not blank, tab,
// line feed, vertical tab, form feed or carriage return; bytes above 127 are
// word bytes); -1 for a null line.
int CountWords(const char* line);

// The words of the text in order; white space of any length separates them
// and yields no empty words.
std::vector<std::string> SplitWords(const std::string& text);

// Shows the text followed by " %.6f " of the value in a box titled
// "Information" (so "Area" and 2.5 show "Area 2.500000 ").
void ShowFloatInfo(const std::string& text, float value);
