#include "convert/single_text.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "convert/run_host.h"

namespace velmora {

namespace {

constexpr int kSignificantDigits = 7;
// Room for any double written positionally with the digits asked for below.
constexpr std::size_t kTextRoom = 400;

// The C library's formatting follows the process locale, which the window's toolkit sets from the
// user's: to_chars does not, so the separator is always '.' here and replaced at the end.
std::string Chars(double value, std::chars_format format, int precision) {
  char text[kTextRoom];
  const std::to_chars_result written =
      std::to_chars(text, text + kTextRoom, value, format, precision);
  if (written.ec != std::errc()) return std::string();
  return std::string(text, written.ptr);
}

// Drops trailing zeros after the point, and the point itself when nothing follows.
void TrimFraction(std::string& text) {
  if (text.find('.') == std::string::npos) return;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
}

std::string Positional(double exact) {
  std::string text = Chars(exact, std::chars_format::general, kSignificantDigits);
  if (text.find('e') == std::string::npos) return text;
  // Too large or too small for the short form: the same seven digits, written positionally.
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(exact))));
  const int decimals = kSignificantDigits - 1 - magnitude;
  if (decimals <= 0) {
    const double scale = std::pow(10.0, -decimals);
    return Chars(std::round(exact / scale) * scale, std::chars_format::fixed, 0);
  }
  text = Chars(exact, std::chars_format::fixed, decimals);
  TrimFraction(text);
  return text;
}

}  // namespace

std::string SingleText(float value, const std::string& decimal_separator) {
  const double exact = static_cast<double>(value);
  if (std::isnan(exact)) return "nan";
  if (std::isinf(exact)) return exact < 0 ? "-inf" : "inf";
  // A zero has no sign in the text.
  std::string text = exact == 0.0 ? std::string("0") : Positional(exact);
  const std::size_t point = text.find('.');
  if (point != std::string::npos) text.replace(point, 1, decimal_separator);
  return text;
}

std::string CompletionText(float seconds, const std::string& decimal_separator) {
  return kCompletionPrefix + SingleText(seconds, decimal_separator) + kCompletionSuffix;
}

}  // namespace velmora
