// OpenSource, RangeCount and DecodeRange over fixtures from the source builder: every record
// mode, where each finds its local field, the top range, trimming and the cut, the reads that
// run past the end, and the work that long texts cost when many ranges lead into them.
#include "source/source_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>

#include "source/cp936.h"
#include "source/read_failure.h"
#include "source/text_ends.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/reference_reader.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using test::Cp936Text;
using test::Raw;
using test::Redirect;
using test::SourceBuilder;
using test::Text;
using ::testing::HasSubstr;

ReadingState Loaded(const std::string& file) {
  ReadingState state;
  OpenSourceFromBytes(state, file);
  return state;
}

struct Decoded {
  std::int64_t start;
  std::u16string country;
  std::u16string local;
  bool operator==(const Decoded&) const = default;
};

void PrintTo(const Decoded& d, std::ostream* os) {
  *os << d.start << " " << ::testing::PrintToString(d.country) << " "
      << ::testing::PrintToString(d.local);
}

Decoded DecodeAt(ReadingState& state, std::int64_t entry) {
  DecodeRange(state, AddressValue::FromWhole(entry));
  return {state.StartAddress.Whole(), state.CountryText, state.LocalText};
}

void ExpectFailure(const std::string& file, std::int64_t entry, const char* cause) {
  ReadingState state = Loaded(file);
  try {
    DecodeRange(state, AddressValue::FromWhole(entry));
    ADD_FAILURE() << "no failure";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr(cause));
  }
}

TEST(OpenSourceTest, ReadsTheHeaderOfAFile) {
  const std::string path = ::testing::TempDir() + "/open_source_header.dat";
  test::WriteBytes(path, Raw({0x10, 0x20, 0x30, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF}));
  ReadingState state;
  OpenSource(state, path);
  EXPECT_EQ(state.FirstIndexOffset.Whole(), 0xF0302010);  // four bytes, never negative
  EXPECT_EQ(state.LastIndexOffset.Whole(), 4294967295);
  EXPECT_EQ(state.ByteBuffer.size(), 8u);
  EXPECT_EQ(state.SourceStream->Position(), 8);
  EXPECT_THROW(OpenSource(state, path), ReadFailure);  // the stream must be closed first
  state.SourceStream->Close();
  OpenSource(state, path);
}

TEST(OpenSourceTest, FailsOnAMissingOrShortFile) {
  ReadingState missing;
  EXPECT_THROW(OpenSource(missing, ::testing::TempDir() + "/missing.dat"), ReadFailure);
  for (const std::string& file : {std::string(), std::string(7, 'x')}) {
    ReadingState state;
    try {
      OpenSourceFromBytes(state, file);
      ADD_FAILURE() << file.size() << " bytes opened";
    } catch (const ReadFailure& failure) {
      EXPECT_THAT(failure.what(), HasSubstr("shorter than its 8-byte header"));
    }
  }
}

TEST(RangeCountTest, RoundsTheEntriesBetweenTheOffsets) {
  const struct {
    std::int64_t first, last;
    std::int32_t count;
  } cases[] = {
      {100, 100, 1},
      {100, 114, 3},
      {100, 110, 2},
      {100, 111, 3},
      {100, 93, 0},
      {100, 0, -13},
      {0, 4294967295, 613566757},
  };
  for (const auto& c : cases) {
    ReadingState state;
    state.FirstIndexOffset = AddressValue::FromWhole(c.first);
    state.LastIndexOffset = AddressValue::FromWhole(c.last);
    EXPECT_EQ(RangeCount(state), c.count) << c.first << " " << c.last;
  }
}

