#include "tools/lookup/address_argument.h"

#include "target/range_table.h"

namespace velmora {
namespace {

constexpr std::size_t kMaxOctetDigits = 3;
constexpr std::size_t kMaxNumberDigits = 10;
constexpr std::int64_t kMaxOctet = 255;
constexpr int kOctets = 4;
constexpr std::int64_t kOctetBase = 256;

// A run of 1 to max_digits decimal digits without a leading zero ("0" alone is zero) as its
// value; nullopt otherwise. Other tools read a leading zero as octal (010 is 8): a number so
// written means something else to whoever copied it, so none is taken.
std::optional<std::int64_t> Digits(std::string_view text, std::size_t max_digits) {
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<std::int64_t> ParseAddress(std::string_view text) {
  if (text.find('.') == std::string_view::npos) {
    const std::optional<std::int64_t> value = Digits(text, kMaxNumberDigits);
    if (!value || *value > range_table::kTopAddress.Whole()) return std::nullopt;
    return value;
  }
  std::int64_t address = 0;
  for (int part = 0; part < kOctets; ++part) {
    const std::size_t dot = text.find('.');
    const bool last = part == kOctets - 1;
    if (last != (dot == std::string_view::npos)) return std::nullopt;  // too few or many dots
    const std::optional<std::int64_t> octet = Digits(text.substr(0, dot), kMaxOctetDigits);
    if (!octet || *octet > kMaxOctet) return std::nullopt;
    address = address * kOctetBase + *octet;
    if (!last) text.remove_prefix(dot + 1);
  }
  return address;
}

}  // namespace velmora
