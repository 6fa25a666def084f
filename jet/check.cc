/*
 * Reads a database file and lists what is inconsistent in it, as problem texts beside page and row
 * counts. The global usage map and the catalog are read first; each table is then scanned through
 * its owned-pages map, its rows being shown to the table steps and to the caller's row checks.
 * That scan collects the pages in use and the pages each table owns, and the two passes over the
 * whole file that follow rely on both. A jet::Error while handling a row or a table is noted and
 * the check goes on with the next.
 */
#include "jet/check.h"

#include <algorithm>
#include <map>
#include <memory>

#include "jet/ascii_case.h"
#include "jet/catalog.h"
#include "jet/check_context.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/live_row.h"
#include "jet/page_io.h"
#include "jet/reader.h"
#include "jet/row.h"
#include "jet/text_codec.h"
#include "jet/transaction.h"

namespace jet {
namespace {

using namespace format;
using check::PageName;

// The steps of every table, each in a file of its own: shown its rows as the scan reads them,
// run after the scan.
using StepMaker = std::unique_ptr<check::TableStep> (*)(check::Context&,
                                                        const check::ScannedTable&);
// Each maker is called once for each table, after its maps are read; a further step is added by
// listing its maker here.
constexpr StepMaker kTableSteps[] = {check::IndexesStep};

class Checker {
 public:
  Checker(check::Context& context, CheckReport& report,
          const std::vector<TableRowsCheck*>& row_checks)
      : context_(context), report_(report), row_checks_(row_checks) {}

  // The file passed the open checks, page 0 with them.
  void Run() {
    // No table owns these two pages, so they are marked by hand; otherwise CheckGlobalMap would
    // not notice a map that calls them free.
    context_.MarkInUse(kDefinitionPage);
    context_.MarkInUse(kGlobalMapPage);
    global_ = LoadUsageMap(context_.Read(), RowPointer{kGlobalMapPage, 0}, context_.Pages());
    global_free_ = global_.map.Pages(context_.Read());
    const std::vector<CatalogEntry> catalog = ReadCatalog(context_.Read(), context_.Pages());
    for (const CatalogEntry& e : catalog) {
      if (e.type == kObjectTypeTable && e.parent_id == kTablesContainerId) {
        CheckTable(e.name, static_cast<std::uint32_t>(e.id));
      }
    }
    // Both need the loop above to be finished: the first looks owners up in owned_, the second
    // tests the in-use marks.
    CheckDataPages();
    CheckGlobalMap();
  }

 private:
  void Problem(std::string text) { context_.Problem(std::move(text)); }

  // The row checks that asked for the table of that name.
  std::vector<TableRowsCheck*> RowChecksFor(std::u16string_view name) const {
    std::vector<TableRowsCheck*> out;
    for (TableRowsCheck* c : row_checks_) {
      if (SameIgnoringAsciiCase(c->TableName(), name)) out.push_back(c);
    }
    return out;
  }

  void CheckTable(const std::u16string& wide_name, std::uint32_t tdef_page) {
    const std::string name = ToUtf8(wide_name);
    CheckReport::Table summary{name, tdef_page, 0, 0};
    // An Error below costs only the rest of this table. Its summary is still added, with the pages
    // and rows counted up to then.
    try {
      const LoadedDefinition loaded =
          LoadTableDefinition(context_.Read(), tdef_page, context_.Pages());
      for (std::uint32_t p : loaded.pages) context_.MarkInUse(p);
      const Reader::Table table{wide_name, tdef_page, loaded.definition,
                                RowLayout(loaded.definition)};
      const TableDefinition& t = table.definition;
      CheckDefinitionPage(name, tdef_page, t);
      const PageSet owned = context_.MapPages(t.owned_map, "the owned-pages map of " + name);
      const PageSet free_map = context_.MapPages(t.free_map, "the free-space map of " + name);
      // Recorded before the scan, so a fault further on does not make CheckDataPages call this
      // table's pages ownerless. A table that fails earlier has no entry, and its pages can then
      // be reported there as well.
      owned_[tdef_page] = owned;
      std::vector<TableRowsCheck*> row_checks;
      for (TableRowsCheck* c : RowChecksFor(wide_name)) {
        if (c->Start(t, context_.Problems())) row_checks.push_back(c);
      }
      const check::ScannedTable scanned{name, table, owned};
      std::vector<std::unique_ptr<check::TableStep>> steps;
      for (StepMaker make : kTableSteps) steps.push_back(make(context_, scanned));
      Bytes page(kPageSize);
      Bytes moved;
      for (std::uint32_t p = 0, end = owned.End(); p < end; ++p) {
        if (!owned.Contains(p)) continue;
        if (p >= context_.Pages()) {
          Problem("the owned-pages map of " + name + " lists " + PageName(p) +
                  " beyond the end of the file");
          continue;
        }
        // Marked before its content is examined: even a page wrongly listed here is claimed by a
        // table, so the global map must not call it free.
        context_.MarkInUse(p);
        context_.Read()(p, page.data());
        if (page[kPageTypeOffset] != kPageData ||
            Get32(page.data() + kDataOwnerOffset) != tdef_page) {
          Problem("the owned-pages map of " + name + " lists " + PageName(p) +
                  ", which is not a data page of the table");
          continue;
        }
        ++summary.data_pages;
        const DataPageReader reader(page.data());
        for (std::size_t i = 0; i < reader.RowCount(); ++i) {
          if (reader.Slot(i).deleted) continue;
          // Counted before it is read, so an unreadable row still counts towards the total
          // compared with the definition's row_count below.
          ++summary.rows;
          const RowPlace place{p, static_cast<std::uint8_t>(i)};
          CheckRow(name, table, place, reader, moved, row_checks, steps);
        }
      }
      for (TableRowsCheck* c : row_checks) c->Finish(context_.Problems());
      for (std::uint32_t p = 0, end = free_map.End(); p < end; ++p) {
        if (free_map.Contains(p) && !owned.Contains(p)) {
          Problem("the free-space map of " + name + " lists " + PageName(p) +
                  ", which the table does not own");
        }
      }
      // Jet lets the counts of its own tables drift (Access-written files show MSysACEs and
      // MSysQueries off by a few), so only user tables must agree.
      if (t.table_type != kTableTypeSystem && summary.rows != t.row_count) {
        Problem("the definition of " + name + " counts " + std::to_string(t.row_count) +
                " rows, but its pages hold " + std::to_string(summary.rows));
      }
      // Comes last because an Error thrown here goes straight to the catch below, and by now the
      // other comparisons are done.
      for (const auto& step : steps) step->Finish();
    } catch (const Error& e) {
      Problem("table " + name + ": " + e.what());
    }
    report_.tables.push_back(summary);
  }

