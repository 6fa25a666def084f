// The generated source that the benchmark and the README's sample use: the same bytes for the
// same seed, every range decodable, starts rising from 0 to the top range, records of every
// mode sharing texts, and the version record read again in the top range.
#include "tools/gensource/generator.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "source/source_reader.h"

namespace velmora {
namespace {

TEST(GenerateSourceTest, IsDeterministicAndDecodesThroughout) {
  const std::string bytes = gensource::GenerateSource({20000, 7});
  EXPECT_EQ(bytes, gensource::GenerateSource({20000, 7}));
  EXPECT_NE(bytes, gensource::GenerateSource({20000, 8}));

  ReadingState state;
  OpenSourceFromBytes(state, bytes);
  ASSERT_EQ(RangeCount(state), 20000);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::int64_t previous = -1;
  int modes[3] = {};  // record mode byte 1, 2, other
  int empty_locals = 0;
  std::set<std::u16string> countries;
  for (AddressValue cursor = state.FirstIndexOffset; cursor <= state.LastIndexOffset;
       cursor = cursor + AddressValue::FromWhole(kIndexEntrySize)) {
    DecodeRange(state, cursor);
    const std::int64_t start = state.StartAddress.Whole();
    ASSERT_GT(start, previous);
    previous = start;
    countries.insert(state.CountryText);
    empty_locals += state.LocalText.empty();
  }
  for (std::int64_t entry = state.FirstIndexOffset.Whole(); entry <= state.LastIndexOffset.Whole();
       entry += kIndexEntrySize) {
    const std::uint32_t record = data[entry + 4] | data[entry + 5] << 8 | data[entry + 6] << 16;
    const std::uint8_t mode = data[record + 4];
    ++modes[mode == kModeCountryAndLocal ? 0 : mode == kModeCountryOnly ? 1 : 2];
  }
  EXPECT_EQ(previous, 4294967040);  // the top range comes last
  EXPECT_EQ(state.CountryText, u"版本信息");
  EXPECT_EQ(state.LocalText, u"Velmora生成数据 种子7");
  for (int count : modes) EXPECT_GT(count, 100);
  EXPECT_GT(empty_locals, 100);
  EXPECT_GT(countries.size(), 100u);
}

// Past what records of their own for every range fit in 16 MiB, ranges share records: the
// records stay within the reach of 3-byte offsets, and every range still decodes.
TEST(GenerateSourceTest, LargeSourcesShareRecordsWithinTheirReach) {
  constexpr std::int64_t kRanges = 1600000;
  std::string bytes;
  std::size_t pieces = 0;
  gensource::WriteSource({kRanges, 3}, [&](std::string_view piece) {
    bytes.append(piece);
    ++pieces;
  });
  EXPECT_GT(pieces, 2u);  // written as it is made
  ReadingState state;
  OpenSourceFromBytes(state, bytes);
  ASSERT_EQ(RangeCount(state), kRanges);
  EXPECT_LE(state.FirstIndexOffset.Whole(), 0xFFFFFF);  // every record within 3-byte reach
  std::int64_t previous = -1;
  std::set<std::int64_t> records;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  for (AddressValue cursor = state.FirstIndexOffset; cursor <= state.LastIndexOffset;
       cursor = cursor + AddressValue::FromWhole(kIndexEntrySize)) {
    DecodeRange(state, cursor);
    ASSERT_GT(state.StartAddress.Whole(), previous);
    previous = state.StartAddress.Whole();
    const std::int64_t entry = cursor.Whole();
    records.insert(data[entry + 4] | data[entry + 5] << 8 | data[entry + 6] << 16);
  }
  EXPECT_EQ(previous, 4294967040);
  EXPECT_EQ(state.LocalText, u"Velmora生成数据 种子3");
  EXPECT_LT(records.size(), static_cast<std::size_t>(kRanges));  // shared
  EXPECT_GT(records.size(), static_cast<std::size_t>(kRanges / 2));
}

TEST(GenerateSourceTest, RefusesFewerThanTwoRangesAndMoreThanTheIndexReaches) {
  EXPECT_THROW(gensource::GenerateSource({1, 1}), std::invalid_argument);
  EXPECT_THROW(gensource::GenerateSource({std::int64_t{1} << 32, 1}), std::invalid_argument);
}

}  // namespace
}  // namespace velmora