TEST(DecodeRangeTest, EachModeFindsItsLocalField) {
  SourceBuilder b;
  const std::uint32_t usa = b.Add(Text(u"美国") + Text(u"不是这里"));
  const std::uint32_t area = b.Add(Text(u"电信"));
  const std::uint32_t usa_then_local = b.Add(Redirect(2, usa) + Text(u"纽约"));
  const std::uint32_t japan_tokyo = b.Add(Text(u"日本") + Text(u"东京"));
  const std::uint32_t japan_area = b.Add(Text(u"日本") + Redirect(2, area));
  const std::uint32_t via_mode1 = b.Add(Redirect(1, japan_tokyo));
  const Decoded expected[] = {
      {1, u"中国", u"北京"}, {2, u"", u"本地"},     {3, u"\u0003AB", u"L"}, {4, u"美国", u"加州"},
      {5, u"美国", u"电信"}, {6, u"美国", u"纽约"}, {7, u"日本", u"东京"},  {8, u"日本", u"电信"},
      {9, u"日本", u"东京"}, {10, u"中国", u""},
  };
  b.Entry(1, b.Record(Text(u"中国") + Text(u"北京")));       // texts in place
  b.Entry(2, b.Record(Raw({0}) + Text(u"本地")));            // R + 4 is 0: empty country
  b.Entry(3, b.Record(Raw({3, 'A', 'B', 0}) + Text(u"L")));  // mode 3 starts the text
  b.Entry(4, b.Record(Redirect(2, usa) + Text(u"加州")));    // local at R + 8
  b.Entry(5, b.Record(Redirect(2, usa) + Redirect(2, area)));
  b.Entry(6, b.Record(Redirect(1, usa_then_local)));  // P holds mode 2: local at P + 4
  b.Entry(7, b.Record(Redirect(1, japan_tokyo)));     // P holds the text: local behind it
  b.Entry(8, b.Record(Redirect(1, japan_area)));
  b.Entry(9, b.Record(Redirect(1, via_mode1)));              // mode 1 reached through mode 1
  b.Entry(10, b.Record(Text(u"中国") + Raw({1, 8, 0, 0})));  // local led to a small offset
  const std::string file = b.Build();

  ReadingState state = Loaded(file);
  const std::int64_t first = b.IndexOffset();
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(DecodeAt(state, first + 7 * static_cast<std::int64_t>(i)), expected[i]) << i;
  // Any order gives the same: nothing carries over from the entry decoded before.
  for (std::size_t i = std::size(expected); i-- > 0;)
    EXPECT_EQ(DecodeAt(state, first + 7 * static_cast<std::int64_t>(i)), expected[i]) << i;
}

TEST(DecodeRangeTest, SetsRecordOffsetAndRedirectModeAsTheReadsLeftThem) {
  SourceBuilder b;
  const std::uint32_t usa = b.Add(Text(u"美国"));
  const std::uint32_t p = b.Add(Redirect(2, usa) + Text(u"纽约"));
  const std::uint32_t record = b.Record(Redirect(1, p));
  b.Entry(0x01020304, record);
  ReadingState state = Loaded(b.Build());
  DecodeRange(state, AddressValue::FromWhole(b.IndexOffset()));
  EXPECT_EQ(state.StartAddress.Whole(), 0x01020304);
  EXPECT_EQ(state.RedirectMode, kModeCountryOnly);
  EXPECT_EQ(state.RecordOffset, static_cast<std::int32_t>(p) - 4);
}

TEST(DecodeRangeTest, TheTopRangeReadsItsTextsAgain) {
  // R + 4: mode 1 to R + 8, where "Ver " and "versions" make one country text; the local
  // field follows it at R + 21. Read again, the country starts at R + 12.
  auto top_record = [](SourceBuilder& b) {
    const std::uint32_t r = b.Offset();
    return b.Record(Redirect(1, r + 8) + "Ver versions" + Raw({0}) + "local" + Raw({0}));
  };
  const struct {
    std::uint32_t start;
    bool mode2;
    const char16_t* country;
  } cases[] = {
      {4294967039, false, u"Ver versions"},  // 255.255.254.255: decoded normally
      {4294967040, false, u"versions"},      // 255.255.255.0
      {4294967295, false, u"versions"},      // 255.255.255.255
      {4294967040, true, u"Ver versions"},   // a mode-2 record is decoded normally
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    SourceBuilder b;
    if (c.mode2) {
      const std::uint32_t country = b.Add(Text(u"Ver versions"));
      b.Entry(c.start, b.Record(Redirect(2, country) + "local" + Raw({0})));
    } else {
      b.Entry(c.start, top_record(b));
    }
    ReadingState state = Loaded(b.Build());
    EXPECT_EQ(DecodeAt(state, b.IndexOffset()), (Decoded{c.start, c.country, u"local"}));
  }
}

TEST(DecodeRangeTest, TheTopRangeTakesRecordOffsetAsTheLocalReadLeftIt) {
  // The local field behind the country text is a mode-2 redirect at X, which moves
  // RecordOffset to X - 4: the texts are read again at X + 17 (local) and X + 8 (country).
  SourceBuilder b;
  const std::uint32_t elsewhere = b.Add(Text(u"LL"));
  const std::uint32_t r = b.Offset();
  // R + 8: "CC"; X = R + 11: the redirect; X + 8 = R + 19: "K2"; X + 17 = R + 28: "L2".
  b.Record(Redirect(1, r + 8) + "CC" + Raw({0}) + Redirect(2, elsewhere) + "wxyz" + "K2" +
           Raw({0}) + "ffffff" + "L2" + Raw({0}));
  b.Entry(4294967040, r);
  ReadingState state = Loaded(b.Build());
  EXPECT_EQ(DecodeAt(state, b.IndexOffset()), (Decoded{4294967040, u"K2", u"L2"}));
  EXPECT_EQ(state.RecordOffset, static_cast<std::int32_t>(r) + 7);
}