  void CheckDefinitionPage(const std::string& name, std::uint32_t tdef_page,
                           const TableDefinition& t) {
    Bytes page(kPageSize);
    context_.Read()(tdef_page, page.data());
    const std::size_t length = Get32(page.data() + kTdefLengthOffset);
    // Only a definition that fits one page is tested: its free space is then the page size less
    // the page header and length.
    if (length + kTdefPageHeaderSize <= kPageSize &&
        Get16(page.data() + kTdefFreeSpaceOffset) != kPageSize - length - kTdefPageHeaderSize) {
      Problem("the definition page of " + name + " has a wrong free-space field");
    }
    if (length != t.EncodedLength()) {
      Problem("the definition of " + name + " has a length that disagrees with its content");
    }
    // Deleted columns may still be counted, never fewer than the live ones.
    if (Get16(page.data() + kTdefVarColumnsOffset) < t.VarColumnCount()) {
      Problem("the definition of " + name + " miscounts its variable-length columns");
    }
  }

  // Every value of a live row must be readable, and every text stored as Jet stores texts;
  // the steps and the row checks of the table then see the row.
  void CheckRow(const std::string& name, const Reader::Table& table, const RowPlace& place,
                const DataPageReader& reader, Bytes& moved,
                const std::vector<TableRowsCheck*>& row_checks,
                const std::vector<std::unique_ptr<check::TableStep>>& steps) {
    const auto where = [&] { return place.Describe() + " of " + name; };
    bool shown = false;
    try {
      const RowBytes bytes = LiveRowBytes(context_.Read(), context_.Pages(), table.tdef_page,
                                          reader, place.slot, moved);
      const RowReader row(table.layout, bytes.data, bytes.size);
      bool readable = true;
      for (const ColumnDefinition& c : table.definition.columns) {
        // Asked for before the type test, so that a fault Stored throws on is found in columns of
        // every type, not just in texts.
        const std::span<const std::uint8_t> value = row.Stored(c.number);
        if (c.type != kTypeText) continue;
        // Column lengths are in bytes and a character takes two, so a length of 100 allows 50
        // characters. A null result means no fault; after a fault the loop goes on, to name every
        // bad text in the row.
        if (const char* fault =
                StoredTextFault(value.data(), value.size(), c.AllowsCompression(), c.length / 2)) {
          Problem(where() + ": the text in " + ToUtf8(c.name) + " " + fault);
          readable = false;
        }
      }
      // The steps get the row even when a text in it is faulty; the row checks are then only told
      // that it is unreadable.
      for (const auto& step : steps) step->Row(place, &row);
      shown = true;
      for (TableRowsCheck* c : row_checks) {
        if (readable) {
          c->Row(row, place, context_.Problems());
        } else {
          c->UnreadableRow(place);
        }
      }
    } catch (const Error& e) {
      Problem(where() + ": " + e.what());
      // A null row tells the steps that a live row is there whose values could not be had. If they
      // had all taken the row already, the error came later, from a row check, and they are not
      // told again.
      if (!shown) {
        for (const auto& step : steps) step->Row(place, nullptr);
      }
      for (TableRowsCheck* c : row_checks) c->UnreadableRow(place);
    }
  }

