#pragma once
// Floats written as text that reads back as the same float, in the C locale.

// Room for any float written by the two functions below.
inline constexpr int kFloatTextSize = 64;

// The float in fixed notation that reads back as the same float: the
// shortest such decimals, with zeros up to the six decimals of "%f" ("%f"
// kept only six: 1.2345678e-5 became 0.000012). So 0.5 is still "0.500000",
// and there is always a decimal point and never an exponent: every reader of
// "%f" text reads it. Infinities and NaN as "%f" spells them. Writes at most
// kFloatTextSize characters at `first` (no terminating NUL); returns the end.
char* FloatFixedText(char* first, float value);
// The same in "%e" notation: the shortest mantissa that reads back, with
// zeros up to six decimals; an exponent of at least two digits.
char* FloatScientificText(char* first, float value);
