// The check of what IPTABLE's rows say finds every row that contradicts itself or its
// neighbours, and the whole check passes a converted target in every shape that Jet and other
// writers leave after changing it: usage maps moved and of either type, rows deleted either
// way, rows moved.
#include "target/range_table_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/catalog.h"
#include "jet/check.h"
#include "jet/format.h"
#include "jet/index_page.h"
#include "jet/row.h"
#include "jet/text_codec.h"
#include "jet/usage_map.h"
#include "source/address_text.h"
#include "source/address_value.h"
#include "target/range_table_writer.h"
#include "tests/support/fresh_target.h"
#include "tests/support/mdb_oracle.h"
#include "tests/support/page_edit.h"
#include "tests/support/realistic_ranges.h"
#include "tests/target/scratch_folder.h"

namespace velmora {
namespace {

using namespace jet::format;
using testing::ScratchFolder;

constexpr std::int64_t kScale = AddressValue::kScale;
constexpr std::int64_t kTop = 4294967295;
// The country of the ranges a fixture deletes again: each has the start of the range after
// it, so the table stays whole without it.
constexpr char16_t kDoomed[] = u"重复";

// Ranges as a real source has them, and every kDoomedEvery-th range preceded by a doomed
// range of the same start.
constexpr int kRanges = 600;
constexpr int kDoomedEvery = 97;
std::vector<testing::RealisticRange> FixtureRanges() {
  std::vector<testing::RealisticRange> ranges;
  testing::RealisticRanges source(kRanges, 11);
  for (int i = 0; i < kRanges; ++i) {
    testing::RealisticRange range = source.Next();
    if (i > 0 && i % kDoomedEvery == 0) ranges.push_back({range.start, kDoomed, u""});
    ranges.push_back(std::move(range));
  }
  return ranges;
}

// A target converted from the ranges, as the run writes it.
std::string ConvertedTarget(const ScratchFolder& folder,
                            const std::vector<testing::RealisticRange>& ranges) {
  const std::string path = folder.File("converted.mdb");
  testing::PrepareFreshTarget(path);
  RangeTableWriter writer;
  writer.OpenRangeTable(path, nullptr);
  for (const auto& r : ranges)
    writer.AddRange(AddressValue::FromWhole(r.start), r.country, r.local);
  writer.FinishRangeTable();
  writer.CloseRangeTable();
  return testing::ReadFileBytes(path);
}

std::uint32_t RangeTablePage(const std::string& file) {
  const auto catalog = jet::ReadCatalog(testing::PageReader(file), testing::PageCount(file));
  return jet::FindTablePage(catalog, u"IPTABLE");
}

// The live rows of IPTABLE in row order, with a reader of each.
struct Place {
  std::uint32_t page;
  std::size_t slot;
};
std::vector<Place> LiveRows(const std::string& file) {
  const jet::TableDefinition table = testing::TableDefinitionAt(file, RangeTablePage(file));
  const jet::PageSet owned =
      testing::UsageMapAt(file, table.owned_map).Pages(testing::PageReader(file));
  std::vector<Place> places;
  for (std::uint32_t p : owned.Pages()) {
    const auto rows = testing::ReadStoredRows(file, p);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if ((rows[i].flags & kRowDeletedFlag) == 0) places.push_back({p, i});
    }
  }
  return places;
}

std::u16string CountryAt(const std::string& file, const Place& place) {
  const jet::TableDefinition table = testing::TableDefinitionAt(file, RangeTablePage(file));
  const jet::RowLayout layout(table);
  const auto rows = testing::ReadStoredRows(file, place.page);
  const jet::RowReader row(layout, rows[place.slot].bytes.data(), rows[place.slot].bytes.size());
  return row.Text(testing::ColumnNumber(table, u"Country"));
}

// Every problem the whole check finds in the file, IPTABLE's own rules included.
std::vector<std::string> Findings(const ScratchFolder& folder, const std::string& bytes) {
  const std::string path = folder.File("case.mdb");
  testing::WriteFileBytes(path, bytes);
  RangeTableCheck range_table;
  return jet::CheckDatabaseReport(path, {&range_table}).problems;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "\n  " + line;
  return out.empty() ? " none" : out;
}

class RangeTableCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ranges_ = FixtureRanges();
    converted_ = ConvertedTarget(folder_, ranges_);
    table_page_ = RangeTablePage(converted_);
    rows_ = LiveRows(converted_);
  }

  // Rewrites the n-th row of IPTABLE (counted from 0, negative from the end) through edit.
  void Rewrite(std::string& file, int n,
               const std::function<void(jet::RowBuilder&, const jet::TableDefinition&)>& edit,
               const std::vector<std::u16string_view>& nulled = {}) const {
    const auto count = static_cast<int>(rows_.size());
    const Place& p = rows_.at(static_cast<std::size_t>(n >= 0 ? n : count + n));
    testing::RewriteRow(file, table_page_, p.page, p.slot, edit, nulled);
  }

  ScratchFolder folder_;
  std::vector<testing::RealisticRange> ranges_;
  std::string converted_;
  std::uint32_t table_page_ = 0;
  std::vector<Place> rows_;
};