  void CheckDataPages() {
    Bytes page(kPageSize);
    // Goes the other way from CheckTable, from each page to the table it names, and so finds pages
    // missing from an owned-pages map.
    for (std::uint32_t p = 1; p < context_.Pages(); ++p) {
      // A free page keeps whatever it last held.
      if (global_free_.Contains(p)) continue;
      context_.Read()(p, page.data());
      if (page[kPageTypeOffset] != kPageData) continue;
      try {
        const DataPageReader reader(page.data());
        if (reader.StoredFreeSpace() != reader.ComputedFreeSpace()) {
          Problem(PageName(p) + " records " + std::to_string(reader.StoredFreeSpace()) +
                  " free bytes, but has " + std::to_string(reader.ComputedFreeSpace()));
        }
        const std::uint32_t owner = reader.Owner();
        // Pages with these owners belong to no table and so have no entry to find in owned_; their
        // free space has been checked all the same.
        if (owner == kOwnerUsageMaps || owner == kOwnerLongValue || p == kGlobalMapPage) continue;
        const auto it = owned_.find(owner);
        if (it == owned_.end()) {
          Problem(PageName(p) + " names " + PageName(owner) + " as its table, which is no table");
        } else if (!it->second.Contains(p)) {
          Problem(PageName(p) + " holds rows of the table on " + PageName(owner) +
                  ", but the table's owned-pages map leaves it out");
        }
      } catch (const Error& e) {
        Problem(PageName(p) + ": " + e.what());
      }
    }
  }

  // The pages the global map describes: an inline map those from its start page on (Jet and
  // other writers move the start as a file grows, leaving the pages before it undescribed), a
  // reference map those of each bitmap page it has.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> GlobalMapRanges() {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    const UsageMap& map = global_.map;
    if (map.type == kMapInline) {
      // One bit per page, as a half-open range: a start page of 512 and a 64-byte bitmap give 512
      // to 1024. The sum is done in 64 bits so that a large start page cannot wrap around.
      ranges.push_back({map.start_page, std::uint64_t{map.start_page} + 8ull * map.bitmap.size()});
      return ranges;
    }
    for (std::size_t k = 0; k < map.bitmap_pages.size(); ++k) {
      const std::uint32_t p = map.bitmap_pages[k];
      // A zero entry has no bitmap page, so its range is left out and CheckGlobalMap expects
      // nothing of those pages.
      if (p == 0) continue;
      if (p >= context_.Pages()) {
        Problem("the global usage map points to " + PageName(p) + " beyond the end of the file");
        continue;
      }
      context_.MarkInUse(p);
      ranges.push_back(
          {k * std::uint64_t{kBitmapPageBits}, (k + 1) * std::uint64_t{kBitmapPageBits}});
    }
    return ranges;
  }

  void CheckGlobalMap() {
    // Must come first: for a reference map it marks the bitmap pages as in use, which the loop
    // below tests.
    const auto ranges = GlobalMapRanges();
    for (std::uint32_t p = 0; p < context_.Pages(); ++p) {
      if (context_.InUse(p) && global_free_.Contains(p))
        Problem("the global usage map calls " + PageName(p) + " free, but it is in use");
    }
    std::uint64_t missing = 0;
    for (const auto& [first, end] : ranges) {
      // No page lies past the format's limit, so the map says nothing of those.
      const std::uint64_t to = std::min<std::uint64_t>(end, kMaxPages);
      // Pages not yet in the file must be called free. With 20 pages and a range of 0 to 512,
      // pages 20 to 511 are looked at; a range that ends inside the file gives none.
      for (std::uint64_t p = std::max<std::uint64_t>(first, context_.Pages()); p < to; ++p) {
        if (!global_free_.Contains(static_cast<std::uint32_t>(p))) ++missing;
      }
    }
    if (missing > 0) {
      Problem("the global usage map calls " + std::to_string(missing) +
              " pages beyond the end of the file in use");
    }
  }

  check::Context& context_;
  CheckReport& report_;
  const std::vector<TableRowsCheck*>& row_checks_;
  // The pages each table owns, keyed by the table's definition page, which is also the owner a
  // data page names.
  std::map<std::uint32_t, PageSet> owned_;
  LoadedUsageMap global_;
  PageSet global_free_;  // pages the global map calls free
};

}  // namespace

// Failures become problems and not exceptions, and the tables summed up before one stay in the
// report. The row checks are borrowed and must live until this returns.
CheckReport CheckDatabaseReport(const std::string& path,
                                const std::vector<TableRowsCheck*>& row_checks) {
  CheckReport report;
  try {
    Reader reader(path);
    report.pages = reader.Pages();
    // Too many pages is reported but does not stop the check.
    if (const std::uint32_t limit = PageLimit(); report.pages > limit) {
      report.problems.push_back("the file has " + std::to_string(report.pages) +
                                " pages, more than the " + std::to_string(limit) +
                                " (2 GB) a Jet 4 database may have");
    }
    check::Context context(reader, report);
    Checker(context, report, row_checks).Run();
  } catch (const std::exception& e) {
    report.problems.push_back(e.what());
  }
  return report;
}

std::vector<std::string> CheckDatabase(const std::string& path) {
  return CheckDatabaseReport(path).problems;
}

}  // namespace jet
