#include "source/address_text.h"

#include <cstdint>

namespace velmora {

namespace {

constexpr std::int64_t kOctetBase = 256;  // one octet of a dotted address
constexpr int kOctets = 4;

// Decimal digits of one octet, with a minus sign when it is negative.
std::size_t FormatOctet(std::int64_t octet, char* out) {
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
  while (count > 0) out[length++] = digits[--count];
  return length;
}

}  // namespace

std::size_t AddressTextAscii(AddressValue value, char* out) {
  // Every step of the split is exact for whole values, so integer arithmetic gives the same
  // octets as the split in double precision; C++ division truncates toward zero like Fix.
  // Each octet lies strictly between -256 and 256, whatever the value.
  std::int64_t w = value.Whole();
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

std::u16string AddressText(AddressValue value) {
  char ascii[kAddressTextMax];
  const std::size_t length = AddressTextAscii(value, ascii);
  return std::u16string(ascii, ascii + length);
}

}  // namespace velmora
