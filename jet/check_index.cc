// The indexes of a table against its rows: every entry sorted, pointing at a live row and
// holding that row's key, and every row that must be indexed present. Indexes of more than
// one level are not followed yet.
#include <algorithm>
#include <set>

#include "jet/check_context.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"

namespace jet::check {
namespace {

using namespace format;

bool IgnoresNulls(const RealIndexDefinition& r) { return (r.flags & kIndexFlagIgnoreNulls) != 0; }

class IndexCheck {
 public:
  IndexCheck(Context& context, const ScannedTable& table) : context_(context), table_(table) {}

  void Run(std::size_t index) {
    const RealIndexDefinition& r = table_.definition.real_indexes[index];
    const std::string what = "index " + std::to_string(index) + " of " + table_.name;
    context_.MapPages(r.map, "the usage map of " + what);
    if (r.root_page == 0 || r.root_page >= context_.Pages()) {
      context_.Problem(what + " has its root outside the file");
      return;
    }
    context_.MarkInUse(r.root_page);
    Bytes page(kPageSize);
    context_.Read()(r.root_page, page.data());
    if (page[kPageTypeOffset] != kPageIndexLeaf) return;  // multi-level indexes are not checked
    const LeafPage leaf = DecodeLeafPage(page);
    if (leaf.table_page != table_.tdef_page) {
      context_.Problem(what + " has a leaf naming another table");
    }
    std::set<RowPlace> pointed;
    for (std::size_t i = 0; i < leaf.entries.size(); ++i) {
      const LeafEntry& e = leaf.entries[i];
      if (i > 0 && !EntryLess(leaf.entries[i - 1], e)) {
        context_.Problem(what + " has entries out of order at entry " + std::to_string(i));
      }
      const RowPlace place{e.page, e.row};
      pointed.insert(place);
      if (!IsLive(place)) {
        context_.Problem(what + " has an entry for a row that does not exist");
        continue;
      }
      CheckKey(what, r, e);
    }
    for (const RowPlace& row : table_.live_rows) {
      if (!pointed.count(row) && !(IgnoresNulls(r) && KeyIsNull(r, row))) {
        context_.Problem(what + " has no entry for " + row.Describe());
      }
    }
  }

 private:
  bool IsLive(const RowPlace& place) const {
    return std::binary_search(table_.live_rows.begin(), table_.live_rows.end(), place);
  }

  RowReader ReadRow(const RowPlace& place) {
    const RowBytes row =
        LiveRowBytes(context_.Read(), context_.Pages(), table_.tdef_page, place, page_, moved_);
    return RowReader(table_.layout, row.data, row.size);
  }

  // Whether every column of the index is null in that row: such rows an index that ignores
  // nulls leaves out. A row that cannot be read was reported by the scan and counts as null.
  bool KeyIsNull(const RealIndexDefinition& r, const RowPlace& place) {
    try {
      const RowReader row = ReadRow(place);
      for (const IndexColumn& ic : r.columns) {
        if (!row.IsNull(ic.number)) return false;
      }
    } catch (const Error&) {
    }
    return true;
  }

  // The key of an entry must be the key of the row it points at, for the column types the
  // catalog indexes use.
  void CheckKey(const std::string& what, const RealIndexDefinition& r, const LeafEntry& e) {
    std::vector<std::uint8_t> key;
    try {
      const RowReader row = ReadRow(RowPlace{e.page, e.row});
      for (const IndexColumn& ic : r.columns) {
        const ColumnDefinition* c = table_.definition.ColumnByNumber(ic.number);
        if (c == nullptr || ic.flags != kIndexColumnAscending) return;
        if (row.IsNull(ic.number)) {
          key.push_back(kKeyValueNull);
        } else if (c->type == kTypeLong) {
          AppendLongKey(static_cast<std::int32_t>(row.Integer(ic.number)), key);
        } else if (c->type == kTypeText) {
          AppendTextKey(row.Text(ic.number), key);
        } else {
          return;
        }
      }
    } catch (const Error&) {
      return;  // a row the scan reported, or a text outside what the key encoder knows
    }
    if (key != e.key) context_.Problem(what + " has an entry whose key does not match its row");
  }

  Context& context_;
  const ScannedTable& table_;
  Bytes page_;
  Bytes moved_;
};

}  // namespace

void CheckIndexes(Context& context, const ScannedTable& table) {
  IndexCheck check(context, table);
  for (std::size_t i = 0; i < table.definition.real_indexes.size(); ++i) check.Run(i);
}

}  // namespace jet::check
