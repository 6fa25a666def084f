// The indexes of a table, every level of each: the order of the keys, the links between the
// pages of a level, the node entries against the last entries below them, the usage map
// against the pages of the tree, and the leaf entries against the table's live rows and their
// keys. A damaged index page is a finding, never a failure.
#include <algorithm>
#include <map>
#include <optional>

#include "jet/bytes.h"
#include "jet/check_context.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/live_row.h"
#include "jet/page_io.h"
#include "jet/text_codec.h"

namespace jet::check {
namespace {

using namespace format;
using Key = std::vector<std::uint8_t>;

// Beyond this an index is so damaged that more findings say nothing new.
constexpr std::size_t kMaxProblemsPerIndex = 20;
// No index of a real file is this deep; a deeper one loops.
constexpr std::size_t kMaxLevels = 16;

class IndexChecker {
 public:
  IndexChecker(Context& context, const ScannedTable& table, std::size_t index)
      : context_(context), table_(table), index_(table.definition.real_indexes[index]) {
    std::string name = std::to_string(index);
    for (const LogicalIndexDefinition& l : table.definition.logical_indexes) {
      if (l.real_index == index) {
        name = ToUtf8(l.name);
        break;
      }
    }
    what_ = "index " + name + " of " + table.name;
  }

  void Run() {
    const std::optional<PageSet> mapped = MapPages();
    if (!LoadTree()) return;
    if (mapped) CheckMap(*mapped);
    CheckLinks();
    CheckOrder();
    CheckNodes();
    CheckRows();
  }

 private:
  void Problem(const std::string& text) {
    ++found_;
    if (found_ < kMaxProblemsPerIndex) {
      context_.Problem(what_ + " " + text);
    } else if (found_ == kMaxProblemsPerIndex) {
      context_.Problem(what_ + " has more problems than are listed");
    }
  }

  std::optional<PageSet> MapPages() {
    try {
      const LoadedUsageMap map = LoadUsageMap(context_.Read(), index_.map, context_.Pages());
      context_.MarkInUse(map.page);
      for (std::uint32_t p : map.map.bitmap_pages) {
        if (p == 0) continue;
        if (p >= context_.Pages()) {
          Problem("has a usage map pointing to " + PageName(p) + ", beyond the end of the file");
          return std::nullopt;
        }
        context_.MarkInUse(p);
      }
      return map.map.Pages(context_.Read());
    } catch (const Error& e) {
      Problem("has a usage map that cannot be read: " + std::string(e.what()));
      return std::nullopt;
    }
  }

  // Reads the tree level by level from the root; false if it cannot be followed.
  bool LoadTree() {
    std::vector<std::uint32_t> level = {index_.root_page};
    Bytes buffer(kPageSize);
    while (!level.empty()) {
      if (levels_.size() == kMaxLevels) {
        Problem("is more than " + std::to_string(kMaxLevels) + " levels deep");
        return false;
      }
      std::vector<std::uint32_t> below;
      std::optional<bool> leaves;
      for (std::uint32_t p : level) {
        if (p == 0 || p >= context_.Pages()) {
          Problem("names " + PageName(p) + ", which lies outside the file");
          return false;
        }
        if (pages_.count(p) != 0) {
          Problem("reaches " + PageName(p) + " twice");
          return false;
        }
        try {
          context_.Read()(p, buffer.data());
          pages_.emplace(p, DecodeIndexPage(buffer));
        } catch (const Error& e) {
          Problem("has a damaged " + PageName(p) + ": " + e.what());
          return false;
        }
        context_.MarkInUse(p);
        const IndexPage& page = pages_.at(p);
        if (page.header.table_page != table_.tdef_page) {
          Problem("has " + PageName(p) + ", which names another table");
        }
        if (leaves && *leaves != page.header.leaf) {
          Problem("mixes leaves and node pages on one level at " + PageName(p));
          return false;
        }
        leaves = page.header.leaf;
        if (page.header.leaf) {
          if (page.header.tail_page != 0) Problem("has a leaf " + PageName(p) + " with a tail");
          continue;
        }
        if (page.Count() == 0 && page.header.tail_page == 0) {
          Problem("has a node " + PageName(p) + " without children");
          return false;
        }
        for (std::size_t i = 0; i < page.Count(); ++i) below.push_back(page.ChildPage(i));
        if (page.header.tail_page != 0) below.push_back(page.header.tail_page);
      }
      levels_.push_back(level);
      level = std::move(below);
    }
    return true;
  }

