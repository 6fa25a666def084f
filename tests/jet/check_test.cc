// The consistency check finds each kind of disagreement a writer can leave behind, and reads a
// file without ever writing it.
#include <gtest/gtest.h>

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <filesystem>
#include <functional>
#include <string>

#include "jet/ado.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/data_page.h"
#include "jet/format.h"
#include "jet/index_page.h"
#include "jet/row_pointer.h"
#include "jet/template_builder.h"
#include "jet/transaction.h"
#include "target/range_table.h"
#include "tests/jet/test_tables.h"
#include "tests/support/page_edit.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
using namespace format;
using testing::ReadFile;
using testing::WriteFile;

constexpr std::uint32_t kIpTable = template_plan::kUserTableTdef;
constexpr std::uint32_t kFirstDataPage = template_plan::PageCount(1);

std::uint8_t* PageOf(std::string& file, std::uint32_t page) {
  return reinterpret_cast<std::uint8_t*>(file.data()) + page * kPageSize;
}

// Stores bytes as the value of a text column of one row, whatever they are.
void StoreText(std::string& file, std::uint32_t tdef_page, std::uint32_t page, std::size_t slot,
               std::u16string_view column, Bytes bytes) {
  velmora::testing::RewriteRow(file, tdef_page, page, slot,
                               [&](RowBuilder& row, const TableDefinition& t) {
                                 const std::uint16_t n = velmora::testing::ColumnNumber(t, column);
                                 row.SetBytes(n, bytes.data(), bytes.size());
                               });
}

class CheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = testing::ScratchFolder("check");
    good_ = WithRows((folder_ / "good.mdb").string(), 2000);
  }

  // The template at path with rows rows of IPTABLE, starting at 0, 1, 2...; its bytes.
  static std::string WithRows(const std::string& path, int rows) {
    const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
    Connection c;
    c.Open(BuildConnectionString(path));
    Recordset rs;
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    for (int i = 0; i < rows; ++i) {
      rs.AddNew();
      rs.Fields("StartIPNum").SetValue(Currency{i * 10000LL});
      rs.Fields("Country").SetValue(u"中国");
      rs.Fields("Local").SetValue(u"");
      rs.Update();
    }
    c.CommitTrans();
    c.Close();
    return ReadFile(path);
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
    std::string problem;
  };
  const std::string first_data_page = "page " + std::to_string(kFirstDataPage);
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
       "calls " + first_data_page + " free"},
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
       "row 0 on " + first_data_page},
      // Texts no writer stores: the check reads every row of every table.
      {"text of an odd length",
       [](std::string& f) {
         StoreText(f, kIpTable, kFirstDataPage, 0, u"Country", {0x2D, 0x4E, 0xFD});
       },
       "row 0 on " + first_data_page +
           " of IPTABLE: the text in Country has an odd number of bytes"},
      {"compressed text where the column allows none",
       [](std::string& f) {
         // MSysObjects' names are always plain; its first row names "Tables".
         StoreText(f, kCatalogTdefPage, template_plan::kObjectsDataPage, 0, u"Name",
                   {0xFF, 0xFE, 'T', 'a', 'b', 'l', 'e', 's'});
       },
       "the text in Name is stored compressed in a column that does not allow compression"},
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

// The leaves of IPTABLE's index, first to last, followed down from its root.
std::vector<std::uint32_t> IndexLeaves(std::string& file) {
  std::vector<std::uint32_t> level = {template_plan::kUserIndexRoot};
  for (;;) {
    std::vector<std::uint32_t> below;
    for (std::uint32_t p : level) {
      const IndexPage page =
          DecodeIndexPage(std::span<const std::uint8_t>(PageOf(file, p), kPageSize));
      if (page.header.leaf) return level;
      for (std::size_t i = 0; i < page.Count(); ++i) below.push_back(page.ChildPage(i));
      if (page.header.tail_page != 0) below.push_back(page.header.tail_page);
    }
    level = below;
  }
}

struct Entry {
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> pointer;
};

// Writes the index page anew with its entries changed by edit, keeping its header and prefix.
void EditIndexPage(std::string& file, std::uint32_t number,
                   const std::function<void(std::vector<Entry>&)>& edit) {
  std::uint8_t* bytes = PageOf(file, number);
  const IndexPage page = DecodeIndexPage(std::span<const std::uint8_t>(bytes, kPageSize));
  std::vector<Entry> entries;
  for (std::size_t i = 0; i < page.Count(); ++i) {
    const auto entry = page.Entry(i);
    const auto key = page.Key(i);
    entries.push_back({{key.begin(), key.end()}, {entry.begin() + key.size(), entry.end()}});
  }
  edit(entries);
  IndexPageWriter writer(bytes, page.header, page.prefix_length);
  for (const Entry& e : entries) {
    writer.Add(e.key.data(), e.key.size(), e.pointer.data(), e.pointer.size());
  }
  writer.Finish();
}

