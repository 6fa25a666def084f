// Ranges decoded ahead on a second thread against DecodeRange on the same bytes: every entry
// leaves the same state behind and fails alike, at the same entry and not before, whatever the
// texts' lengths, on generated, damaged and cut sources, and when the run stops early.
#include "source/ranges_ahead.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/reference_reader.h"
#include "tests/support/source_builder.h"
#include "tools/gensource/generator.h"

namespace velmora {
namespace {

using test::Redirect;
using test::SourceBuilder;
using test::Text;

constexpr AddressValue kStep = AddressValue::FromWhole(kIndexEntrySize);

// Walks the index as the run does, decoding each entry ahead in one state and by DecodeRange
// in another, at most stop_after entries; returns how many failed.
int WalkBoth(const std::string& bytes, const std::string& name, int stop_after = -1) {
  ReadingState ahead_state;
  ReadingState direct;
  try {
    OpenSourceFromBytes(direct, bytes);
  } catch (const ReadFailure&) {
    return 0;
  }
  OpenSourceFromBytes(ahead_state, bytes);
  RangesAhead ahead(ahead_state);
  int failures = 0;
  int walked = 0;
  for (AddressValue cursor = direct.FirstIndexOffset;
       cursor <= direct.LastIndexOffset && walked != stop_after;
       cursor = cursor + kStep, ++walked) {
    const test::StepOutcome outcome = test::StepBoth(
        ahead_state, direct, [&] { ahead.Decode(ahead_state, cursor); },
        [&] { DecodeRange(direct, cursor); });
    EXPECT_EQ(outcome.difference, "") << name << " entry " << cursor.Whole();
    if (!outcome.difference.empty()) break;
    failures += outcome.failed ? 1 : 0;
  }
  return failures;
}

TEST(RangesAheadTest, AgreesWithDecodeRangeOnGeneratedSources) {
  // More ranges than the ring holds, so that the two sides wait for each other.
  for (const int ranges : {2, 300, 20000}) {
    EXPECT_EQ(WalkBoth(gensource::GenerateSource({ranges, 5}), std::to_string(ranges)), 0);
  }
}

TEST(RangesAheadTest, TextsOfAnyLengthAndFailuresComeAtTheirOwnRange) {
  SourceBuilder b;
  const std::uint32_t china = b.Add(Text(u"中国"));
  const std::uint32_t long_country = b.Add(Text(std::u16string(40, u'国')));
  for (std::uint32_t i = 0; i < 6000; ++i) {
    std::uint32_t record = 0;
    switch (i % 4) {
      case 0:  // short texts
        record = b.Record(Redirect(2, china) + Text(u"北京"));
        break;
      case 1:  // more characters than a slot holds
        record = b.Record(Redirect(2, long_country) + Text(std::u16string(30, u'a')));
        break;
      case 2:  // a text the decoder cuts to 255 characters
        record = b.Record(Text(std::u16string(300, u'x')) + Text(u""));
        break;
      default:  // both texts in place
        record = b.Record(Text(u"Hosting ") + Text(u" Cloud"));
        break;
    }
    // One entry near the end leads past the end of the file.
    b.Entry(i * 256, i == 5000 ? 0x00FFFFFF : record);
  }
  const std::string bytes = b.Build();
  EXPECT_EQ(WalkBoth(bytes, "mixed"), 1);
  // A run that stops early leaves the second thread nothing to wait for.
  EXPECT_EQ(WalkBoth(bytes, "stopped", 7), 0);
}

TEST(RangesAheadTest, AgreesOnDamagedAndCutSources) {
  std::mt19937 random(20260105);
  const std::string source = gensource::GenerateSource({2000, 9});
  int failures = 0;
  for (int copy = 0; copy < 60; ++copy) {
    std::string damaged = source;
    if (copy % 3 == 0) {
      damaged.resize(random() % source.size());  // cut short
    } else {
      for (int flip = 0; flip < 20; ++flip) {
        damaged[random() % damaged.size()] = static_cast<char>(random());
      }
    }
    failures += WalkBoth(damaged, "copy " + std::to_string(copy));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(failures, 0);  // the damage reached the reader
}

TEST(RangesAheadTest, EntriesOutOfOrderAreDecodedDirectly) {
  const std::string bytes = gensource::GenerateSource({500, 2});
  ReadingState ahead_state;
  ReadingState direct;
  OpenSourceFromBytes(ahead_state, bytes);
  OpenSourceFromBytes(direct, bytes);
  RangesAhead ahead(ahead_state);
  for (const std::int64_t index : {0, 1, 7, 3, 499}) {
    const AddressValue entry = direct.FirstIndexOffset + AddressValue::FromWhole(7 * index);
    EXPECT_EQ(test::StepBoth(
                  ahead_state, direct, [&] { ahead.Decode(ahead_state, entry); },
                  [&] { DecodeRange(direct, entry); })
                  .difference,
              "")
        << index;
  }
}

}  // namespace
}  // namespace velmora
