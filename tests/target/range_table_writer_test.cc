#include "target/range_table_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "convert/old_target.h"
#include "jet/ado.h"
#include "source/stream.h"
#include "target/prepare_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using testing::ExpectReadersAgree;
using testing::OracleRow;
using testing::ScratchFolder;

constexpr char kTable[] = "IPTABLE";

// A fresh target made from the template the build puts beside the program.
std::string MakeTarget(const ScratchFolder& folder, const std::string& name = "target.mdb") {
  const std::string path = folder.File(name);
  ReadingState state;
  state.SourceStream = std::make_unique<Stream>();
  PrepareTarget(state, path);
  return path;
}

struct Range {
  std::int64_t start;
  std::u16string country;
  std::u16string local;
};

void WriteRanges(RangeTableWriter& writer, const std::vector<Range>& ranges) {
  for (const Range& range : ranges) {
    writer.AddRange(AddressValue::FromWhole(range.start), range.country, range.local);
  }
}

std::string Utf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00u);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string Dotted(std::int64_t value) {
  const auto v = static_cast<std::uint64_t>(value);
  return std::to_string(v >> 24 & 0xFF) + "." + std::to_string(v >> 16 & 0xFF) + "." +
         std::to_string(v >> 8 & 0xFF) + "." + std::to_string(v & 0xFF);
}

// The rows the readers must find after the ranges were written and committed.
std::vector<OracleRow> ExpectedRows(const std::vector<Range>& ranges) {
  std::vector<OracleRow> rows;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const bool last = i + 1 == ranges.size();
    const std::int64_t end = last ? 4294967295 : ranges[i + 1].start - 1;
    rows.push_back({std::to_string(ranges[i].start), Dotted(ranges[i].start), std::to_string(end),
                    last ? "255.255.255.255" : Dotted(end), Utf8(ranges[i].country),
                    Utf8(ranges[i].local)});
  }
  return rows;
}

struct CommitCase {
  const char* name;
  std::vector<Range> ranges;
};

class CommittedRowsTest : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommittedRowsTest, ReadersFindEveryRowEndedByTheNextStart) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  {
    RangeTableWriter writer;
    writer.OpenRangeTable(target);
    WriteRanges(writer, GetParam().ranges);
    writer.FinishRangeTable();
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, ExpectedRows(GetParam().ranges));
  EXPECT_FALSE(testing::FileExists(LockFilePath(target)));
}

const std::u16string kLong255(255, u'x');
const std::u16string kChinese255(255, u'\u6D59');  // 浙

INSTANTIATE_TEST_SUITE_P(
    Cases, CommittedRowsTest,
    ::testing::Values(
        CommitCase{"OneRowAtZero", {{0, u"中国", u""}}},
        CommitCase{
            "ThreeRows",
            {{0, u"IANA", u"保留地址"}, {256, u"", u""}, {65536, u"澳大利亚", u"www.example.net"}}},
        // Equal starts: the first row ends below its own start, and nothing rejects it.
        CommitCase{
            "EqualStarts",
            {{16777216, u"美国", u""}, {16777216, u"美国", u"x"}, {4294967295, u"", u"top"}}},
        CommitCase{"LongestTexts", {{1, kLong255, kChinese255}, {2, kChinese255, kLong255}}},
        CommitCase{"EmptyTextsStayEmpty", {{0, u"", u""}, {10, u"", u""}}}),
    [](const ::testing::TestParamInfo<CommitCase>& case_info) {
      return std::string(case_info.param.name);
    });

TEST(RangeTableWriterTest, FinishWithoutAnyRowFailsAndCommitsNothing) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  {
    RangeTableWriter writer;
    writer.OpenRangeTable(target);
    EXPECT_ANY_THROW(writer.FinishRangeTable());
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, {});
}

TEST(RangeTableWriterTest, FailureAfterSavedRowsLeavesTableEmpty) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  RangeTableWriter writer;
  writer.OpenRangeTable(target);
  WriteRanges(writer, {{0, u"a", u"b"}, {100, u"c", u"d"}, {200, u"e", u"f"}, {300, u"g", u""}});
  // A text longer than the column is the platform's failure, met in the middle of a run.
  EXPECT_ANY_THROW(writer.AddRange(AddressValue::FromWhole(400), std::u16string(256, u'z'), u""));
  writer.CloseRangeTable();
  EXPECT_FALSE(jet::IsDatabaseHeld(target));
  ExpectReadersAgree(target, kTable, {});
}

TEST(RangeTableWriterTest, CloseIgnoresEveryStateAndLeavesNothingOpen) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  {
    // Never opened: both closes fail inside and are ignored.
    RangeTableWriter writer;
    writer.CloseRangeTable();
    writer.CloseRangeTable();
    EXPECT_ANY_THROW(writer.AddRange(AddressValue::FromWhole(1), u"", u""));
  }
  {
    // Opened on a missing file: the failure reaches the caller, the close still succeeds.
    RangeTableWriter writer;
    EXPECT_ANY_THROW(writer.OpenRangeTable(folder.File("missing.mdb")));
    bool between_ran = false;
    writer.CloseRangeTable([&] { between_ran = true; });
    EXPECT_TRUE(between_ran);
  }
  {
    // A row pending and the transaction open: released without a commit.
    RangeTableWriter writer;
    writer.OpenRangeTable(target);
    WriteRanges(writer, {{5, u"pending", u""}});
    EXPECT_TRUE(jet::IsDatabaseHeld(target));
    writer.CloseRangeTable();
    EXPECT_FALSE(jet::IsDatabaseHeld(target));
  }
  ExpectReadersAgree(target, kTable, {});
}

TEST(RangeTableWriterTest, StartTimeHookRunsAfterRowSetOpensBeforeTransaction) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  RangeTableWriter writer;
  int hook_calls = 0;
  writer.OpenRangeTable(target, [&] {
    ++hook_calls;
    EXPECT_TRUE(jet::IsDatabaseHeld(target));
  });
  EXPECT_EQ(hook_calls, 1);
  writer.CloseRangeTable();

  // When the table cannot be opened the hook is never reached.
  ScratchFolder other;
  const std::string not_a_database = other.File("plain.mdb");
  testing::WriteFileBytes(not_a_database, std::string(4096, '\0'));
  RangeTableWriter failing;
  EXPECT_ANY_THROW(failing.OpenRangeTable(not_a_database, [&] { ++hook_calls; }));
  EXPECT_EQ(hook_calls, 1);
  failing.CloseRangeTable();
}

// A path can carry ';' and quotes: it names the file and cannot add or change an option.
TEST(RangeTableWriterTest, PathWithConnectionStringSeparatorsNamesTheFile) {
  ScratchFolder folder;
#ifdef _WIN32
  // Windows allows neither a double quote nor a colon in a file name.
  const char kName[] = "a;Provider=Other;Password='x.mdb";
#else
  const char kName[] = "a;Provider=Other;Jet OLEDB:Database Password='x\".mdb";
#endif
  const std::string target = MakeTarget(folder, kName);
  {
    RangeTableWriter writer;
    writer.OpenRangeTable(target);
    WriteRanges(writer, {{7, u"x", u"y"}});
    writer.FinishRangeTable();
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, ExpectedRows({{7, u"x", u"y"}}));
}

}  // namespace
}  // namespace velmora
