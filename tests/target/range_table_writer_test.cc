#include "target/range_table_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/ado.h"
#include "jet/lock_file.h"
#include "tests/support/fresh_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using testing::ExpectReadersAgree;
using testing::IpTableRows;
using testing::RealisticRange;
using testing::ScratchFolder;

constexpr char kTable[] = "IPTABLE";

// A fresh target made from the template the build puts beside the program.
std::string MakeTarget(const ScratchFolder& folder, const std::string& name = "target.mdb") {
  const std::string path = folder.File(name);
  testing::PrepareFreshTarget(path);
  return path;
}

void WriteRanges(RangeTableWriter& writer, const std::vector<RealisticRange>& ranges) {
  for (const RealisticRange& range : ranges) {
    writer.AddRange(AddressValue::FromWhole(range.start), range.country, range.local);
  }
}

struct CommitCase {
  const char* name;
  std::vector<RealisticRange> ranges;
};

class CommittedRowsTest : public ::testing::TestWithParam<CommitCase> {};

TEST_P(CommittedRowsTest, ReadersFindEveryRowEndedByTheNextStart) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  {
    RangeTableWriter writer;
    writer.OpenRangeTable(target, nullptr);
    WriteRanges(writer, GetParam().ranges);
    writer.FinishRangeTable();
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, IpTableRows(GetParam().ranges));
  EXPECT_FALSE(testing::FileExists(jet::LockFilePath(target)));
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
    writer.OpenRangeTable(target, nullptr);
    EXPECT_ANY_THROW(writer.FinishRangeTable());
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, {});
}

TEST(RangeTableWriterTest, FailureAfterSavedRowsLeavesTableEmpty) {
  ScratchFolder folder;
  const std::string target = MakeTarget(folder);
  RangeTableWriter writer;
  writer.OpenRangeTable(target, nullptr);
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
    EXPECT_ANY_THROW(writer.OpenRangeTable(folder.File("missing.mdb"), nullptr));
    bool between_ran = false;
    writer.CloseRangeTable([&] { between_ran = true; });
    EXPECT_TRUE(between_ran);
  }
  {
    // A row pending and the transaction open: released without a commit.
    RangeTableWriter writer;
    writer.OpenRangeTable(target, nullptr);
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
  writer.OpenRangeTable(target, nullptr, [&] {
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
  EXPECT_ANY_THROW(failing.OpenRangeTable(not_a_database, nullptr, [&] { ++hook_calls; }));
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
    writer.OpenRangeTable(target, nullptr);
    WriteRanges(writer, {{7, u"x", u"y"}});
    writer.FinishRangeTable();
    writer.CloseRangeTable();
  }
  ExpectReadersAgree(target, kTable, IpTableRows({{7, u"x", u"y"}}));
}

}  // namespace
}  // namespace velmora
