// The index the engine keeps on IPTABLE: built anew at every commit over all rows, as deep as
// the rows need, in key order with equal keys in row order, within the page limit, reusing
// the old index's pages, and found through by seeks that read only the pages on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "jet/ado.h"
#include "jet/bytes.h"
#include "jet/check.h"
#include "jet/data_page.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/index_seek.h"
#include "jet/row.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/template_builder.h"
#include "jet/transaction.h"
#include "jet/usage_map.h"
#include "target/range_table.h"
#include "tests/jet/test_tables.h"
#include "tests/support/page_edit.h"
#include "tests/support/realistic_ranges.h"

namespace jet {
namespace {

namespace fs = std::filesystem;
namespace plan = template_plan;
using namespace format;
using testing::ReadFile;
using testing::WriteFile;

constexpr std::int64_t kScale = 10000;

class IndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ =
        testing::ScratchFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path_ = (folder_ / "target.mdb").string();
    const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
    WriteFile(path_, std::string(bytes.begin(), bytes.end()));
  }
  void TearDown() override {
    SetPageLimitForTesting(0);
    fs::remove_all(folder_);
  }

  // Appends one row per start in one transaction (a null start leaves StartIPNum null).
  void Append(const std::vector<std::optional<std::int64_t>>& starts,
              const std::u16string& country = u"中国") {
    Connection c;
    c.Open(BuildConnectionString(path_));
    Recordset rs;
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    for (const auto& start : starts) {
      rs.AddNew();
      if (start) rs.Fields("StartIPNum").SetValue(Currency{*start * kScale});
      rs.Fields("Country").SetValue(country);
      rs.Update();
    }
    c.CommitTrans();
  }

  // The file as it is now, and its pages.
  void Load() { file_ = ReadFile(path_); }
  const std::uint8_t* PageOf(std::uint32_t page) const {
    return reinterpret_cast<const std::uint8_t*>(file_.data()) + std::size_t{page} * kPageSize;
  }
  PageReadFunction Reader() const {
    return [this](std::uint32_t page, std::uint8_t* out) {
      if (std::size_t{page} * kPageSize >= file_.size()) throw Error("page beyond the file");
      std::memcpy(out, PageOf(page), kPageSize);
    };
  }
  TableDefinition Table() const {
    return TableDefinition::DecodeFrom(PageOf(plan::kUserTableTdef), kPageSize);
  }
  IndexPage Page(std::uint32_t page) const { return DecodeIndexPage({PageOf(page), kPageSize}); }
  // The pages of the index level by level, the root first.
  std::vector<std::vector<std::uint32_t>> Levels() const {
    std::vector<std::vector<std::uint32_t>> levels = {{Table().real_indexes[0].root_page}};
    while (!Page(levels.back().front()).header.leaf) {
      std::vector<std::uint32_t> below;
      for (std::uint32_t p : levels.back()) {
        const IndexPage page = Page(p);
        for (std::size_t i = 0; i < page.Count(); ++i) below.push_back(page.ChildPage(i));
        if (page.header.tail_page != 0) below.push_back(page.header.tail_page);
      }
      levels.push_back(below);
    }
    return levels;
  }
  // Every leaf entry in order: its key, its row page and row number.
  struct Entry {
    std::vector<std::uint8_t> key;
    std::uint32_t page;
    std::uint8_t row;
    friend bool operator==(const Entry&, const Entry&) = default;
  };
  std::vector<Entry> LeafEntries() const {
    std::vector<Entry> out;
    const auto levels = Levels();
    for (std::uint32_t p : levels.back()) {
      const IndexPage page = Page(p);
      for (std::size_t i = 0; i < page.Count(); ++i) {
        const auto key = page.Key(i);
        out.push_back({{key.begin(), key.end()}, page.RowPage(i), page.RowNumber(i)});
      }
    }
    return out;
  }
  // The StartIPNum of the row an entry points at, or nullopt when it is null.
  std::optional<std::int64_t> StartOf(std::uint32_t page, std::uint8_t row) const {
    const TableDefinition t = Table();
    const RowLayout layout(t);
    const DataPageReader reader(PageOf(page));
    const RowReader r(layout, reader.RowData(row), reader.Slot(row).size);
    if (r.IsNull(0)) return std::nullopt;
    return r.Integer(0) / kScale;
  }
  void ExpectConsistent() const {
    for (const std::string& p : CheckDatabase(path_)) ADD_FAILURE() << p;
  }