TEST(DecodeRangeTest, TrimsSpacesAndCutsTo255Characters) {
  const std::u16string a300(300, u'a');
  const std::u16string space_at_255 = std::u16string(254, u'a') + u' ' + std::u16string(45, u'b');
  const struct {
    std::u16string stored, expected;
  } cases[] = {
      {u"  北京  ", u"北京"},
      {u"     ", u""},
      {u"\u3000北京\u3000", u"\u3000北京\u3000"},  // the ideographic space is kept
      {a300, std::u16string(255, u'a')},
      {u"   " + a300, std::u16string(255, u'a')},  // trimmed before the cut
      {space_at_255, std::u16string(254, u'a')},
      {std::u16string(255, u'z') + u"   ", std::u16string(255, u'z')},
  };
  for (const auto& c : cases) {
    SourceBuilder b;
    b.Entry(0, b.Record(Text(c.stored) + Text(c.stored)));
    ReadingState state = Loaded(b.Build());
    DecodeRange(state, AddressValue::FromWhole(b.IndexOffset()));
    EXPECT_EQ(state.CountryText, c.expected);
    EXPECT_EQ(state.LocalText, c.expected);
  }
}

TEST(DecodeRangeTest, ReadsPastTheEndFailWithTheirOffset) {
  SourceBuilder b;
  b.Entry(0, b.Record(Text(u"中国") + Text(u"北京")));
  const std::string file = b.Build();
  const auto size = static_cast<std::int64_t>(file.size());
  const std::string size_text = std::to_string(size);
  {
    SCOPED_TRACE("entry offset at the end");
    ExpectFailure(file, size, ("offset " + size_text).c_str());
  }
  {
    SCOPED_TRACE("entry that runs past the end");
    ExpectFailure(file.substr(0, file.size() - 2), b.IndexOffset(),
                  ("offset " + std::to_string(size - 2)).c_str());
  }
  {
    SCOPED_TRACE("entry offset above 2147483647");
    ExpectFailure(file, 2147483648, "2147483647");
  }
  {
    SCOPED_TRACE("entry offset 2147483647 itself");
    ExpectFailure(file, 2147483647, "offset 2147483647");
  }
  {
    SCOPED_TRACE("record offset past the end");
    SourceBuilder bad;
    bad.Entry(0, 0xFFFFF0);
    ExpectFailure(bad.Build(), bad.IndexOffset(), "offset 16777200");
  }
  {
    SCOPED_TRACE("record head that runs past the end");
    SourceBuilder bad;
    bad.Entry(0, bad.IndexOffset() + 3);  // 4 bytes before the end: no mode byte
    ExpectFailure(bad.Build(), bad.IndexOffset(),
                  ("offset " + std::to_string(bad.IndexOffset() + 7)).c_str());
  }
  {
    SCOPED_TRACE("text with no zero byte before the end");
    const std::string cut = Raw({8, 0, 0, 0, 8, 0, 0, 0}) + test::Le4(0) + test::Le3(15) +
                            test::Le4(0) + "AB";  // entry at 8, record at 15
    ExpectFailure(cut, 8, "offset 21");
  }
}

// A long text of the pair D6 D0 (U+4E2D) over and over, as stored, without its zero byte.
std::string Pairs(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += "\xD6\xD0";
  return bytes;
}

// What DecodeRange keeps of a text of more than 255 characters c.
std::u16string Kept(char16_t c) { return std::u16string(kMaxTextLength, c); }

TEST(DecodeRangeTest, ALongTextThatEveryRangeLeadsToIsDecodedOnce) {
  constexpr std::int64_t kTextBytes = 1 << 18;
  constexpr int kRanges = 100;
  SourceBuilder b;
  const std::uint32_t text = b.Add(Cp936Text(Pairs(kTextBytes / 2)));
  for (int i = 0; i < kRanges; ++i) b.Entry(i, b.Record(Redirect(2, text) + Raw({0})));
  ReadingState state = Loaded(b.Build());
  for (int i = 0; i < kRanges; ++i)
    ASSERT_EQ(DecodeAt(state, b.IndexOffset() + 7 * i), (Decoded{i, Kept(u'\u4E2D'), u""})) << i;
  // Walked once to its end, not once for every range.
  EXPECT_LE(state.Memory.bytes_walked, kTextBytes + TextEnds::kBlockSize);
}