using Edit = std::function<void(jet::RowBuilder&, const jet::TableDefinition&)>;

// Sets a Currency field to a whole number, or a text field to a text.
Edit Set(std::u16string field, std::int64_t whole) {
  return [=](jet::RowBuilder& row, const jet::TableDefinition& t) {
    row.SetInteger(testing::ColumnNumber(t, field), whole * kScale);
  };
}
Edit SetText(std::u16string field, std::u16string text) {
  return [=](jet::RowBuilder& row, const jet::TableDefinition& t) {
    row.SetText(testing::ColumnNumber(t, field), text);
  };
}
// Stores bytes as the value of a text field, whatever they are.
Edit SetStored(std::u16string field, jet::Bytes bytes) {
  return [=](jet::RowBuilder& row, const jet::TableDefinition& t) {
    row.SetBytes(testing::ColumnNumber(t, field), bytes.data(), bytes.size());
  };
}
Edit Both(Edit a, Edit b) {
  return [=](jet::RowBuilder& row, const jet::TableDefinition& t) {
    a(row, t);
    b(row, t);
  };
}

// The findings of twelve rows whose EndIPText is wrong: ten listed, two counted.
std::vector<std::string> ManyFindings() {
  std::vector<std::string> findings(RangeTableCheck::kListedPerKind,
                                    "is not the dotted text of EndIPNum");
  findings.push_back("2 more rows of IPTABLE whose EndIPText is not the dotted text");
  return findings;
}

TEST_F(RangeTableCheckTest, PassesAConvertedTarget) {
  EXPECT_TRUE(Findings(folder_, converted_).empty()) << Joined(Findings(folder_, converted_));
  EXPECT_EQ(rows_.size(), ranges_.size());
}