  fs::path folder_;
  std::string path_;
  std::string file_;
};

std::vector<std::uint8_t> CurrencyKey(std::int64_t start) {
  std::vector<std::uint8_t> key;
  AppendCurrencyKey(start * kScale, key);
  return key;
}

TEST_F(IndexTest, OneRowGivesARootLeafWithOneEntry) {
  Append({7});
  Load();
  EXPECT_EQ(Table().real_indexes[0].root_page, plan::kUserIndexRoot);
  EXPECT_EQ(Table().real_indexes[0].unique_count, 1u);
  ASSERT_EQ(Levels().size(), 1u);
  const std::vector<Entry> expected = {{CurrencyKey(7), plan::PageCount(1), 0}};
  EXPECT_EQ(LeafEntries(), expected);
  // As Jet writes the key of a currency value: flag, then the count of ten-thousandths
  // big-endian with the sign bit flipped.
  EXPECT_EQ(CurrencyKey(7),
            (std::vector<std::uint8_t>{0x7F, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x11, 0x70}));
  ExpectConsistent();
}

// Keys in any order, repeated keys and nulls: nulls first, equal keys in row order.
TEST_F(IndexTest, EntriesFollowTheKeysThenTheRowOrder) {
  Append({5, 3, std::nullopt, 5, 1, std::nullopt, 3});
  Load();
  const std::uint32_t data = plan::PageCount(1);
  std::vector<std::uint8_t> null_key;
  AppendNullKey(null_key);
  const std::vector<Entry> expected = {{null_key, data, 2},       {null_key, data, 5},
                                       {CurrencyKey(1), data, 4}, {CurrencyKey(3), data, 1},
                                       {CurrencyKey(3), data, 6}, {CurrencyKey(5), data, 0},
                                       {CurrencyKey(5), data, 3}};
  EXPECT_EQ(LeafEntries(), expected);
  EXPECT_EQ(Table().real_indexes[0].unique_count, 4u);  // null, 1, 3, 5
  ExpectConsistent();
}

// A million rows need leaves, node pages and a root above them; every seek finds the row
// with the greatest start at or below the key.
TEST_F(IndexTest, AMillionRowsGiveSeveralLevelsThatSeeksFollow) {
  constexpr std::int64_t kRows = 1000000;
  velmora::testing::RealisticRanges ranges(kRows, 42);
  std::vector<std::int64_t> starts;
  {
    Connection c;
    c.Open(BuildConnectionString(path_));
    Recordset rs;
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    for (std::int64_t i = 0; i < kRows; ++i) {
      const velmora::testing::RealisticRange r = ranges.Next();
      starts.push_back(r.start);
      rs.AddNew();
      rs.Fields("StartIPNum").SetValue(Currency{r.start * kScale});
      rs.Fields("Country").SetValue(r.country);
      rs.Update();
    }
    c.CommitTrans();
  }
  Load();
  const auto levels = Levels();
  EXPECT_GE(levels.size(), 3u);
  EXPECT_EQ(levels.front().size(), 1u);
  EXPECT_EQ(Table().real_indexes[0].unique_count, kRows);
  ExpectConsistent();

  IndexSeek seek(Reader(), plan::kUserTableTdef, Table().real_indexes[0].root_page);
  std::mt19937_64 random(7);
  std::vector<std::int64_t> addresses = {0, starts.back(), 4294967295};
  for (int i = 0; i < 3000; ++i) {
    const std::int64_t s = starts[random() % starts.size()];
    addresses.push_back(s);
    addresses.push_back(s - 1);
    addresses.push_back(static_cast<std::int64_t>(random() % 4294967296ull));
  }
  for (const std::int64_t address : addresses) {
    std::vector<std::uint8_t> key;
    AppendCurrencyKey(address * kScale, key);
    const auto found = seek.LastAtOrBelow(key);
    const auto above = std::upper_bound(starts.begin(), starts.end(), address);
    if (above == starts.begin()) {
      EXPECT_FALSE(found) << address;
      continue;
    }
    ASSERT_TRUE(found) << address;
    EXPECT_EQ(StartOf(found->page, found->row), *(above - 1)) << address;
  }
}

