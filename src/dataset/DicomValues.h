// Conversions of DICOM text values to numbers. They never fail: text that is not a number
// gives the caller's default.
#pragma once

#include <cstdint>
#include <string_view>

namespace calyxa {

// The text without white space around it (bytes up to and including the space), as a signed
// decimal integer; the default when it is not one or does not fit in 32 bits.
int32_t IntegerText(std::string_view text, int32_t defaultValue);

// The first value of a multi-valued decimal string (the text before the first backslash),
// spaces around it allowed: optional sign, digits with at most one decimal separator, optional
// exponent. Read with the point as separator first, then with the first comma taken as the
// separator; the default when neither reads.
double FirstDecimal(std::string_view text, double defaultValue);

} // namespace calyxa
