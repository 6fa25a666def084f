// The code page 936 table: well-known pairs, the pairs the code page leaves undefined, no pair
// that gives a space, and, where the platform has a converter, agreement with it on every pair.
#include "source/cp936.h"

#include <gtest/gtest.h>

#if VELMORA_HAVE_ICONV
#include <iconv.h>
#endif

namespace velmora {
namespace {

struct PairCase {
  std::uint8_t lead;
  std::uint8_t trail;
  char16_t expected;
};

TEST(Cp936Test, DecodesWellKnownPairs) {
  const PairCase cases[] = {
      {0xB0, 0xA1, u'\u554A'},  // 啊, the first level-1 hanzi
      {0xD6, 0xD0, u'\u4E2D'},  // 中
      {0xB9, 0xFA, u'\u56FD'},  // 国
      {0xB1, 0xB1, u'\u5317'},  // 北
      {0xBE, 0xA9, u'\u4EAC'},  // 京
      {0xA1, 0xA1, u'\u3000'},  // ideographic space
      {0xA3, 0xC1, u'\uFF21'},  // full-width A
      {0x81, 0x40, u'\u4E02'},  // first pair of the extension, trail below 0x80
      {0xF7, 0xFE, u'\u9F44'},  // last level-2 hanzi
  };
  for (const PairCase& c : cases)
    EXPECT_EQ(DecodeCp936Pair(c.lead, c.trail), c.expected)
        << std::hex << int{c.lead} << " " << int{c.trail};
}

// The reader skips a text's leading spaces as bytes 0x20, which holds only while no pair gives
// the space the trimming removes.
TEST(Cp936Test, NoPairGivesASpace) {
  for (int lead = kCp936FirstLead; lead < kCp936FirstLead + kCp936LeadCount; ++lead) {
    for (int trail = 0; trail < kCp936TrailCount; ++trail) {
      ASSERT_NE(DecodeCp936Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)),
                u' ')
          << std::hex << lead << " " << trail;
    }
  }
}

TEST(Cp936Test, UndefinedPairsGiveTheReplacementCharacter) {
  const PairCase cases[] = {
      {0x80, 0x41, kReplacementCharacter},  // lead 0x80 opens no double-byte character
      {0x80, 0xA1, kReplacementCharacter},
      {0xFF, 0xA1, kReplacementCharacter},  // nor does lead 0xFF
      {0xB0, 0x00, kReplacementCharacter},  // a zero byte taken as trail
      {0xB0, 0x3F, kReplacementCharacter},  // trails start at 0x40
      {0xB0, 0x7F, kReplacementCharacter},  // 0x7F is no trail
      {0xB0, 0xFF, kReplacementCharacter},  // nor is 0xFF
  };
  for (const PairCase& c : cases)
    EXPECT_EQ(DecodeCp936Pair(c.lead, c.trail), c.expected)
        << std::hex << int{c.lead} << " " << int{c.trail};
}

TEST(Cp936Test, EncodingIsTheInverseOfDecoding) {
  EXPECT_EQ(EncodeCp936(u"A啊中国\u3000"), "A\xB0\xA1\xD6\xD0\xB9\xFA\xA1\xA1");
  EXPECT_EQ(EncodeCp936(u"\u0E01"), std::nullopt);  // no pair for a Thai letter
}

#if VELMORA_HAVE_ICONV
// A stale or hand-edited table shows here: every pair must decode as the platform's
// converter decodes it.
TEST(Cp936Test, TableAgreesWithThePlatformConverter) {
  iconv_t converter = iconv_open("UTF-16LE", "CP936");
  ASSERT_NE(converter, reinterpret_cast<iconv_t>(-1));
  int defined = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0; trail <= 0xFF; ++trail) {
      char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      unsigned char out[8] = {};
      char* in_ptr = in;
      char* out_ptr = reinterpret_cast<char*>(out);
      std::size_t in_left = sizeof in;
      std::size_t out_left = sizeof out;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
      const bool ok = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left) !=
                          static_cast<std::size_t>(-1) &&
                      in_left == 0 && sizeof out - out_left == 2;
      const char16_t expected =
          ok ? static_cast<char16_t>(out[0] | out[1] << 8) : kReplacementCharacter;
      defined += ok;
      ASSERT_EQ(DecodeCp936Pair(static_cast<std::uint8_t>(lead), static_cast<std::uint8_t>(trail)),
                expected)
          << std::hex << lead << " " << trail;
    }
  }
  iconv_close(converter);
  EXPECT_GT(defined, 21000);  // the code page defines over 21,000 pairs
}
#endif

}  // namespace
}  // namespace velmora
