// Names of fields, tables and connection keys, and the statement's keywords, compare without
// regard to the case of the ASCII letters; no other character folds.
#pragma once

#include <cstddef>
#include <string_view>

namespace jet {

template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

namespace ascii_case_detail {

template <typename Char>
bool Same(std::basic_string_view<Char> a, std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

}  // namespace ascii_case_detail

inline bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return ascii_case_detail::Same(a, b);
}
inline bool SameIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) {
  return ascii_case_detail::Same(a, b);
}

}  // namespace jet
