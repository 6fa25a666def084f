#include "jet/check.h"

#include <algorithm>
#include <map>
#include <set>

#include "jet/catalog.h"
#include "jet/data_page.h"
#include "jet/definition_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_check.h"
#include "jet/page_io.h"
#include "jet/row.h"
#include "jet/text_codec.h"
#include "platform/files.h"

namespace jet {
namespace {

using namespace format;
namespace platform = velmora::platform;

std::string PageName(std::uint32_t page) { return "page " + std::to_string(page); }

class Checker {
 public:
  Checker(const platform::RandomAccessFile& file, CheckReport& report)
      : file_(file), report_(report) {
    // Every pointer is followed, so a page beyond the end is a finding, not a failure.
    read_ = [this](std::uint32_t page, std::uint8_t* out) {
      if (page >= report_.pages) {
        throw Error("a pointer names " + PageName(page) + ", beyond the end of the file");
      }
      ReadPage(file_, page, out);
    };
  }

  void Run() {
    report_.pages = PageCount(file_);
    Bytes page(kPageSize);
    ReadPage(file_, kDefinitionPage, page.data());
    DefinitionPage::DecodeFrom(page.data());
    referenced_.insert(kDefinitionPage);
    referenced_.insert(kGlobalMapPage);
    global_ = LoadUsageMap(read_, RowPointer{kGlobalMapPage, 0}, report_.pages);
    global_free_ = global_.map.Pages(read_);
    const std::vector<CatalogEntry> catalog = ReadCatalog(read_, report_.pages);
    for (const CatalogEntry& e : catalog) {
      if (e.type == kObjectTypeTable && e.parent_id == kTablesContainerId) {
        CheckTable(ToUtf8(e.name), static_cast<std::uint32_t>(e.id));
      }
    }
    CheckDataPages();
    CheckGlobalMap();
  }

 private:
  void Problem(std::string text) { report_.problems.push_back(std::move(text)); }

  // The pages of a map, every page the map itself lives on counted as in use.
  PageSet MapPages(const RowPointer& where, const std::string& what) {
    const LoadedUsageMap map = LoadUsageMap(read_, where, report_.pages);
    referenced_.insert(map.page);
    for (std::uint32_t p : map.map.bitmap_pages) {
      if (p == 0) continue;
      if (p >= report_.pages) {
        Problem(what + " points to " + PageName(p) + " beyond the end of the file");
        return PageSet();
      }
      referenced_.insert(p);
    }
    return map.map.Pages(read_);
  }