TEST_F(CheckTest, FindsADamagedIndex) {
  std::string good = good_;
  const std::vector<std::uint32_t> leaves = IndexLeaves(good);
  ASSERT_GE(leaves.size(), 3u) << "the index of 2000 rows needs several leaves";
  const std::string leaf0 = "page " + std::to_string(leaves[0]);
  struct Case {
    const char* name;
    std::function<void(std::string&)> change;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"swapped keys",
       [&](std::string& f) {
         EditIndexPage(f, leaves[0], [](auto& e) { std::swap(e[3].key, e[4].key); });
       },
       {"out of order at entry 4 of " + leaf0, "whose key is not that of row 4"}},
      {"broken link",
       [&](std::string& f) {
         Put32(PageOf(f, leaves[0]) + index_page::kNextPageOffset, leaves[2]);
       },
       {"linking on to page " + std::to_string(leaves[2]) + " instead of page " +
        std::to_string(leaves[1])}},
      {"wrong row pointer",
       [&](std::string& f) {
         EditIndexPage(f, leaves[0], [](auto& e) { e[5].pointer = e[6].pointer; });
       },
       {"two entries for row 6", "has no entry for row 5"}},
      {"row pointer beyond the file",
       [&](std::string& f) {
         EditIndexPage(f, leaves[0], [](auto& e) { e[5].pointer[0] = 0x7F; });
       },
       {"for row 5 on page 8323090, which holds no row of the table", "has no entry for row 5"}},
      {"node entry",
       [&](std::string& f) {
         EditIndexPage(f, template_plan::kUserIndexRoot, [](auto& e) { e[0].pointer[3] ^= 1; });
       },
       {"node entry 0 on page " + std::to_string(template_plan::kUserIndexRoot)}},
      {"damaged page",
       [&](std::string& f) { PageOf(f, leaves[1])[index_page::kFirstEntryOffset - 1] = 0xFF; },
       {"has a damaged page " + std::to_string(leaves[1])}},
      {"usage map",
       [&](std::string& f) {
         // The index's map: an inline map from page 0, the row after the table's two maps.
         const TableDefinition t = TableDefinition::DecodeFrom(PageOf(f, kIpTable), kPageSize);
         const RowPointer where = t.real_indexes[0].map;
         std::uint8_t* p = PageOf(f, where.page);
         const std::size_t row =
             Get16(p + kDataOffsetTable + kRowSlotSize * where.row) & kRowOffsetMask;
         p[row + kInlineBitmapOffset + leaves[0] / 8] &=
             static_cast<std::uint8_t>(~(1u << (leaves[0] % 8)));
       },
       {"usage map that leaves out its " + leaf0}},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = ProblemsAfter(c.change);
    for (const std::string& expected : c.problems) {
      bool found = false;
      for (const std::string& p : problems) found = found || p.find(expected) != std::string::npos;
      EXPECT_TRUE(found) << c.name << ": no \"" << expected << "\" in "
                         << ::testing::PrintToString(problems);
    }
  }
}

// The entries are held against the rows run by run of pages: a row whose key differs from its
// entry is found in the first run, in one between and in the last, each named.
TEST_F(CheckTest, FindsEveryRowWhoseEntryHoldsAnotherKeyWhereverItLies) {
  const std::string path = (folder_ / "long.mdb").string();
  std::string file = WithRows(path, 30000);
  std::vector<std::uint32_t> data_pages;
  for (std::uint32_t p = kFirstDataPage; p < file.size() / kPageSize; ++p) {
    if (PageOf(file, p)[kPageTypeOffset] == kPageData &&
        Get32(PageOf(file, p) + kDataOwnerOffset) == kIpTable) {
      data_pages.push_back(p);
    }
  }
  ASSERT_GT(data_pages.size(), 130u) << "the rows must fill more than two runs of pages";
  const std::vector<std::uint32_t> damaged = {data_pages.front(), data_pages[data_pages.size() / 2],
                                              data_pages.back()};
  for (std::uint32_t p : damaged) {
    velmora::testing::RewriteRow(
        file, kIpTable, p, 1, [](RowBuilder& row, const TableDefinition& t) {
          row.SetInteger(velmora::testing::ColumnNumber(t, u"StartIPNum"), -10000);
        });
  }
  WriteFile(path, file);
  const std::vector<std::string> problems = CheckDatabase(path);
  ASSERT_EQ(problems.size(), damaged.size()) << ::testing::PrintToString(problems);
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    EXPECT_NE(
        problems[i].find("whose key is not that of row 1 on page " + std::to_string(damaged[i])),
        std::string::npos)
        << problems[i];
  }
}