// Each damage to a row is one clear finding, named for the row and what it contradicts.
TEST_F(RangeTableCheckTest, FindsEveryRowThatContradictsItself) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> damage;
    std::vector<std::string> findings;  // each a part of one problem line, in order
  };
  const std::int64_t start5 = ranges_[5].start, start6 = ranges_[6].start;
  const Case cases[] = {
      {"start text of another number",
       [&](std::string& f) { Rewrite(f, 5, SetText(u"StartIPText", u"1.2.3.4")); },
       {"of IPTABLE: StartIPText \"1.2.3.4\" is not the dotted text of StartIPNum " +
        std::to_string(start5)}},
      {"end text of another number",
       [&](std::string& f) { Rewrite(f, 5, SetText(u"EndIPText", u"0.0.0.0")); },
       {"EndIPText \"0.0.0.0\" is not the dotted text of EndIPNum " + std::to_string(start6 - 1)}},
      {"end not one below the next start",
       [&](std::string& f) {
         Rewrite(f, 5,
                 Both(Set(u"EndIPNum", start6),
                      SetText(u"EndIPText", AddressText(AddressValue::FromWhole(start6)))));
       },
       {"EndIPNum " + std::to_string(start6) + " is not one below the next row's StartIPNum " +
        std::to_string(start6) + " (row 6 on page "}},
      {"last end below the top",
       [&](std::string& f) {
         Rewrite(f, -1,
                 Both(Set(u"EndIPNum", kTop - 1), SetText(u"EndIPText", u"255.255.255.254")));
       },
       {"the last row of IPTABLE, row "}},
      {"start beyond the address space",
       [&](std::string& f) { Rewrite(f, 5, Set(u"StartIPNum", kTop + 1)); },
       // The index still holds the old start: a second finding, of the index.
       {"StartIPNum 4294967296 is outside 0 to 4294967295",
        "index StartIPNum of IPTABLE has an entry on page"}},
      {"end below -1",
       [&](std::string& f) { Rewrite(f, 5, Set(u"EndIPNum", -2)); },
       {"EndIPNum -2 is outside -1 to 4294967295"}},
      {"start with a fraction",
       [&](std::string& f) {
         Rewrite(f, 5, [&](jet::RowBuilder& row, const jet::TableDefinition& t) {
           row.SetInteger(testing::ColumnNumber(t, u"StartIPNum"), start5 * kScale + 25);
         });
       },
       {"StartIPNum " + std::to_string(start5) + ".0025 is not a whole number",
        "index StartIPNum of IPTABLE has an entry on page"}},
      {"null fields",
       [&](std::string& f) {
         Rewrite(f, 5, Edit([](auto&, auto&) {}), {u"Local", u"EndIPText"});
       },
       {"IPTABLE: null in EndIPText, Local"}},
      // Texts the engine and Jet would never store.
      {"plain text of an odd length",
       [&](std::string& f) {
         Rewrite(f, 5, SetStored(u"Local", {0x35, 0x75, 0x21}));
       },
       {"the text in Local has an odd number of bytes"}},
      {"compressed text cut inside a character",
       [&](std::string& f) {
         Rewrite(f, 5, SetStored(u"Country", {0xFF, 0xFE, 0x41, 0x00, 0x2D}));
       },
       {"the text in Country ends inside a two-byte character"}},
      {"text longer than its column",
       [&](std::string& f) { Rewrite(f, 5, SetStored(u"StartIPText", jet::Bytes(32, 0x31))); },
       {"the text in StartIPText holds more characters than its column"}},
      // Past the first few, findings of a kind are counted.
      {"many rows of one kind",
       [&](std::string& f) {
         for (int n = 0; n < 12; ++n) Rewrite(f, n, SetText(u"EndIPText", u"9.9.9.9"));
       },
       ManyFindings()},
  };
  for (const Case& c : cases) {
    std::string bytes = converted_;
    c.damage(bytes);
    const std::vector<std::string> found = Findings(folder_, bytes);
    EXPECT_EQ(found.size(), c.findings.size()) << c.name << ":" << Joined(found);
    for (std::size_t i = 0; i < std::min(found.size(), c.findings.size()); ++i) {
      EXPECT_NE(found[i].find(c.findings[i]), std::string::npos)
          << c.name << ": " << found[i] << "\nexpected: " << c.findings[i];
    }
  }
}

