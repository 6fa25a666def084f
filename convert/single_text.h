// The default text of a single-precision number: at most seven significant digits, rounded,
// in the shortest form (no trailing zeros, no separator for a whole number, a zero before the
// separator under one), a minus sign when negative, the given decimal separator and no digit
// grouping. Never an exponent: values that would need one are written out in full. Every front
// end writes a run's elapsed seconds so.
#pragma once

#include <string>

namespace velmora {

// decimal_separator is UTF-8: the user's regional one in the window, "." on a terminal.
// Infinities and NaN read "inf", "-inf" and "nan"; nothing fails.
std::string SingleText(float value, const std::string& decimal_separator);

// The completion text: kCompletionPrefix, the seconds as their SingleText, kCompletionSuffix.
std::string CompletionText(float seconds, const std::string& decimal_separator);

}  // namespace velmora