  void CheckMap(const PageSet& mapped) {
    for (const auto& [p, page] : pages_) {
      if (!mapped.Contains(p)) Problem("has a usage map that leaves out its " + PageName(p));
    }
    for (std::uint32_t p : mapped.Pages()) {
      if (pages_.count(p) == 0) {
        Problem("has a usage map listing " + PageName(p) + ", which is not in the index");
      }
    }
  }

  const IndexPage& Page(std::uint32_t p) const { return pages_.at(p); }

  // Links between the pages of each level: leaves from the first to the last, node pages at
  // least among the children of one parent (Jet and Jackcess do not link them across).
  void CheckLinks() {
    const std::uint32_t root = levels_.front().front();
    if (Page(root).header.prev_page != 0 || Page(root).header.next_page != 0) {
      Problem("has a root " + PageName(root) + " with links to other pages");
    }
    for (std::size_t l = 1; l < levels_.size(); ++l) {
      const std::vector<std::uint32_t>& level = levels_[l];
      const bool leaves = l + 1 == levels_.size();
      std::vector<bool> first_of_parent(level.size(), false);
      std::size_t at = 0;
      for (std::uint32_t parent : levels_[l - 1]) {
        first_of_parent[at] = true;
        at += Page(parent).Count() + (Page(parent).header.tail_page != 0 ? 1 : 0);
      }
      for (std::size_t i = 0; i < level.size(); ++i) {
        const IndexPageHeader& h = Page(level[i]).header;
        const std::uint32_t prev = i > 0 ? level[i - 1] : 0;
        const std::uint32_t next = i + 1 < level.size() ? level[i + 1] : 0;
        const bool parent_edge_before = first_of_parent[i];
        const bool parent_edge_after = i + 1 == level.size() || first_of_parent[i + 1];
        const bool prev_ok =
            h.prev_page == prev || (!leaves && parent_edge_before && h.prev_page == 0);
        const bool next_ok =
            h.next_page == next || (!leaves && parent_edge_after && h.next_page == 0);
        if (!prev_ok) {
          Problem("has " + PageName(level[i]) + " linking back to " + PageName(h.prev_page) +
                  " instead of " + PageName(prev));
        }
        if (!next_ok) {
          Problem("has " + PageName(level[i]) + " linking on to " + PageName(h.next_page) +
                  " instead of " + PageName(next));
        }
      }
    }
  }

  // The leaf entries, all in order, strictly rising.
  void CheckOrder() {
    std::span<const std::uint8_t> previous;
    std::uint32_t previous_page = 0;
    for (std::uint32_t p : levels_.back()) {
      const IndexPage& page = Page(p);
      for (std::size_t i = 0; i < page.Count(); ++i) {
        const auto entry = page.Entry(i);
        if (!previous.empty() && !std::lexicographical_compare(previous.begin(), previous.end(),
                                                               entry.begin(), entry.end())) {
          Problem(previous_page == p ? "has entries out of order at entry " + std::to_string(i) +
                                           " of " + PageName(p)
                                     : "has entries out of order between " +
                                           PageName(previous_page) + " and " + PageName(p));
        }
        previous = entry;
        previous_page = p;
      }
    }
  }

  // The last leaf entry below a page (empty for an empty leaf).
  std::span<const std::uint8_t> LastEntry(std::uint32_t p) {
    const IndexPage& page = Page(p);
    if (page.header.leaf)
      return page.Count() == 0 ? std::span<const std::uint8_t>() : page.Entry(page.Count() - 1);
    const std::uint32_t last_child =
        page.header.tail_page != 0 ? page.header.tail_page : page.ChildPage(page.Count() - 1);
    return LastEntry(last_child);
  }

  // Each node entry is the last leaf entry below its child: key and row pointer.
  void CheckNodes() {
    for (std::size_t l = 0; l + 1 < levels_.size(); ++l) {
      for (std::uint32_t p : levels_[l]) {
        const IndexPage& page = Page(p);
        for (std::size_t i = 0; i < page.Count(); ++i) {
          const auto entry = page.Entry(i);
          const auto own = entry.first(entry.size() - index_page::kChildPageSize);
          const auto last = LastEntry(page.ChildPage(i));
          if (!std::equal(own.begin(), own.end(), last.begin(), last.end())) {
            Problem("has a node entry " + std::to_string(i) + " on " + PageName(p) +
                    " that is not the last entry below " + PageName(page.ChildPage(i)));
          }
        }
      }
    }
  }