TEST(DecodeRangeTest, RangesThatLeadToManyPlacesInsideOneLongTextWalkItAFewTimesInAll) {
  // Places of both parities: from an odd one the pairs are read as D0 D6, and the last pair
  // takes the text's zero byte as its trail, so that the text goes on through "本地" and ends
  // at its zero. Mode-1 records take their local text from behind the country text's end.
  constexpr std::int64_t kTextBytes = 1 << 18;
  constexpr int kRanges = 200;
  constexpr std::uint32_t kStride = 1297;
  SourceBuilder b;
  const std::uint32_t text =
      b.Add(Cp936Text(Pairs(kTextBytes / 2)) + Text(u"本地") + Text(u"外地"));
  for (int i = 0; i < kRanges; ++i) {
    const std::uint32_t place = text + static_cast<std::uint32_t>(i) * kStride;
    const bool mode1 = i / 2 % 2 == 1;
    b.Entry(i, b.Record(mode1 ? Redirect(1, place) : Redirect(2, place) + Raw({0})));
  }
  ReadingState state = Loaded(b.Build());
  const char16_t shifted = DecodeCp936Pair(0xD0, 0xD6);
  for (int i = 0; i < kRanges; ++i) {
    const bool even = i * kStride % 2 == 0;
    const std::u16string local = i / 2 % 2 == 0 ? u"" : even ? u"本地" : u"外地";
    ASSERT_EQ(DecodeAt(state, b.IndexOffset() + 7 * i),
              (Decoded{i, Kept(even ? u'\u4E2D' : shifted), local}))
        << i;
  }
  // Each way into the text walked once to its end; for every range, its kept characters and
  // less than two blocks more.
  EXPECT_LE(state.Memory.bytes_walked,
            2 * kTextBytes + kRanges * (2 * static_cast<std::int64_t>(kMaxTextLength) +
                                        2 * TextEnds::kBlockSize));
}

TEST(DecodeRangeTest, RangesThatLeadIntoALongRunOfSpacesWalkItOnce) {
  constexpr std::int64_t kSpaces = 1 << 16;
  constexpr int kRanges = 100;
  constexpr std::uint32_t kStride = 611;
  SourceBuilder b;
  const std::uint32_t spaces = b.Add(std::string(kSpaces, ' ') + Text(u"北京 "));
  // Behind the records (8 bytes each) and the index: where the spaces added below begin.
  const std::uint32_t to_the_end = b.Offset() + (8 + 7) * (kRanges + 1);
  for (int i = 0; i < kRanges; ++i)
    b.Entry(i, b.Record(Redirect(2, spaces + static_cast<std::uint32_t>(i) * kStride)));
  b.Entry(kRanges, b.Record(Redirect(2, to_the_end)));
  std::string file = b.Build();
  ASSERT_EQ(file.size(), to_the_end);
  file += std::string(kSpaces, ' ');  // spaces up to the end of the data, where reading fails
  ReadingState state = Loaded(file);
  for (int i = 0; i < kRanges; ++i)
    ASSERT_EQ(DecodeAt(state, b.IndexOffset() + 7 * i), (Decoded{i, u"北京", u""})) << i;
  EXPECT_LE(state.Memory.bytes_walked, kSpaces + kRanges * (TextEnds::kBlockSize + 8));
  EXPECT_THROW(DecodeAt(state, b.IndexOffset() + 7 * kRanges), ReadFailure);
  EXPECT_EQ(state.SourceStream->Position(), static_cast<std::int64_t>(file.size()));
}

// Sources read from files, through their mapping.
class SourceFileTest : public ::testing::Test {
 protected:
  ~SourceFileTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = folder_ + "/" + name;
    test::WriteBytes(path, bytes);
    return path;
  }

  std::string folder_ = testing::NewScratchFolder("velmora-source");
};

TEST_F(SourceFileTest, AnEmptyFileFailsAsShorterThanTheHeader) {
  ReadingState state;
  try {
    OpenSource(state, Write("empty.dat", ""));
    FAIL() << "opened";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("shorter than its 8-byte header"));
  }
}

