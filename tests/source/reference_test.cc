// The fast reader against the literal reference reader, on generated sources and on
// hundreds of damaged copies of them, on texts of every shape, and on long texts that many
// ranges lead into: every entry and many offsets give the same state, and fail alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/reference_reader.h"
#include "tests/support/source_builder.h"
#include "tools/gensource/generator.h"

namespace velmora {
namespace {

constexpr int kMaxEntries = 300;  // entries compared per damaged file

// Runs a step on both states; the failures and the states afterwards must agree.
void ExpectSame(ReadingState& fast, ReadingState& slow, const std::function<void()>& fast_step,
                const std::function<void()>& slow_step, const std::string& where) {
  ASSERT_EQ(test::StepBoth(fast, slow, fast_step, slow_step).difference, "") << where;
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

// Texts of the shapes the reader decodes a block at a time (all pairs, all single bytes) and of
// shapes close to them, of every length around the block's, with the data ending anywhere
// from inside the text to far past it.
TEST(ReferenceReaderTest, FastReaderAgreesOnTextsOfEveryShapeAndLength) {
  std::mt19937 random(20261219);
  static constexpr unsigned char kLeads[] = {0x80, 0x81, 0xA1, 0xB0, 0xFE, 0xFF};
  static constexpr unsigned char kTrails[] = {0, 1, 0x20, 0x40, 0x7F, 0x80, 0xA1, 0xFF};
  static constexpr unsigned char kSingles[] = {1, 2, 0x20, 'a', 0x7F};
  auto pick = [&](const auto& table) {
    return static_cast<char>(table[random() % std::size(table)]);
  };
  for (int trial = 0; trial < 20000 && !HasFatalFailure(); ++trial) {
    const int shape = static_cast<int>(random() % 3);  // pairs, single bytes, or mixed
    const int units = static_cast<int>(random() % 40);
    std::string text;
    for (int i = 0; i < units; ++i) {
      const bool pair = shape == 0 || (shape == 2 && random() % 2 == 0);
      if (pair) {
        text += pick(kLeads);
        text += pick(kTrails);
      } else {
        text += pick(kSingles);
      }
    }
    // The first byte may not be a mode byte, or the text would be a redirect.
    if (!text.empty() && (text[0] == 1 || text[0] == 2)) text[0] = 'a';
    const std::int32_t offset = 12 + static_cast<std::int32_t>(random() % 4);
    std::string bytes(static_cast<std::size_t>(offset), '\0');
    bytes += text;
    bytes += '\0';
    for (int i = 0; i < 40; ++i) bytes += static_cast<char>(random() % 256);
    // The data ends anywhere from inside the text to 40 bytes past its end.
    bytes.resize(static_cast<std::size_t>(offset) + random() % (text.size() + 41));

    ReadingState fast, slow;
    OpenSourceFromBytes(fast, bytes);
    OpenSourceFromBytes(slow, bytes);
    ExpectSame(
        fast, slow, [&] { fast.CountryText = ReadLocationString(fast, offset); },
        [&] { slow.CountryText = test::ReferenceReadLocationString(slow, offset); },
        "trial " + std::to_string(trial));
  }
}

// Long texts, longer than the 255 characters DecodeRange keeps and spanning several blocks of
// what the reader learns of their ends, made of runs that matter to where a text ends: pairs
// whose trail may be zero, lead bytes only (of odd and even count), single bytes, spaces, and a
// rare zero. Ranges lead to places all over them, met in index order and again in a random
// order, so that remembered texts and ends are used as well as learned. The text is the last
// thing in the data, which may end inside it.
TEST(ReferenceReaderTest, FastReaderAgreesOnLongTextsReachedFromManyPlaces) {
  std::mt19937 random(20261220);
  static constexpr unsigned char kLeads[] = {0x80, 0x81, 0xA1, 0xB0, 0xD6, 0xFE, 0xFF};
  static constexpr unsigned char kTrails[] = {0, 1, 0x20, 0x40, 0x7F, 0x80, 0xA1, 0xFF};
  constexpr std::uint32_t kRanges = 40;
  constexpr std::uint32_t kRecordSize = 4 + 4 + 1;  // end address, redirect, empty local
  auto pick = [&](const auto& table) {
    return static_cast<char>(table[random() % std::size(table)]);
  };
  for (int trial = 0; trial < 60 && !HasFatalFailure(); ++trial) {
    std::string text;
    const std::size_t length = 600 + random() % 2500;
    while (text.size() < length) {
      const std::size_t run = 1 + random() % 300;
      switch (random() % 6) {
        case 0:
          for (std::size_t i = 0; i < run; ++i) (text += pick(kLeads)) += pick(kTrails);
          break;
        case 1:
          for (std::size_t i = 0; i < run; ++i) text += pick(kLeads);
          break;
        case 2:
          for (std::size_t i = 0; i < run; ++i) text += static_cast<char>(1 + random() % 0x7F);
          break;
        case 3:
          text += std::string(run * 2, ' ');
          break;
        case 4:
          if (random() % 4 == 0) text += '\0';
          break;
        default:
          for (std::size_t i = 0; i < run; ++i) (text += pick(kLeads)) += '\0';
          break;
      }
    }
    test::SourceBuilder b;
    const std::uint32_t entries = b.Offset() + kRanges * kRecordSize;
    const std::uint32_t text_at = entries + kRanges * static_cast<std::uint32_t>(kIndexEntrySize);
    std::vector<std::uint32_t> records;
    for (std::uint32_t i = 0; i < kRanges; ++i) {
      const auto place = text_at + static_cast<std::uint32_t>(random() % text.size());
      const std::uint8_t mode = random() % 2 == 0 ? 1 : 2;
      records.push_back(b.Record(test::Redirect(mode, place) + test::Raw({0})));
    }
    for (std::uint32_t i = 0; i < kRanges; ++i) b.Add(test::Le4(i << 8) + test::Le3(records[i]));
    b.SetHeader(entries, entries + (kRanges - 1) * static_cast<std::uint32_t>(kIndexEntrySize));
    std::string bytes = b.Build();
    ASSERT_EQ(bytes.size(), text_at);
    if (random() % 3 == 0) {
      bytes += text.substr(0, text.size() - random() % 8);  // ends inside the text
    } else {
      bytes += text + '\0';
      for (std::size_t i = random() % 8; i > 0; --i) bytes += static_cast<char>(random() % 256);
    }

    ReadingState fast, slow;
    OpenSourceFromBytes(fast, bytes);
    OpenSourceFromBytes(slow, bytes);
    std::vector<std::uint32_t> order(kRanges);
    for (std::uint32_t i = 0; i < kRanges; ++i) order[i] = i;
    for (int pass = 0; pass < 2 && !HasFatalFailure(); ++pass) {
      if (pass == 1) std::shuffle(order.begin(), order.end(), random);
      for (const std::uint32_t i : order) {
        const AddressValue entry =
            AddressValue::FromWhole(entries + i * static_cast<std::uint32_t>(kIndexEntrySize));
        ExpectSame(
            fast, slow, [&] { DecodeRange(fast, entry); },
            [&] { test::ReferenceDecodeRange(slow, entry); },
            "trial " + std::to_string(trial) + " entry " + std::to_string(i));
        if (HasFatalFailure()) break;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
