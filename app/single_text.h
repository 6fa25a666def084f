// The default text of a single-precision number: at most seven significant digits, rounded,
// in the shortest form (no trailing zeros, no separator for a whole number, a zero before the
// separator under one), a minus sign when negative, the given decimal separator and no digit
// grouping. Never an exponent: values that would need one are written out in full.
#pragma once

#include <string>

namespace velmora::app {

// decimal_separator is UTF-8, the user's regional one. Infinities and NaN read "inf", "-inf"
// and "nan"; nothing fails.
std::string SingleText(float value, const std::string& decimal_separator);

}  // namespace velmora::app