  void CheckTable(const std::string& name, std::uint32_t tdef_page) {
    CheckReport::Table summary{name, tdef_page, 0, 0};
    try {
      const LoadedDefinition loaded = LoadTableDefinition(read_, tdef_page, report_.pages);
      for (std::uint32_t p : loaded.pages) referenced_.insert(p);
      const TableDefinition& t = loaded.definition;
      CheckDefinitionPage(name, tdef_page, t);
      const RowLayout layout(t);
      const PageSet owned = MapPages(t.owned_map, "the owned-pages map of " + name);
      const PageSet free_map = MapPages(t.free_map, "the free-space map of " + name);
      owned_[tdef_page] = owned;
      std::set<std::pair<std::uint32_t, std::uint8_t>> live_rows;
      Bytes page(kPageSize);
      for (std::uint32_t p : owned.Pages()) {
        if (p >= report_.pages) {
          Problem("the owned-pages map of " + name + " lists " + PageName(p) +
                  " beyond the end of the file");
          continue;
        }
        referenced_.insert(p);
        read_(p, page.data());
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
          ++summary.rows;
          live_rows.insert({p, static_cast<std::uint8_t>(i)});
          if (reader.Slot(i).overflow) continue;
          CheckRow(name, p, i, layout, t, reader.RowData(i), reader.Slot(i).size);
        }
      }
      for (std::uint32_t p : free_map.Pages()) {
        if (!owned.Contains(p)) {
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
      const IndexCheckInput indexes{read_, report_.pages, name, tdef_page, t, layout, live_rows};
      for (std::uint32_t p : CheckTableIndexes(indexes, report_.problems)) referenced_.insert(p);
    } catch (const Error& e) {
      Problem("table " + name + ": " + e.what());
    }
    report_.tables.push_back(summary);
  }

  void CheckDefinitionPage(const std::string& name, std::uint32_t tdef_page,
                           const TableDefinition& t) {
    Bytes page(kPageSize);
    read_(tdef_page, page.data());
    const std::size_t length = Get32(page.data() + kTdefLengthOffset);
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

  void CheckRow(const std::string& name, std::uint32_t page, std::size_t slot,
                const RowLayout& layout, const TableDefinition& t, const std::uint8_t* data,
                std::size_t size) {
    try {
      const RowReader row(layout, data, size);
      for (const ColumnDefinition& c : t.columns) {
        if (c.type == kTypeText) {
          row.Text(c.number);
        } else {
          row.Raw(c.number);
        }
      }
    } catch (const Error& e) {
      Problem("row " + std::to_string(slot) + " on " + PageName(page) + " of " + name + ": " +
              e.what());
    }
  }

  void CheckDataPages() {
    Bytes page(kPageSize);
    for (std::uint32_t p = 1; p < report_.pages; ++p) {
      // A free page keeps whatever it last held.
      if (global_free_.Contains(p)) continue;
      read_(p, page.data());
      if (page[kPageTypeOffset] != kPageData) continue;
      try {
        const DataPageReader reader(page.data());
        if (reader.StoredFreeSpace() != reader.ComputedFreeSpace()) {
          Problem(PageName(p) + " records " + std::to_string(reader.StoredFreeSpace()) +
                  " free bytes, but has " + std::to_string(reader.ComputedFreeSpace()));
        }
        const std::uint32_t owner = reader.Owner();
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

  void CheckGlobalMap() {
    const LoadedUsageMap& global = global_;
    std::uint64_t covered_end = 0;
    if (global.map.type == kMapInline) {
      covered_end = global.map.start_page + 8ull * global.map.bitmap.size();
    } else {
      for (std::size_t k = 0; k < global.map.bitmap_pages.size(); ++k) {
        const std::uint32_t p = global.map.bitmap_pages[k];
        if (p == 0) continue;
        if (p >= report_.pages) {
          Problem("the global usage map points to " + PageName(p) + " beyond the end of the file");
          return;
        }
        referenced_.insert(p);
        covered_end = (k + 1) * kBitmapPageBits;
      }
    }
    const PageSet& free_pages = global_free_;
    for (std::uint32_t p : referenced_) {
      if (free_pages.Contains(p))
        Problem("the global usage map calls " + PageName(p) + " free, but it is in use");
    }
    std::uint64_t missing = 0;
    covered_end = std::min<std::uint64_t>(covered_end, kMaxPages);  // no page lies beyond
    for (std::uint64_t p = report_.pages; p < covered_end; ++p) {
      if (!free_pages.Contains(static_cast<std::uint32_t>(p))) ++missing;
    }
    if (missing > 0) {
      Problem("the global usage map calls " + std::to_string(missing) +
              " pages beyond the end of the file in use");
    }
    if (global.map.type == kMapInline && global.map.start_page > 0) {
      Problem("the global usage map does not start at page 0");
    }
  }

  const platform::RandomAccessFile& file_;
  CheckReport& report_;
  PageReadFunction read_;
  std::set<std::uint32_t> referenced_;
  std::map<std::uint32_t, PageSet> owned_;
  LoadedUsageMap global_;
  PageSet global_free_;  // pages the global map calls free
};

}  // namespace

CheckReport CheckDatabaseReport(const std::string& path) {
  CheckReport report;
  try {
    const platform::RandomAccessFile file(path, platform::RandomAccessFile::Mode::kOpenExisting);
    Checker(file, report).Run();
  } catch (const std::exception& e) {
    report.problems.push_back(e.what());
  }
  return report;
}

std::vector<std::string> CheckDatabase(const std::string& path) {
  return CheckDatabaseReport(path).problems;
}

}  // namespace jet
