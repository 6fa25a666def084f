// The consistency check finds each kind of disagreement a writer can leave behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "jet/ado.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/data_page.h"
#include "jet/format.h"
#include "jet/index_page.h"
#include "jet/template_builder.h"
#include "tests/jet/test_tables.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using namespace format;
using testing::ReadFile;
using testing::WriteFile;

constexpr std::uint32_t kIpTable = template_plan::kRangeTableTdef;
constexpr std::uint32_t kFirstDataPage = template_plan::kPageCount;

std::uint8_t* PageOf(std::string& file, std::uint32_t page) {
  return reinterpret_cast<std::uint8_t*>(file.data()) + page * kPageSize;
}

class CheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = testing::ScratchFolder("check");
    const std::string path = (folder_ / "good.mdb").string();
    const std::vector<std::uint8_t> bytes = BuildTemplate();
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    Connection c;
    c.Open(BuildConnectionString(path));
    Recordset rs;
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    for (int i = 0; i < 2000; ++i) {
      rs.AddNew();
      rs.Fields("StartIPNum").SetValue(Currency{i * 10000LL});
      rs.Fields("Country").SetValue(u"中国");
      rs.Fields("Local").SetValue(u"");
      rs.Update();
    }
    c.CommitTrans();
    c.Close();
    good_ = ReadFile(path);
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }

  // The problems the check finds in the good file after change.
  std::vector<std::string> ProblemsAfter(const std::function<void(std::string&)>& change) {
    std::string bytes = good_;
    change(bytes);
    const std::string path = (folder_ / "changed.mdb").string();
    WriteFile(path, bytes);
    return CheckDatabase(path);
  }

  static fs::path folder_;
  static std::string good_;
};

fs::path CheckTest::folder_;
std::string CheckTest::good_;

TEST_F(CheckTest, PassesWhatTheEngineWrote) {
  const std::string path = (folder_ / "good.mdb").string();
  const CheckReport report = CheckDatabaseReport(path);
  EXPECT_TRUE(report.problems.empty()) << report.problems.front();
  ASSERT_EQ(report.tables.size(), 5u);
  EXPECT_EQ(report.tables.back().name, "IPTABLE");
  EXPECT_EQ(report.tables.back().rows, 2000u);
  EXPECT_GT(report.tables.back().data_pages, 1u);
}

TEST_F(CheckTest, FindsEachKindOfDisagreement) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    const char* problem;
  };
  const Case cases[] = {
      {"row count",
       [](std::string& f) {
         std::uint8_t* p = PageOf(f, kIpTable);
         Put32(p + kTdefRowCountOffset, Get32(p + kTdefRowCountOffset) + 1);
       },
       "counts 2001 rows, but its pages hold 2000"},
      {"free space",
       [](std::string& f) {
         std::uint8_t* p = PageOf(f, kFirstDataPage);
         Put16(p + kDataFreeSpaceOffset,
               static_cast<std::uint16_t>(Get16(p + kDataFreeSpaceOffset) + 2));
       },
       "free bytes"},
      {"page of another table",
       [](std::string& f) { Put32(PageOf(f, kFirstDataPage) + kDataOwnerOffset, 3); },
       "not a data page of the table"},
      {"used page called free",
       [](std::string& f) {
         std::uint8_t* p = PageOf(f, kGlobalMapPage);
         const std::size_t row = Get16(p + kDataOffsetTable) & kRowOffsetMask;
         p[row + kInlineBitmapOffset + kFirstDataPage / 8] |= 1u << (kFirstDataPage % 8);
       },
       "calls page 17 free"},
      {"page beyond the end called used",
       [](std::string& f) {
         std::uint8_t* p = PageOf(f, kGlobalMapPage);
         const std::size_t row = Get16(p + kDataOffsetTable) & kRowOffsetMask;
         const std::size_t pages = f.size() / kPageSize;
         p[row + kInlineBitmapOffset + pages / 8] &=
             static_cast<std::uint8_t>(~(1u << (pages % 8)));
       },
       "beyond the end of the file in use"},
      {"index key",
       [](std::string& f) {
         PageOf(f, template_plan::kObjectsByIdPage)[index_page::kFirstEntryOffset + 4] ^= 0x01;
       },
       "index"},
      {"corrupt row",
       [](std::string& f) {
         // Row 0 ends the page: its null mask (1 byte), the var count, then var 0's offset.
         Put16(PageOf(f, kFirstDataPage) + kPageSize - 1 - 2 - 2, 0x0FFF);
       },
       "row 0 on page 17"},
      {"truncated", [](std::string& f) { f.resize(f.size() - 100); }, "whole number of pages"},
      {"not a database", [](std::string& f) { f[0x14] = 0x03; }, "not of the Jet 4 format"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = ProblemsAfter(c.change);
    bool found = false;
    for (const std::string& p : problems) found = found || p.find(c.problem) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ": " << (problems.empty() ? "no problem" : problems.front());
  }
}

}  // namespace
}  // namespace jet
