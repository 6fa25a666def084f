/*
 * Pins the bytes of index keys for text and 32-bit integers and checks that comparing those bytes
 * gives the order of the values. Two helpers start from an empty vector, so each result holds one
 * key alone. The order checks use the vector's own lexicographic comparison, which works on
 * unsigned bytes.
 */
#include "jet/index_key.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "jet/error.h"

namespace jet {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TextKey(std::u16string_view text) {
  Bytes key;
  AppendTextKey(text, key);
  return key;
}

Bytes LongKey(std::int32_t value) {
  Bytes key;
  AppendLongKey(value, key);
  return key;
}

TEST(IndexKey, TextKeysOfCatalogNames) {
  struct Case {
    std::u16string name;
    Bytes key;
  };
  // Each key is 0x7F, one byte per character, then 0x01 0x00: the seven letters of IPTABLE give 10
  // bytes, and the empty name keeps just the three framing bytes.
  const std::vector<Case> cases = {
      {u"Databases", {0x7F, 0x4F, 0x4A, 0x6D, 0x4A, 0x4C, 0x4A, 0x6B, 0x51, 0x6B, 0x01, 0x00}},
      {u"MSysObjects",
       {0x7F, 0x60, 0x6B, 0x76, 0x6B, 0x64, 0x4C, 0x5B, 0x51, 0x4D, 0x6D, 0x6B, 0x01, 0x00}},
      {u"IPTABLE", {0x7F, 0x59, 0x66, 0x6D, 0x4A, 0x4C, 0x5E, 0x51, 0x01, 0x00}},
      {u"Table09", {0x7F, 0x6D, 0x4A, 0x4C, 0x5E, 0x51, 0x36, 0x48, 0x01, 0x00}},
      {u"", {0x7F, 0x01, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextKey(c.name), c.key) << std::string(c.name.begin(), c.name.end());
  }
}

TEST(IndexKey, TextKeysIgnoreCaseAndSortAlphabetically) {
  EXPECT_EQ(TextKey(u"MSysACEs"), TextKey(u"msysaces"));
  // Every letter and digit in order: each key must sort after the one before.
  const std::u16string order = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The strict comparison also proves that no two of these characters share a code.
  for (std::size_t i = 1; i < order.size(); ++i) {
    EXPECT_LT(TextKey(order.substr(i - 1, 1)), TextKey(order.substr(i, 1))) << i;
  }
  // A shorter name sorts before its extensions ("Lv" < "LvProp") and the terminator keeps
  // "Lv" + anything after "Lv" alone.
  EXPECT_LT(TextKey(u"Lv"), TextKey(u"LvProp"));
  EXPECT_LT(TextKey(u"IPTABLE"), TextKey(u"MSysACEs"));
}

TEST(IndexKey, TextKeyRefusesCharactersWithoutCode) {
  // A hyphen, a space, an accented letter and a Chinese character must each throw, not be skipped
  // or replaced.
  for (const std::u16string& name : {std::u16string(u"my-table"), std::u16string(u"a b"),
                                     std::u16string(u"caf\u00E9"), std::u16string(u"\u8868")}) {
    EXPECT_THROW(TextKey(name), Error);
  }
  // Caught by hand because the message matters too: it must name the refused character by its code
  // point.
  try {
    TextKey(u"x_y");
    FAIL();
  } catch (const Error& e) {
    EXPECT_NE(std::string(e.what()).find("U+005F"), std::string::npos) << e.what();
  }
}

TEST(IndexKey, LongKeysAreBigEndianWithTheSignFlipped) {
  // Flipping the top bit turns 0x00000002 into 0x80000002 and -1, 0xFFFFFFFF, into 0x7FFFFFFF, so
  // negative values sort first.
  EXPECT_EQ(LongKey(2), (Bytes{0x7F, 0x80, 0x00, 0x00, 0x02}));
  EXPECT_EQ(LongKey(0x0F000001), (Bytes{0x7F, 0x8F, 0x00, 0x00, 0x01}));
  EXPECT_EQ(LongKey(-1), (Bytes{0x7F, 0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(LongKey(INT_MIN), (Bytes{0x7F, 0x00, 0x00, 0x00, 0x00}));
  EXPECT_EQ(LongKey(INT_MAX), (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Byte order is numeric order across the sign, as the catalog's negative ids need.
  const std::vector<std::int32_t> values = {INT_MIN, -32757, -1, 0, 1, 16, 0x0F000000, INT_MAX};
  for (std::size_t i = 1; i < values.size(); ++i) {
    EXPECT_LT(LongKey(values[i - 1]), LongKey(values[i])) << values[i];
  }
}

}  // namespace
}  // namespace jet