// The shapes seen in targets that Jet and other writers changed (rows added and deleted, a
// table with a primary key added), made here on a converted target: the inline global map's
// start moves as the file grows, inline maps start at any page (an index's at its root, a
// free-space map near the end), maps of either type stand for any table, deleted rows keep
// their slots (Jet takes their bytes out, others only flag them; an indexed table loses the
// row's entries too), a row that grew moves to a new slot, leaving a pointer behind, and the
// count of distinct keys an index's definition holds drifts from its keys.
TEST_F(RangeTableCheckTest, AcceptsEveryShapeJetAndOtherWritersLeave) {
  const jet::RowPointer global{kGlobalMapPage, 0};
  const jet::TableDefinition table = testing::TableDefinitionAt(converted_, table_page_);
  const jet::PageSet owned =
      testing::UsageMapAt(converted_, table.owned_map).Pages(testing::PageReader(converted_));
  const std::uint32_t first_page = owned.Pages().front();
  const std::uint32_t last_page = owned.Pages().back();
  std::vector<Place> doomed;
  std::vector<std::size_t> moving;  // rows, by their index in rows_, that the cases move
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (CountryAt(converted_, rows_[i]) == kDoomed) {
      doomed.push_back(rows_[i]);
    } else if (rows_[i].page == last_page && moving.size() < 2) {
      moving.push_back(i);
    }
  }
  ASSERT_GE(doomed.size(), 4u);
  ASSERT_EQ(moving.size(), 2u);

  // An inline global map from start with bitmap_bytes: the pages past the end are free.
  const auto moved_global = [&](std::string& f, std::uint32_t start, std::size_t bitmap_bytes) {
    jet::PageSet free;
    for (std::uint32_t p = testing::PageCount(f); p < start + 8 * bitmap_bytes; ++p) free.Add(p);
    return jet::UsageMap::Inline(start, bitmap_bytes, free);
  };
  const auto global_moved = [&](std::string& f) {
    testing::ReplaceUsageMap(f, global, moved_global(f, 16, 64));
  };
  const auto global_long = [&](std::string& f) {
    constexpr std::size_t kBitmapBytes = 100;  // as Access writes past 512 pages
    std::vector<testing::StoredRow> rows = testing::ReadStoredRows(f, kGlobalMapPage);
    rows[0].bytes.assign(kInlineBitmapOffset + kBitmapBytes, 0);
    moved_global(f, 24, kBitmapBytes).EncodeTo(rows[0].bytes.data(), rows[0].bytes.size());
    testing::WriteStoredRows(f, kGlobalMapPage, rows);
  };
  const auto global_reference = [&](std::string& f) {
    const std::uint32_t bitmap_page = testing::PageCount(f);
    jet::PageSet used;
    for (std::uint32_t p = 0; p <= bitmap_page; ++p) used.Add(p);
    jet::Bytes page(kPageSize);
    jet::EncodeFreeBitmapPage(used, bitmap_page + 1, 0, page.data());
    f.append(page.begin(), page.end());
    jet::UsageMap map;
    map.type = kMapReference;
    map.bitmap_pages = {bitmap_page};
    testing::ReplaceUsageMap(f, global, map);
  };
  const auto owned_inline = [&](std::string& f) {
    testing::ReplaceUsageMap(f, table.owned_map, jet::UsageMap::Inline(first_page, 64, owned));
  };
  const auto free_moved = [&](std::string& f) {
    jet::PageSet last;
    last.Add(last_page);
    testing::ReplaceUsageMap(f, table.free_map, jet::UsageMap::Inline(last_page / 8 * 8, 64, last));
  };
  const auto index_from_root = [&](std::string& f) {
    const jet::TableDefinition objects = testing::TableDefinitionAt(f, kCatalogTdefPage);
    for (const jet::RealIndexDefinition& index : objects.real_indexes) {
      jet::PageSet root;
      root.Add(index.root_page);
      testing::ReplaceUsageMap(f, index.map, jet::UsageMap::Inline(index.root_page, 64, root));
    }
  };
  const auto delete_doomed = [&](std::string& f, testing::Deletion how, std::size_t from,
                                 std::size_t step) {
    for (std::size_t i = from; i < doomed.size(); i += step) {
      testing::DeleteRow(f, table_page_, doomed[i].page, doomed[i].slot, how);
    }
  };
  // Jet deletes a row of an indexed table with its index entries.
  const auto indexed_row_deleted = [&](std::string& f) {
    const auto catalog = jet::ReadCatalog(testing::PageReader(f), testing::PageCount(f));
    const std::uint32_t aces = jet::FindTablePage(catalog, u"MSysACEs");
    const jet::TableDefinition t = testing::TableDefinitionAt(f, aces);
    const std::uint32_t page =
        testing::UsageMapAt(f, t.owned_map).Pages(testing::PageReader(f)).Pages().front();
    const std::size_t slot = testing::ReadStoredRows(f, page).size() - 1;
    testing::DeleteRow(f, aces, page, slot, testing::Deletion::kJet);
    for (const jet::RealIndexDefinition& index : t.real_indexes) {
      std::uint8_t* leaf = testing::PageBytes(f, index.root_page);
      jet::LeafPage entries = jet::DecodeLeafPage({leaf, kPageSize});
      std::erase_if(entries.entries,
                    [&](const jet::LeafEntry& e) { return e.page == page && e.row == slot; });
      const std::vector<std::uint8_t> encoded = jet::EncodeLeafPage(aces, entries.entries);
      std::copy(encoded.begin(), encoded.end(), leaf);
    }
  };
  const auto rows_moved = [&](std::string& f) {
    for (std::size_t i : moving) testing::MoveRowWithinPage(f, rows_[i].page, rows_[i].slot);
  };
  // The count of distinct keys in the definition is a statistic writers let drift: some count
  // the keys they add and never those they delete, Jet leaves it below the keys too.
  const auto distinct_keys_drifted = [&](std::string& f, std::int32_t by) {
    std::uint8_t* count = testing::PageBytes(f, table_page_) + table.UniqueCountOffset(0);
    jet::Put32(count, jet::Get32(count) + static_cast<std::uint32_t>(by));
  };

  struct Case {
    const char* name;
    std::function<void(std::string&)> reshape;
    bool doomed_deleted;
    bool rows_moved = false;
  };
  const Case cases[] = {
      {"inline global map from a moved start", global_moved, false},
      {"longer inline global map from a moved start", global_long, false},
      {"global map by reference", global_reference, false},
      {"owned-pages map inline from the first page", owned_inline, false},
      {"free-space map inline from a moved start", free_moved, false},
      {"index maps inline from their roots", index_from_root, false},
      {"rows deleted as Jet deletes them",
       [&](std::string& f) { delete_doomed(f, testing::Deletion::kJet, 0, 1); }, true},
      {"rows deleted by their flags only",
       [&](std::string& f) { delete_doomed(f, testing::Deletion::kFlagOnly, 0, 1); }, true},
      {"a row deleted from an indexed table, with its entry", indexed_row_deleted, false},
      {"rows moved within their page", rows_moved, false, true},
      {"distinct keys counted above the index's",
       [&](std::string& f) { distinct_keys_drifted(f, 100); }, false},
      {"distinct keys counted below the index's",
       [&](std::string& f) { distinct_keys_drifted(f, -1); }, false},
      {"all of them together",
       [&](std::string& f) {
         global_moved(f);
         free_moved(f);
         index_from_root(f);
         delete_doomed(f, testing::Deletion::kJet, 0, 2);
         delete_doomed(f, testing::Deletion::kFlagOnly, 1, 2);
         indexed_row_deleted(f);
         rows_moved(f);
         distinct_keys_drifted(f, 100);
       },
       true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = converted_;
    c.reshape(bytes);
    EXPECT_TRUE(Findings(folder_, bytes).empty()) << Joined(Findings(folder_, bytes));
    // velmora-check and the independent readers see the same rows. Both readers list a moved
    // row where its bytes went, at the end of its page (here the table's last), not where its
    // slot is, as the writers that move rows and the check read it.
    std::vector<testing::OracleRow> rows = testing::IpTableRows(ranges_);
    if (c.rows_moved) {
      std::vector<testing::OracleRow> moved;
      for (std::size_t i : moving) moved.push_back(rows[i]);
      for (std::size_t k = moving.size(); k-- > 0;) {
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(moving[k]));
      }
      rows.insert(rows.end(), moved.begin(), moved.end());
    }
    if (c.doomed_deleted) {
      std::erase_if(rows, [](const testing::OracleRow& r) { return r[4] == jet::ToUtf8(kDoomed); });
    }
    testing::ExpectReadersAgree(folder_.File("case.mdb"), "IPTABLE", rows);
  }
}

}  // namespace
}  // namespace velmora
