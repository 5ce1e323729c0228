// The form a typed Radius or Threshold must have to be read as a number.
#pragma once

// True when the whole text is one decimal number: white space, then an optional sign, digits
// with an optional decimal point and fraction (at least one digit in all), then an optional
// exponent (e or E, an optional sign, digits). Nothing may follow, not even a blank. The C
// library's own reader also takes hexadecimal numbers, infinity and NaN, which are no entries.
bool IsDecimalText(const char* text);