// Rows in key order have their leaves written as they come; a key that falls after many
// leaves went out makes the commit sort all keys instead, in the pages those leaves took.
TEST_F(IndexTest, AKeyThatFallsLateIsSortedInAtCommit) {
  std::vector<std::optional<std::int64_t>> starts;
  for (std::int64_t i = 0; i < 30000; ++i) starts.push_back(2 * i + 1);
  starts.push_back(0);  // below everything written so far
  for (std::int64_t i = 30000; i < 40000; ++i) starts.push_back(2 * i + 1);
  Append(starts);
  Load();
  const std::vector<Entry> entries = LeafEntries();
  ASSERT_EQ(entries.size(), starts.size());
  EXPECT_EQ(entries.front().key, CurrencyKey(0));
  for (std::size_t i = 1; i < entries.size(); ++i) {
    ASSERT_EQ(entries[i].key, CurrencyKey(static_cast<std::int64_t>(2 * i - 1))) << i;
  }
  ExpectConsistent();
  // The same rows in order take no more pages: the leaves written early were written over.
  const std::size_t pages = file_.size() / kPageSize;
  fs::remove(path_);
  const std::vector<std::uint8_t> bytes = BuildTemplate(velmora::range_table::Shape());
  WriteFile(path_, std::string(bytes.begin(), bytes.end()));
  std::sort(starts.begin(), starts.end());
  Append(starts);
  Load();
  EXPECT_LE(pages, file_.size() / kPageSize + 1);
}

// A later transaction builds the index over all rows again, in the old index's pages first:
// the root stays where the definition names it and no page of the old tree is left over.
TEST_F(IndexTest, ALaterTransactionRebuildsOverAllRowsInTheOldPages) {
  std::vector<std::optional<std::int64_t>> first, second;
  for (std::int64_t i = 0; i < 20000; ++i) first.push_back(i * 10);
  for (std::int64_t i = 20000; i-- > 0;) second.push_back(i * 10 + 5);  // falling, between
  Append(first);
  Load();
  std::set<std::uint32_t> old_pages;
  for (const auto& level : Levels()) old_pages.insert(level.begin(), level.end());
  const std::size_t old_file_pages = file_.size() / kPageSize;

  Append(second, u"再");
  Load();
  EXPECT_EQ(Table().real_indexes[0].root_page, plan::kUserIndexRoot);
  std::set<std::uint32_t> pages;
  for (const auto& level : Levels()) pages.insert(level.begin(), level.end());
  for (std::uint32_t p : old_pages) EXPECT_TRUE(pages.count(p)) << "page " << p << " left over";
  const std::vector<Entry> entries = LeafEntries();
  ASSERT_EQ(entries.size(), 40000u);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ASSERT_EQ(entries[i].key, CurrencyKey(static_cast<std::int64_t>(i) * 5)) << i;
  }
  EXPECT_EQ(Table().real_indexes[0].unique_count, 40000u);
  // New pages: the second transaction's data pages and the index pages the old tree lacked.
  EXPECT_LT(file_.size() / kPageSize, 2 * old_file_pages);
  ExpectConsistent();
}

