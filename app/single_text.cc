#include "app/single_text.h"

#include <cmath>

namespace velmora::app {

namespace {

constexpr int kSignificantDigits = 7;

// Drops trailing zeros after the separator, and the separator itself when nothing follows.
QString TrimFraction(QString text, const QLocale& locale) {
  const QString separator = locale.decimalPoint();
  if (!text.contains(separator)) return text;
  const QString zero = locale.zeroDigit();
  while (text.endsWith(zero)) text.chop(zero.size());
  if (text.endsWith(separator)) text.chop(separator.size());
  return text;
}

}  // namespace

QString SingleText(float value, const QLocale& locale) {
  QLocale plain = locale;
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  const double exact = static_cast<double>(value);
  if (!std::isfinite(exact)) return plain.toString(exact);
  QString text = plain.toString(exact, 'g', kSignificantDigits);
  if (!text.contains(plain.exponential(), Qt::CaseInsensitive)) return text;
  // Too large or too small for the short form: the same seven digits, written positionally.
  const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(exact))));
  const int decimals = kSignificantDigits - 1 - magnitude;
  if (decimals <= 0) {
    const double scale = std::pow(10.0, -decimals);
    return plain.toString(std::round(exact / scale) * scale, 'f', 0);
  }
  return TrimFraction(plain.toString(exact, 'f', decimals), plain);
}

}  // namespace velmora::app
