// AddressText over the values the run passes: starts from 0 to 4294967295 and a start
// minus one, -1 included.
#include "source/address_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace velmora {
namespace {

std::string Ascii(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(AddressTextTest, GivesTheDottedText) {
  const struct {
    std::int64_t value;
    const char* expected;
  } cases[] = {
      {0, "0.0.0.0"},
      {255, "0.0.0.255"},
      {256, "0.0.1.0"},
      {65535, "0.0.255.255"},
      {16777216, "1.0.0.0"},
      {16909060, "1.2.3.4"},
      {2130706433, "127.0.0.1"},
      {2147483648, "128.0.0.0"},
      {4294967040, "255.255.255.0"},
      {4294967295, "255.255.255.255"},
      {-1, "0.0.0.-1"},         // the end of a range before one that starts at 0
      {4294967296, "0.0.0.0"},  // one past the top: the last octet's remainder is 0
      // Beyond what the run passes, the split still keeps its sign and drops the excess.
      {-255, "0.0.0.-255"},
      {-256, "0.0.-1.0"},
      {4294967297, "0.0.0.1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ascii(AddressText(AddressValue::FromWhole(c.value))), c.expected) << c.value;
    char ascii[kAddressTextMax];
    const std::size_t length = AddressTextAscii(AddressValue::FromWhole(c.value), ascii);
    EXPECT_EQ(std::string(ascii, length), c.expected) << c.value;
    char16_t utf16[kAddressTextMax];
    const std::size_t units = AddressTextUtf16(AddressValue::FromWhole(c.value), utf16);
    EXPECT_EQ(Ascii(std::u16string(utf16, units)), c.expected) << c.value;
  }
}

TEST(AddressTextTest, OctetsAreTheFourBytesAcrossTheAddressSpace) {
  // A stride prime to 256 visits every value of each octet many times.
  for (std::int64_t value = 0; value <= 4294967295; value += 65521) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::string expected = std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 255) +
                                 "." + std::to_string((v >> 8) & 255) + "." +
                                 std::to_string(v & 255);
    ASSERT_EQ(Ascii(AddressText(AddressValue::FromWhole(value))), expected) << value;
  }
}

}  // namespace
}  // namespace velmora
