// ReadLocationString over hand-stated files: texts, pairs, redirect chains and their two side
// effects, small offsets, the end of the data, and the chains that never reach a text.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "source/read_failure.h"
#include "source/source_reader.h"
#include "tests/support/source_builder.h"

namespace velmora {
namespace {

using test::Raw;
using ::testing::HasSubstr;

// Sentinels that no case expects a redirect to write: the modes stored are 2, the record offsets 8
// or 12. A field still holding its sentinel was therefore left alone by the read.
constexpr std::uint8_t kUntouchedMode = 7;
constexpr std::int32_t kUntouchedRecord = -100;

// Header whose first byte (0x41) is no redirect, then four filler bytes at 8 to 11, so that
// the bytes of each case start at offset 12.
const std::string kHead = Raw({0x41, 0, 0, 0, 0x41, 0, 0, 0}) + "pqrs";

// The sentinels go in after the source is opened, so that nothing opening may store in these two
// fields can hide them.
ReadingState Loaded(const std::string& file) {
  ReadingState state;
  OpenSourceFromBytes(state, file);
  state.RedirectMode = kUntouchedMode;
  state.RecordOffset = kUntouchedRecord;
  return state;
}

// A case that leaves out the last two fields expects no mode-2 redirect on its path, hence both
// sentinels unchanged.
struct TextCase {
  const char* name;
  std::string file;
  std::int32_t offset;
  std::u16string text;
  std::int64_t position;  // where the stream stands afterwards
  std::uint8_t redirect_mode = kUntouchedMode;
  std::int32_t record_offset = kUntouchedRecord;
};

// A mode-2 redirect at offset p stores 2 in RedirectMode and p - 4 in RecordOffset; mode 1 stores
// neither. In "mode 1 then mode 2", offset 12 leads to 16, whose mode-2 redirect records 16 - 4 =
// 12 and leads to 20. There "X" and its zero byte are read, leaving the stream at 22.
TEST(LocationTextTest, ReadsTextsAndFollowsRedirects) {
  const TextCase cases[] = {
      {"text ends at its zero byte", kHead + "AB" + Raw({0}) + "C", 12, u"AB", 15},
      {"text that starts with its zero byte", kHead + Raw({0}) + "X", 12, u"", 13},
      {"pair B0 A1", kHead + Raw({0xB0, 0xA1, 0}), 12, u"\u554A", 15},
      {"bytes 1, 2 and 7F inside a text are characters", kHead + Raw({'A', 1, 2, 0x7F, 0}), 12,
       u"A\u0001\u0002\u007F", 17},
      {"lead byte followed by zero takes it as trail", kHead + Raw({0xB0, 0, 'A', 0}), 12,
       u"\uFFFDA", 16},
      {"leads 80 and FF take a trail", kHead + Raw({0x80, 'A', 0xFF, 'B', 'C', 0}), 12,
       u"\uFFFD\uFFFDC", 18},
      {"lead byte as last byte is dropped", kHead + Raw({'A', 0xB0}), 12, u"A", 14},
      {"mode-1 redirect changes neither", kHead + Raw({1, 16, 0, 0}) + "Z" + Raw({0}), 12, u"Z",
       18},
      {"mode 1 then mode 2", kHead + Raw({1, 16, 0, 0, 2, 20, 0, 0}) + "X" + Raw({0}), 12, u"X", 22,
       2, 12},
      {"the last of two mode-2 redirects decides",
       kHead + Raw({2, 16, 0, 0, 2, 20, 0, 0}) + "Y" + Raw({0}), 12, u"Y", 22, 2, 12},
      {"redirect to 0 whose byte is no redirect", kHead + Raw({1, 0, 0, 0}), 12, u"", 1},
      {"redirect to 0 whose byte is 1 follows bytes 1 to 3",
       Raw({1, 20, 0, 0, 0x41, 0, 0, 0}) + "pqrs" + Raw({2, 0, 0, 0}) + "xxxx" + "T" + Raw({0}), 12,
       u"T", 22, 2, 8},
      {"offset 11 is empty", kHead + "A" + Raw({0}), 11, u"", 12},
      {"offset 5 reached through a redirect is empty", kHead + Raw({1, 5, 0, 0}), 12, u"", 6},
      {"offset 0 given", kHead, 0, u"", 1},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingState state = Loaded(c.file);
    EXPECT_EQ(ReadLocationString(state, c.offset), c.text);
    // The position also covers the empty results: an offset below 12 whose byte is no redirect
    // still consumes that one byte, so offset 11 ends at 12.
    EXPECT_EQ(state.SourceStream->Position(), c.position);
    EXPECT_EQ(state.RedirectMode, c.redirect_mode);
    EXPECT_EQ(state.RecordOffset, c.record_offset);
  }
}

// The three offset bytes, low byte first, replace the seven old ones in content and in size, and
// reading the text "Z" afterwards leaves them in place.
TEST(LocationTextTest, RedirectOffsetBytesReplaceByteBuffer) {
  ReadingState state = Loaded(kHead + Raw({1, 16, 0, 0}) + "Z" + Raw({0}));
  state.ByteBuffer = {9, 9, 9, 9, 9, 9, 9};
  ReadLocationString(state, 12);
  EXPECT_EQ(state.ByteBuffer, (std::vector<std::uint8_t>{16, 0, 0}));
}

// The offset named is that of the first missing byte, not where the read began: the redirect at 12
// has one offset byte at 13, and the failure names 14. Data ending after a whole pair fails,
// whereas the table above has a lone final lead byte ending the text without failure.
TEST(LocationTextTest, ReadsPastTheEndFailWithTheirOffset) {
  const struct {
    const char* name;
    std::string file;
    std::int32_t offset;
    const char* cause;
  } cases[] = {
      {"offset at the end", kHead + "AB", 14, "offset 14"},
      {"offset beyond the end", kHead, 1000, "offset 1000"},
      {"text with no zero byte", kHead + "AB", 12, "offset 14"},
      {"pair then the end with no zero byte", kHead + Raw({'A', 0xB0, 0xA1}), 12, "offset 15"},
      {"redirect offset bytes run past the end", kHead + Raw({1, 20}), 12, "offset 14"},
      {"redirect beyond the end", kHead + Raw({1, 0xFF, 0xFF, 0xFF}), 12, "offset 16777215"},
      {"small offset beyond a short file", Raw({0x41, 0, 0, 0, 0x41, 0, 0, 0}), 9, "offset 9"},
      {"redirect to itself", kHead + Raw({1, 12, 0, 0}), 12, "64 redirects"},
      {"two redirects to each other", kHead + Raw({2, 16, 0, 0, 1, 12, 0, 0}), 12, "64 redirects"},
      {"negative offset", kHead + "A", -1, "negative"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ReadingState state = Loaded(c.file);
    try {
      ReadLocationString(state, c.offset);
      // Reached only if the read returns; an exception of another type is not caught here and
      // fails the test too.
      ADD_FAILURE() << "no failure";
    } catch (const ReadFailure& failure) {
      EXPECT_THAT(failure.what(), HasSubstr(c.cause));
    }
  }
}

TEST(LocationTextTest, FollowsAtMostSixtyFourRedirects) {
  // A straight chain of n redirects, each to the next 4 bytes on, ending at a text.
  auto chain = [](int n) {
    std::string file = kHead;
    // Redirect i sits at 12 + 4 * i and points just past itself. With 64 of them the last is at
    // 264 and leads to 268, where "E" starts.
    for (int i = 0; i < n; ++i) file += test::Redirect(1, static_cast<std::uint32_t>(16 + 4 * i));
    return file + "E" + Raw({0});
  };
  ReadingState longest = Loaded(chain(kMaxRedirects));
  EXPECT_EQ(ReadLocationString(longest, 12), u"E");
  // One more redirect fails although a text does follow, so the limit counts redirects and does
  // not look for cycles.
  ReadingState too_long = Loaded(chain(kMaxRedirects + 1));
  EXPECT_THROW(ReadLocationString(too_long, 12), ReadFailure);
}

}  // namespace
}  // namespace velmora