  // The key of a row as this index would hold it; nullopt where it cannot be computed here.
  std::optional<Key> RowKey(const RowReader& row) const {
    Key key;
    try {
      for (const IndexColumn& ic : index_.columns) {
        const ColumnDefinition* c = table_.definition.ColumnByNumber(ic.number);
        if (c == nullptr || ic.flags != kIndexColumnAscending) return std::nullopt;
        if (row.IsNull(ic.number)) {
          AppendNullKey(key);
        } else if (const std::size_t width = IntegerWidth(c->type); width != 0) {
          std::uint8_t bytes[kMaxIntegerKeySize];
          const std::size_t n =
              EncodeIntegerKey(row.Integer(ic.number), width, c->type != kTypeByte, bytes);
          key.insert(key.end(), bytes, bytes + n);
        } else if (c->type == kTypeText) {
          AppendTextKey(row.Text(ic.number), key);
        } else {
          return std::nullopt;
        }
      }
    } catch (const Error&) {
      return std::nullopt;  // a text outside what the key encoder knows, or a damaged row
    }
    return key;
  }

  // The key of a live row; nullopt if it cannot be read (the scan of the rows reported it).
  // Rows are asked for in row order, so the page of the last one is kept.
  std::optional<Key> KeyAt(const RowPlace& place) {
    try {
      if (!reader_ || cached_page_ != place.page) {
        reader_.reset();
        page_.resize(kPageSize);
        context_.Read()(place.page, page_.data());
        reader_.emplace(page_.data());
        cached_page_ = place.page;
      }
      if (place.slot >= reader_->RowCount()) return std::nullopt;
      const RowBytes bytes = LiveRowBytes(context_.Read(), context_.Pages(), table_.tdef_page,
                                          *reader_, place.slot, moved_);
      return RowKey(RowReader(table_.layout, bytes.data, bytes.size));
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  bool IgnoresNulls() const { return (index_.flags & kIndexFlagIgnoreNulls) != 0; }

  // The leaf entries point at exactly the live rows, with their keys. The count of distinct
  // keys in the table's definition is not held to them: Jet lets it drift either way in user
  // tables too, and other writers count keys added but never those deleted.
  void CheckRows() {
    struct Pointed {
      RowPlace row;
      std::uint32_t page;  // the leaf
      std::size_t entry;
    };
    std::vector<Pointed> pointed;
    for (std::uint32_t p : levels_.back()) {
      const IndexPage& page = Page(p);
      for (std::size_t i = 0; i < page.Count(); ++i) {
        pointed.push_back(Pointed{RowPlace{page.RowPage(i), page.RowNumber(i)}, p, i});
      }
    }
    std::stable_sort(pointed.begin(), pointed.end(),
                     [](const Pointed& a, const Pointed& b) { return a.row < b.row; });
    auto live = table_.live_rows.begin();
    const auto missing = [&](const RowPlace& row) {
      if (IgnoresNulls()) {
        const std::optional<Key> key = KeyAt(row);
        if (key && std::all_of(key->begin(), key->end(),
                               [](std::uint8_t b) { return b == kKeyValueNull; })) {
          return;
        }
      }
      Problem("has no entry for " + row.Describe());
    };
    for (std::size_t k = 0; k < pointed.size(); ++k) {
      const Pointed& e = pointed[k];
      if (k > 0 && pointed[k - 1].row == e.row) {
        Problem("has two entries for " + e.row.Describe());
        continue;
      }
      while (live != table_.live_rows.end() && *live < e.row) missing(*live++);
      if (live == table_.live_rows.end() || *live != e.row) {
        Problem("has an entry on " + PageName(e.page) + " for " + e.row.Describe() +
                ", which holds no row of the table");
        continue;
      }
      ++live;
      const std::optional<Key> key = KeyAt(e.row);
      const auto stored = Page(e.page).Key(e.entry);
      if (key && !std::equal(key->begin(), key->end(), stored.begin(), stored.end())) {
        Problem("has an entry on " + PageName(e.page) + " whose key is not that of " +
                e.row.Describe());
      }
    }
    while (live != table_.live_rows.end()) missing(*live++);
  }

  Context& context_;
  const ScannedTable& table_;
  const RealIndexDefinition& index_;
  std::string what_;
  std::size_t found_ = 0;
  std::vector<std::vector<std::uint32_t>> levels_;  // root first, leaves last
  std::map<std::uint32_t, IndexPage> pages_;
  Bytes page_;
  std::optional<DataPageReader> reader_;  // over page_, the page of cached_page_
  std::uint32_t cached_page_ = 0;
  Bytes moved_;
};

}  // namespace

void CheckIndexes(Context& context, const ScannedTable& table) {
  for (std::size_t i = 0; i < table.definition.real_indexes.size(); ++i) {
    IndexChecker(context, table, i).Run();
  }
}

}  // namespace jet::check
