#include "source/address_text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace velmora {

namespace {

constexpr std::int64_t kOctetBase = 256;  // one octet of a dotted address
constexpr int kOctets = 4;
constexpr std::int64_t kLargestAddress = 4294967295;  // 255.255.255.255
constexpr int kOctetDigitsMax = 3;                    // "255"

// The decimal digits of every octet from 0 to 255 followed by a dot, with the count of the
// digits. The run formats two addresses per range; one copy per octet spares it the
// divisions and the separate dot.
template <typename Char>
struct OctetTexts {
  std::array<std::array<Char, kOctetDigitsMax + 1>, kOctetBase> text{};
  std::array<std::uint8_t, kOctetBase> length{};
};

template <typename Char>
constexpr OctetTexts<Char> MakeOctetTexts() {
  OctetTexts<Char> table{};
  for (std::size_t octet = 0; octet < kOctetBase; ++octet) {
    std::array<Char, kOctetDigitsMax + 1>& text = table.text[octet];
    std::uint8_t& length = table.length[octet];
    if (octet >= 100) text[length++] = static_cast<Char>('0' + octet / 100);
    if (octet >= 10) text[length++] = static_cast<Char>('0' + octet / 10 % 10);
    text[length++] = static_cast<Char>('0' + octet % 10);
    text[length] = '.';
  }
  return table;
}

template <typename Char>
constexpr OctetTexts<Char> kOctetTexts = MakeOctetTexts<Char>();

// Decimal digits of one octet, with a minus sign when it is negative.
template <typename Char>
std::size_t FormatOctet(std::int64_t octet, Char* out) {
  std::size_t length = 0;
  if (octet < 0) {
    out[length++] = '-';
    octet = -octet;
  }
  char digits[4];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + octet % 10);
    octet /= 10;
  } while (octet != 0);
  while (count > 0) out[length++] = static_cast<Char>(digits[--count]);
  return length;
}

// Any whole value: every step of the split is exact for whole values, so integer arithmetic
// gives the same octets as the split in double precision; C++ division truncates toward zero
// like Fix. Each octet lies strictly between -256 and 256, whatever the value.
template <typename Char>
std::size_t FormatAnyValue(std::int64_t w, Char* out) {
  std::int64_t octets[kOctets];
  for (int i = kOctets - 1; i >= 0; --i) {
    octets[i] = w - (w / kOctetBase) * kOctetBase;
    w = (w - octets[i]) / kOctetBase;
  }
  std::size_t length = 0;
  for (int i = 0; i < kOctets; ++i) {
    if (i > 0) out[length++] = '.';
    length += FormatOctet(octets[i], out + length);
  }
  return length;
}

// A value from 0 to 4294967295: its octets are its four bytes, none negative. Each octet is
// copied whole with its dot; the last one's dot lands behind the text (which is at most 12
// characters before it, so the copy stays inside kAddressTextMax) and is not counted.
template <typename Char>
std::size_t FormatAddress(std::uint32_t address, Char* out) {
  const OctetTexts<Char>& table = kOctetTexts<Char>;
  std::size_t length = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const std::size_t octet = (address >> shift) & (kOctetBase - 1);
    std::memcpy(out + length, table.text[octet].data(), sizeof table.text[octet]);
    length += table.length[octet] + (shift > 0 ? 1u : 0u);
  }
  return length;
}

template <typename Char>
std::size_t FormatDotted(AddressValue value, Char* out) {
  const std::int64_t w = value.Whole();
  if (w >= 0 && w <= kLargestAddress) return FormatAddress(static_cast<std::uint32_t>(w), out);
  return FormatAnyValue(w, out);
}

}  // namespace

std::size_t AddressTextAscii(AddressValue value, char* out) { return FormatDotted(value, out); }

std::size_t AddressTextUtf16(AddressValue value, char16_t* out) { return FormatDotted(value, out); }

std::u16string AddressText(AddressValue value) {
  char16_t text[kAddressTextMax];
  const std::size_t length = AddressTextUtf16(value, text);
  return std::u16string(text, length);
}

}  // namespace velmora
