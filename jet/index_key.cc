#include "jet/index_key.h"

#include <array>
#include <cstdio>
#include <string>

#include "jet/error.h"

namespace jet {
namespace {

// Bytes of the whole-number types in a key.
constexpr std::size_t kLongWidth = 4;
constexpr std::size_t kCurrencyWidth = 8;

// General legacy codes of 'A'..'Z', the same for lower case (the order ignores case); they
// rise with the alphabet but not in even steps.
constexpr std::array<std::uint8_t, 26> kLetterCodes = {
    0x4A, 0x4C, 0x4D, 0x4F, 0x51, 0x53, 0x55, 0x57, 0x59, 0x5B, 0x5C, 0x5E, 0x60,
    0x62, 0x64, 0x66, 0x68, 0x69, 0x6B, 0x6D, 0x6F, 0x71, 0x73, 0x75, 0x76, 0x78};
// Code of '0'; each next digit is two higher.
constexpr std::uint8_t kDigitZeroCode = 0x36;
constexpr std::uint8_t kDigitCodeStep = 2;

}  // namespace

std::size_t EncodeIntegerKey(std::int64_t value, std::size_t width, bool is_signed,
                             std::uint8_t* out) {
  std::uint64_t bits = static_cast<std::uint64_t>(value);
  // Flipping the top bit of the width maps signed order onto unsigned order.
  if (is_signed) bits ^= std::uint64_t{1} << (8 * width - 1);
  out[0] = kKeyValuePresent;
  for (std::size_t i = 0; i < width; ++i) {
    out[1 + i] = static_cast<std::uint8_t>(bits >> (8 * (width - 1 - i)));
  }
  return 1 + width;
}

void AppendLongKey(std::int32_t value, std::vector<std::uint8_t>& key) {
  std::uint8_t bytes[kMaxIntegerKeySize];
  const std::size_t n = EncodeIntegerKey(value, kLongWidth, true, bytes);
  key.insert(key.end(), bytes, bytes + n);
}

void AppendCurrencyKey(std::int64_t scaled, std::vector<std::uint8_t>& key) {
  std::uint8_t bytes[kMaxIntegerKeySize];
  const std::size_t n = EncodeIntegerKey(scaled, kCurrencyWidth, true, bytes);
  key.insert(key.end(), bytes, bytes + n);
}

void AppendNullKey(std::vector<std::uint8_t>& key) { key.push_back(kKeyValueNull); }

std::uint8_t GeneralLegacyCode(char16_t c) {
  if (c >= u'A' && c <= u'Z') return kLetterCodes[static_cast<std::size_t>(c - u'A')];
  if (c >= u'a' && c <= u'z') return kLetterCodes[static_cast<std::size_t>(c - u'a')];
  if (c >= u'0' && c <= u'9') {
    return static_cast<std::uint8_t>(kDigitZeroCode + kDigitCodeStep * (c - u'0'));
  }
  return 0;
}

void AppendTextKey(std::u16string_view text, std::vector<std::uint8_t>& key) {
  key.push_back(kKeyValuePresent);
  for (char16_t c : text) {
    const std::uint8_t code = GeneralLegacyCode(c);
    if (code == 0) {
      char name[sizeof "U+FFFF"];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
      throw Error(std::string("index key: no General legacy code for character ") + name);
    }
    key.push_back(code);
  }
  key.push_back(kTextKeyEndOfCodes);
  key.push_back(kTextKeyEnd);
}

}  // namespace jet