// The check reports a file past the format's limit; the engine's test hook lowers the limit
// so that no 2 GB file is needed.
TEST_F(CheckTest, FindsAFileLargerThanTheFormatAllows) {
  const std::string path = (folder_ / "good.mdb").string();
  const std::uint32_t pages = CheckDatabaseReport(path).pages;
  SetPageLimitForTesting(pages);
  EXPECT_TRUE(CheckDatabase(path).empty());
  SetPageLimitForTesting(pages - 1);
  const std::vector<std::string> problems = CheckDatabase(path);
  SetPageLimitForTesting(0);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "the file has " + std::to_string(pages) + " pages, more than the " +
                             std::to_string(pages - 1) + " (2 GB) a Jet 4 database may have");
}

// How the tests make a place where the file cannot be written, and check it there.
enum class Unwritable { kPermissions, kReadOnlyMount };

#ifdef __linux__
// Exit statuses of the child that checks the file.
constexpr int kChildConsistent = 0;
constexpr int kChildProblems = 1;
constexpr int kChildCouldWrite = 2;  // the file was writable after all: the case proves nothing
constexpr int kChildNoSetup = 3;     // the system does not let the test make the case
constexpr uid_t kNobody = 65534;

// In a child process, makes the file at path unwritable as asked (the file itself is already
// read-only by its permissions), shows that it is, then checks it.
int CheckUnwritableInChild(const std::string& path, const std::string& folder, Unwritable how) {
  const pid_t pid = fork();
  if (pid == 0) {
    int code = kChildNoSetup;
    if (how == Unwritable::kPermissions) {
      // Permissions bind everyone but the superuser, who is then given up.
      if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(kChildNoSetup);
    } else {
      // A mount namespace of the child's own, the folder bound onto itself read-only.
      if (unshare(CLONE_NEWNS) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(code);
      if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
          mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        _exit(code);
      }
    }
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd >= 0) _exit(kChildCouldWrite);
    try {
      code = CheckDatabaseReport(path).problems.empty() ? kChildConsistent : kChildProblems;
    } catch (...) {
      code = kChildProblems;
    }
    _exit(code);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif

// The check opens the file for reading only: it checks a file nobody may write, wherever it
// lies, and leaves its bytes and times as they were.
TEST_F(CheckTest, ChecksAFileItMayNotWriteAndLeavesItUntouched) {
  const fs::path folder = folder_ / "unwritable";
  fs::create_directories(folder);
  const fs::path file = folder / "target.mdb";
  WriteFile(file.string(), good_);
  const auto written = fs::last_write_time(file);
  fs::permissions(file, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);

  for (const Unwritable how : {Unwritable::kPermissions, Unwritable::kReadOnlyMount}) {
    const char* name = how == Unwritable::kPermissions ? "permissions" : "read-only mount";
#ifdef __linux__
    const int result = CheckUnwritableInChild(file.string(), folder.string(), how);
    if (result == kChildNoSetup) {
      ADD_FAILURE() << name << ": the test cannot make the file unwritable here";
      continue;
    }
    EXPECT_NE(result, kChildCouldWrite) << name << ": the file could be written";
    EXPECT_EQ(result, kChildConsistent) << name;
#else
    // Windows refuses every writer of a read-only file, administrators included (wine run as
    // root does not, so the refusal itself is not asserted); a read-only place the test cannot
    // make here.
    if (how == Unwritable::kReadOnlyMount) continue;
    const std::vector<std::string> problems = CheckDatabase(file.string());
    EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
#endif
  }
  // Nor does it write a file it could write, or one with problems.
  fs::permissions(file, fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(CheckDatabase(file.string()).empty());
  std::string damaged = good_;
  Put32(PageOf(damaged, kIpTable) + kTdefRowCountOffset, 1);
  const fs::path bad = folder / "damaged.mdb";
  WriteFile(bad.string(), damaged);
  const auto bad_written = fs::last_write_time(bad);
  EXPECT_FALSE(CheckDatabase(bad.string()).empty());
  EXPECT_EQ(ReadFile(file.string()), good_);
  EXPECT_EQ(fs::last_write_time(file), written);
  EXPECT_EQ(ReadFile(bad.string()), damaged);
  EXPECT_EQ(fs::last_write_time(bad), bad_written);
}

}  // namespace
}  // namespace jet