// The mapping of a file whose size is a whole number of pages has no byte after the last: the
// fields that end there (the last index entry, a text whose last byte is a lead, a redirect's
// offset, a kept text's end) are read as the literal reader reads them. (A read past them is
// caught by the sanitized build, where bytes are held in a buffer of their exact size.)
TEST_F(SourceFileTest, FieldsThatEndAtTheEndOfAWholePageAreReadAsTheReferenceReadsThem) {
  constexpr std::size_t kFileSize = 2 * 4096;
  const std::string long_text = std::string(300, 'x') + "\xB0";  // its lead is the last byte
  const struct {
    const char* name;
    std::string tail;  // the file's last bytes
    bool long_text_last;
  } cases[] = {
      {"text whose last byte is a lead", "AB\xB0", false},
      {"text that runs to the end", "ABC", false},
      {"kept text whose last byte is a lead", long_text, false},
      {"kept text that runs to the end", long_text + "x", false},
      {"redirect whose offset is the last three bytes", "", true},
      {"last index entry", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SourceBuilder b;
    const std::uint32_t country = b.Add(Text(u"北京"));
    std::vector<std::uint32_t> records;
    records.push_back(b.Record(Text(u"中国") + Text(u"上海")));
    std::string file;
    if (c.tail.empty() && !c.long_text_last) {
      // The index last, padded before it so that it ends the file.
      b.Add(std::string(kFileSize - b.Offset() - 9 - 2 * 7, 'p'));  // a record, two entries
      b.Entry(1, records[0]);
      b.Entry(2, b.Record(Redirect(2, country) + Raw({0})));
      file = b.Build();
    } else {
      // The index first, then the field that ends the file; ranges lead to it in every way.
      const std::uint32_t entries = b.Offset();
      const std::uint32_t first_record = entries + 3 * 7;
      const std::uint32_t tail_at =
          static_cast<std::uint32_t>(kFileSize - (c.long_text_last ? 4 : c.tail.size()));
      const std::uint32_t tail_record = first_record + 9;
      b.Add(test::Le4(1) + test::Le3(records[0]) + test::Le4(2) + test::Le3(first_record) +
            test::Le4(3) + test::Le3(tail_record));
      b.Record(Redirect(2, tail_at) + Raw({0}));  // country at the end, local empty
      b.Record(Redirect(1, tail_at));             // country at the end, local behind it
      b.SetHeader(entries, entries + 2 * 7);
      b.Add(std::string(tail_at - b.Offset(), 'p'));
      b.Add(c.long_text_last ? Redirect(1, country) : c.tail);
      file = b.Build();
    }
    ASSERT_EQ(file.size(), kFileSize);
    ReadingState fast, slow;
    OpenSource(fast, Write("page.dat", file));
    OpenSourceFromBytes(slow, file);
    for (AddressValue entry = fast.FirstIndexOffset; entry <= fast.LastIndexOffset;
         entry = entry + AddressValue::FromWhole(kIndexEntrySize)) {
      EXPECT_EQ(test::StepBoth(
                    fast, slow, [&] { DecodeRange(fast, entry); },
                    [&] { test::ReferenceDecodeRange(slow, entry); })
                    .difference,
                "")
          << entry.Whole();
    }
  }
}

TEST_F(SourceFileTest, ASourceThatShrinksWhileItIsDecodedFailsCleanly) {
  SourceBuilder b;
  const std::uint32_t china = b.Add(Text(u"中国"));
  b.Add(std::string(6 * 4096, 'p'));
  for (int i = 0; i < 100; ++i) b.Entry(i, b.Record(Redirect(2, china) + Text(u"北京")));
  const std::string path = Write("shrinking.dat", b.Build());
  ReadingState state;
  OpenSource(state, path);
  const std::int64_t last = state.LastIndexOffset.Whole();
  EXPECT_EQ(DecodeAt(state, last), (Decoded{99, u"中国", u"北京"}));

  std::error_code refused;
  std::filesystem::resize_file(path, 4096, refused);
  if (refused) {
    // Windows refuses to shorten a mapped file: the source stays whole.
    EXPECT_EQ(DecodeAt(state, last), (Decoded{99, u"中国", u"北京"}));
    return;
  }
  try {
    DecodeAt(state, last);
    FAIL() << "decoded a lost page";
  } catch (const ReadFailure& failure) {
    EXPECT_THAT(failure.what(), HasSubstr("shorter"));
  }
  EXPECT_THROW(DecodeAt(state, b.IndexOffset()), ReadFailure);  // and so from then on
  EXPECT_THROW(ReadLocationString(state, 12), ReadFailure);
}

}  // namespace
}  // namespace velmora
