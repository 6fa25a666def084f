// The fast reader against the literal reference reader, on generated sources and on
// hundreds of damaged copies of them: every entry and many offsets give the same state,
// and fail alike.
#include <gtest/gtest.h>

#include <random>

#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/reference_reader.h"
#include "tools/gensource/generator.h"

namespace velmora {
namespace {

constexpr int kMaxEntries = 300;  // entries compared per damaged file

// Runs step on both states; the failures and the states afterwards must agree.
template <typename Fast, typename Slow>
void ExpectSame(ReadingState& fast, ReadingState& slow, Fast fast_step, Slow slow_step,
                const std::string& where) {
  bool fast_failed = false, slow_failed = false;
  try {
    fast_step();
  } catch (const ReadFailure&) {
    fast_failed = true;
  }
  try {
    slow_step();
  } catch (const ReadFailure&) {
    slow_failed = true;
  }
  ASSERT_EQ(fast_failed, slow_failed) << where;
  ASSERT_EQ(test::CompareReadingStates(fast, slow, fast_failed), "") << where;
  // The text being read when a failure came is unspecified: both go on from the same.
  if (fast_failed) {
    slow.CountryText = fast.CountryText;
    slow.LocalText = fast.LocalText;
  }
}

void CompareAll(const std::string& bytes, std::mt19937& random, const std::string& name) {
  ReadingState fast, slow;
  try {
    OpenSourceFromBytes(fast, bytes);
  } catch (const ReadFailure&) {
    return;
  }
  OpenSourceFromBytes(slow, bytes);
  int walked = 0;
  for (AddressValue cursor = fast.FirstIndexOffset;
       cursor <= fast.LastIndexOffset && walked < kMaxEntries;
       cursor = cursor + AddressValue::FromWhole(kIndexEntrySize), ++walked) {
    ExpectSame(
        fast, slow, [&] { DecodeRange(fast, cursor); },
        [&] { test::ReferenceDecodeRange(slow, cursor); },
        name + " entry " + std::to_string(cursor.Whole()));
    if (::testing::Test::HasFatalFailure()) return;
  }
  const auto size = static_cast<std::int32_t>(bytes.size());
  for (int i = 0; i < 50; ++i) {
    const std::int32_t offset = static_cast<std::int32_t>(random() % (size + 20));
    ExpectSame(
        fast, slow, [&] { fast.CountryText = ReadLocationString(fast, offset); },
        [&] { slow.CountryText = test::ReferenceReadLocationString(slow, offset); },
        name + " text at " + std::to_string(offset));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ReferenceReaderTest, FastReaderAgreesOnGeneratedAndDamagedSources) {
  std::mt19937 random(20261218);
  const std::string source = gensource::GenerateSource({3000, 3});
  CompareAll(source, random, "generated");
  for (int copy = 0; copy < 500 && !HasFatalFailure(); ++copy) {
    std::string damaged = source;
    // A few bytes of the records or texts, and sometimes of the header, overwritten with
    // bytes that matter to the format: modes, small offsets, zero, lead bytes.
    const int changes = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < changes; ++i) {
      const std::size_t at = random() % 4 == 0 ? random() % 12 : random() % damaged.size();
      static constexpr unsigned char kBytes[] = {0, 1, 2, 3, 11, 12, 0x20, 0x80, 0xB0, 0xFF};
      damaged[at] =
          static_cast<char>(random() % 2 ? kBytes[random() % std::size(kBytes)] : random() % 256);
    }
    if (random() % 8 == 0) damaged.resize(random() % damaged.size());
    CompareAll(damaged, random, "copy " + std::to_string(copy));
  }
}

}  // namespace
}  // namespace velmora