// Rows that other writers moved or deleted are indexed as they stand when a later transaction
// builds the index anew: a moved row under its own slot with its key, a deleted row not at all.
TEST_F(IndexTest, ALaterTransactionIndexesRowsOthersMovedOrDeleted) {
  std::vector<std::optional<std::int64_t>> first, second;
  for (std::int64_t i = 0; i < 2000; ++i) first.push_back(i * 10);
  for (std::int64_t i = 0; i < 500; ++i) second.push_back(i * 10 + 5);
  Append(first);
  Load();
  const std::uint32_t data = plan::PageCount(1);  // the first data page follows the template
  const std::optional<std::int64_t> moved_first = StartOf(data, 3);
  const std::optional<std::int64_t> moved_second = StartOf(data + 1, 0);
  ASSERT_TRUE(moved_first && moved_second);
  // Jet's deletions make the room that a move needs on a full page.
  velmora::testing::DeleteRow(file_, plan::kUserTableTdef, data, 5,
                              velmora::testing::Deletion::kJet);
  velmora::testing::DeleteRow(file_, plan::kUserTableTdef, data + 1, 2,
                              velmora::testing::Deletion::kJet);
  velmora::testing::DeleteRow(file_, plan::kUserTableTdef, data + 1, 1,
                              velmora::testing::Deletion::kFlagOnly);
  velmora::testing::MoveRowWithinPage(file_, data, 3);
  velmora::testing::MoveRowWithinPage(file_, data + 1, 0);
  WriteFile(path_, file_);
  ExpectConsistent();

  Append(second);
  Load();
  ExpectConsistent();
  const std::vector<Entry> entries = LeafEntries();
  EXPECT_EQ(entries.size(), first.size() + second.size() - 3);
  std::size_t found = 0;
  for (const Entry& e : entries) {
    EXPECT_FALSE(e.page == data && e.row == 5) << "an entry for a deleted row";
    EXPECT_FALSE(e.page == data + 1 && (e.row == 1 || e.row == 2)) << "an entry for a deleted row";
    if (e.page == data && e.row == 3) {
      EXPECT_EQ(e.key, CurrencyKey(*moved_first));
      ++found;
    }
    if (e.page == data + 1 && e.row == 0) {
      EXPECT_EQ(e.key, CurrencyKey(*moved_second));
      ++found;
    }
  }
  EXPECT_EQ(found, 2u) << "the moved rows keep their entries under their own slots";
}

// The old index's pages that a later transaction writes over are in use afterwards, even where
// another writer left the file calling one of them free.
TEST_F(IndexTest, PagesOfTheOldIndexThatAreWrittenOverAreInUse) {
  std::vector<std::optional<std::int64_t>> first, second;
  for (std::int64_t i = 0; i < 2000; ++i) first.push_back(i * 10);
  for (std::int64_t i = 0; i < 100; ++i) second.push_back(i * 10 + 5);
  Append(first);
  Load();
  const std::uint32_t leaf = Levels().back().front();
  const RowPointer global{kGlobalMapPage, 0};
  UsageMap map = velmora::testing::UsageMapAt(file_, global);
  ASSERT_EQ(map.type, kMapInline);
  const std::uint32_t bit = leaf - map.start_page;
  map.bitmap.at(bit / 8) |= static_cast<std::uint8_t>(1u << (bit % 8));
  velmora::testing::ReplaceUsageMap(file_, global, map);
  WriteFile(path_, file_);
  ASSERT_FALSE(CheckDatabase(path_).empty()) << "the leaf is called free";

  Append(second);
  Load();
  std::set<std::uint32_t> pages;
  for (const auto& level : Levels()) pages.insert(level.begin(), level.end());
  EXPECT_TRUE(pages.count(leaf)) << "the leaf's page is the new index's";
  ExpectConsistent();
}

// The page limit counts the index's pages: the rows that fit commit, index and maps within it.
TEST_F(IndexTest, TheRowsThatFitTheLimitCommitWithTheirIndex) {
  constexpr std::uint32_t kLimit = 80;
  SetPageLimitForTesting(kLimit);
  std::size_t saved = 0;
  {
    Connection c;
    c.Open(BuildConnectionString(path_));
    Recordset rs;
    rs.Open("select * from IPTABLE T0", c, 1, 3, 1);
    c.BeginTrans();
    try {
      for (std::int64_t i = 0;; ++i) {
        rs.AddNew();
        rs.Fields("StartIPNum").SetValue(Currency{i * kScale});
        rs.Fields("Country").SetValue(std::u16string(40, u'满'));
        rs.Update();
        ++saved;
      }
    } catch (const Error& e) {
      EXPECT_NE(std::string(e.what()).find("database is full"), std::string::npos) << e.what();
    }
    c.CommitTrans();
  }
  Load();
  EXPECT_LE(file_.size() / kPageSize, kLimit);
  EXPECT_GT(Levels().back().size(), 1u) << "the index needs pages of its own";
  EXPECT_EQ(LeafEntries().size(), saved);
  SetPageLimitForTesting(0);
  ExpectConsistent();
}

TEST_F(IndexTest, SeeksInAnEmptyIndexFindNothing) {
  Load();
  IndexSeek seek(Reader(), plan::kUserTableTdef, plan::kUserIndexRoot);
  EXPECT_FALSE(seek.LastAtOrBelow(CurrencyKey(4294967295)));
}

}  // namespace
}  // namespace jet
