// The default text of a single-precision number: at most seven significant digits, rounded,
// in the shortest form (no trailing zeros, no separator for a whole number, a zero before the
// separator under one), a minus sign when negative, the locale's decimal separator and no
// digit grouping. Never an exponent: values that would need one are written out in full.
#pragma once

#include <QLocale>
#include <QString>

namespace velmora::app {

QString SingleText(float value, const QLocale& locale);

}  // namespace velmora::app
