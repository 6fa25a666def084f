// The indexes of a table, every level of each: the order of the keys, the links between the
// pages of a level, the node entries against the last entries below them, the usage map
// against the pages of the tree, and the leaf entries against the table's live rows and their
// keys. A damaged index page is a finding, never a failure.
//
// The tree is walked depth first, one page a level held at a time, so that what the check
// keeps is bounded by the file's pages, not its rows: the first walk makes sure the tree can
// be followed, the second checks what it holds. The leaf entries are held against the rows by
// fingerprint: an order-independent sum over (key, row) pairs for each run of kBucketPages
// data pages, added for the rows as the scan reads them and taken away for the entries. Only
// where a run's sum is not zero (or a row's key could not be made) are that run's rows and the
// entries pointing into it compared one by one, giving the same findings as a comparison of
// them all.
#include <algorithm>
#include <optional>

#include "jet/bytes.h"
#include "jet/check_context.h"
#include "jet/data_page.h"
#include "jet/entry_key.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/page_io.h"

namespace jet::check {
namespace {

using namespace format;
using Key = std::vector<std::uint8_t>;

// Beyond this an index is so damaged that more findings say nothing new.
constexpr std::size_t kMaxProblemsPerIndex = 20;
// No index of a real file is this deep; a deeper one loops.
constexpr std::size_t kMaxLevels = 16;
// Data pages of one run whose rows and entries are held against each other by one sum.
constexpr std::uint32_t kBucketPages = 64;
// Rows and entries compared one by one at a time, at most: what bounds the memory of a
// comparison however the entries crowd into a run.
constexpr std::size_t kMaxCompared = std::size_t{1} << 16;

// The finalizer of splitmix64, which spreads every bit of x over the result.
constexpr std::uint64_t kMixFirstFactor = 0xBF58476D1CE4E5B9ull;
constexpr std::uint64_t kMixSecondFactor = 0x94D049BB133111EBull;
// 64-bit FNV-1a, over a key.
constexpr std::uint64_t kKeyHashBasis = 0xCBF29CE484222325ull;
constexpr std::uint64_t kKeyHashPrime = 0x100000001B3ull;
constexpr int kSlotBits = 8;  // a row's slot, beside its page in one number

std::uint64_t Mix(std::uint64_t x) {
  x ^= x >> 30;
  x *= kMixFirstFactor;
  x ^= x >> 27;
  x *= kMixSecondFactor;
  return x ^ (x >> 31);
}

// One (key, row) pair's share of a run's sum.
std::uint64_t Fingerprint(std::span<const std::uint8_t> key, const RowPlace& row) {
  std::uint64_t h = kKeyHashBasis;
  for (std::uint8_t b : key) h = (h ^ b) * kKeyHashPrime;
  return Mix(h ^ Mix((std::uint64_t{row.page} << kSlotBits) | row.slot));
}

bool AllNull(std::span<const std::uint8_t> key) {
  return std::all_of(key.begin(), key.end(), [](std::uint8_t b) { return b == kKeyValueNull; });
}

std::size_t ChildCount(const IndexPage& node) {
  return node.Count() + (node.header.tail_page != 0 ? 1 : 0);
}
std::uint32_t ChildAt(const IndexPage& node, std::size_t i) {
  return i < node.Count() ? node.ChildPage(i) : node.header.tail_page;
}

class IndexChecker {
 public:
  IndexChecker(Context& context, const ScannedTable& table, std::size_t index)
      : context_(context),
        table_(table),
        index_(table.table.definition.real_indexes[index]),
        what_(table.table.IndexName(index)),
        in_file_buckets_((context.Pages() + kBucketPages - 1) / kBucketPages),
        balance_(in_file_buckets_ + 1, 0),
        unsure_(in_file_buckets_ + 1, false),
        rows_in_(in_file_buckets_ + 1, 0),
        entries_in_(in_file_buckets_ + 1, 0) {
    keyed_ = true;
    for (const IndexColumn& ic : index_.columns) {
      const ColumnDefinition* c = table.table.definition.ColumnByNumber(ic.number);
      keyed_ = keyed_ && c != nullptr && ic.flags == kIndexColumnAscending &&
               (IntegerWidth(c->type) != 0 || c->type == kTypeText);
    }
  }

  // A live row as the scan reads it: its pair goes into its run's sum.
  void Row(const RowPlace& place, const RowReader* row) {
    const std::size_t b = Bucket(place.page);
    ++rows_in_[b];
    if (row == nullptr) {
      unsure_[b] = true;
      return;
    }
    Key key;
    if (keyed_) {
      std::optional<Key> made = RowKey(table_.table.definition, index_, *row);
      if (!made) {
        unsure_[b] = true;
        return;
      }
      // An index that ignores nulls may leave out a row whose key is all null.
      if (IgnoresNulls() && AllNull(*made)) return;
      key = std::move(*made);
    }
    balance_[b] += Fingerprint(key, place);
  }

  void Run() {
    const std::optional<PageSet> mapped = MapPages();
    if (!Follow()) return;
    if (mapped) CheckMap(*mapped);
    CheckWhatTheTreeHolds();
    CompareRows();
  }

 private:
  struct LevelLinks {
    bool seen = false;
    std::uint32_t page = 0;  // the last page met on the level
    std::uint32_t next = 0;  // its link to the next
    bool last_of_parent = false;
  };
  // A leaf entry pointing at a row.
  struct Pointed {
    RowPlace row;
    std::uint32_t page;  // the leaf
    std::uint32_t entry;
  };

  void Problem(const std::string& text) {
    ++found_;
    if (found_ < kMaxProblemsPerIndex) {
      context_.Problem(what_ + " " + text);
    } else if (found_ == kMaxProblemsPerIndex) {
      context_.Problem(what_ + " has more problems than are listed");
    }
  }
  bool Listing() const { return found_ < kMaxProblemsPerIndex; }

  bool IgnoresNulls() const { return (index_.flags & kIndexFlagIgnoreNulls) != 0; }

  // Runs of data pages in the file; one more for every page beyond it.
  std::size_t Bucket(std::uint32_t page) const {
    return page < context_.Pages() ? page / kBucketPages : in_file_buckets_;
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

  // Walks the tree from the root, depth first; false, after reporting why, if it cannot be
  // followed: a page outside the file, reached twice, damaged, too deep, or leaves and node
  // pages on one level.
  bool Follow() {
    struct Frame {
      IndexPage page;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    Bytes buffer(kPageSize);
    const auto enter = [&](std::uint32_t p, std::size_t depth) {
      if (depth == kMaxLevels) {
        Problem("is more than " + std::to_string(kMaxLevels) + " levels deep");
        return false;
      }
      if (p == 0 || p >= context_.Pages()) {
        Problem("names " + PageName(p) + ", which lies outside the file");
        return false;
      }
      if (tree_.Contains(p)) {
        Problem("reaches " + PageName(p) + " twice");
        return false;
      }
      IndexPage page;
      try {
        context_.Read()(p, buffer.data());
        page = DecodeIndexPage(buffer);
      } catch (const Error& e) {
        Problem("has a damaged " + PageName(p) + ": " + e.what());
        return false;
      }
      tree_.Add(p);
      context_.MarkInUse(p);
      if (page.header.table_page != table_.table.tdef_page) {
        Problem("has " + PageName(p) + ", which names another table");
      }
      if (leaf_depth_ && page.header.leaf != (depth == *leaf_depth_)) {
        Problem("mixes leaves and node pages on one level at " + PageName(p));
        return false;
      }
      if (page.header.leaf) {
        leaf_depth_ = depth;
        if (page.header.tail_page != 0) Problem("has a leaf " + PageName(p) + " with a tail");
        return true;
      }
      if (page.Count() == 0 && page.header.tail_page == 0) {
        Problem("has a node " + PageName(p) + " without children");
        return false;
      }
      stack.push_back({std::move(page)});
      return true;
    };
    if (!enter(index_.root_page, 0)) return false;
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == ChildCount(top.page)) {
        stack.pop_back();
        continue;
      }
      const std::uint32_t child = ChildAt(top.page, top.next++);
      if (!enter(child, stack.size())) return false;
    }
    return true;
  }

  // Walks the tree that Follow found sound, depth first with the children in order:
  // visit(number, page, depth, first_of_parent, last_of_parent) before a page's children,
  // child_done(node, i) after the pages below the node's child i.
  template <typename Visit, typename ChildDone>
  void Walk(Visit visit, ChildDone child_done) {
    struct Frame {
      std::uint32_t number;
      IndexPage page;
      std::size_t next = 0;
    };
    std::vector<Frame> stack;
    Bytes buffer(kPageSize);
    const auto decode = [&](std::uint32_t p) {
      context_.Read()(p, buffer.data());
      return DecodeIndexPage(buffer);
    };
    IndexPage root = decode(index_.root_page);
    visit(index_.root_page, root, std::size_t{0}, true, true);
    if (root.header.leaf) return;
    stack.push_back({index_.root_page, std::move(root)});
    while (!stack.empty()) {
      Frame& top = stack.back();
      const std::size_t children = ChildCount(top.page);
      if (top.next == children) {
        stack.pop_back();
        if (!stack.empty())
          child_done(stack.back().number, stack.back().page, stack.back().next - 1);
        continue;
      }
      const std::size_t i = top.next++;
      const std::uint32_t child = ChildAt(top.page, i);
      IndexPage page = decode(child);
      visit(child, page, stack.size(), i == 0, i + 1 == children);
      if (page.header.leaf) {
        child_done(top.number, top.page, i);
      } else {
        stack.push_back({child, std::move(page)});
      }
    }
  }

  void CheckMap(const PageSet& mapped) {
    for (std::uint32_t p = 0, end = tree_.End(); p < end; ++p) {
      if (tree_.Contains(p) && !mapped.Contains(p)) {
        Problem("has a usage map that leaves out its " + PageName(p));
      }
    }
    for (std::uint32_t p = 0, end = mapped.End(); p < end; ++p) {
      if (mapped.Contains(p) && !tree_.Contains(p)) {
        Problem("has a usage map listing " + PageName(p) + ", which is not in the index");
      }
    }
  }

  // Links between the pages of each level: leaves from the first to the last, node pages at
  // least among the children of one parent (Jet and Jackcess do not link them across). The
  // leaf entries, all in order, strictly rising, each taken away from its run's sum. Each
  // node entry the last leaf entry below its child: key and row pointer.
  void CheckWhatTheTreeHolds() {
    std::vector<LevelLinks> levels(*leaf_depth_ + 1);
    Key previous;  // the leaf entry before, empty before the first
    std::uint32_t previous_page = 0;
    Key last_below;  // the last entry of the last leaf met
    const auto visit = [&](std::uint32_t p, const IndexPage& page, std::size_t depth,
                           bool first_of_parent, bool last_of_parent) {
      const IndexPageHeader& h = page.header;
      if (depth == 0) {
        if (h.prev_page != 0 || h.next_page != 0) {
          Problem("has a root " + PageName(p) + " with links to other pages");
        }
      } else {
        LevelLinks& level = levels[depth];
        const bool leaves = depth == *leaf_depth_;
        if (level.seen &&
            !(level.next == p || (!leaves && level.last_of_parent && level.next == 0))) {
          Problem("has " + PageName(level.page) + " linking on to " + PageName(level.next) +
                  " instead of " + PageName(p));
        }
        const std::uint32_t prev = level.seen ? level.page : 0;
        if (!(h.prev_page == prev || (!leaves && first_of_parent && h.prev_page == 0))) {
          Problem("has " + PageName(p) + " linking back to " + PageName(h.prev_page) +
                  " instead of " + PageName(prev));
        }
        level = LevelLinks{true, p, h.next_page, last_of_parent};
      }
      if (!h.leaf) return;
      for (std::size_t i = 0; i < page.Count(); ++i) {
        const auto entry = page.Entry(i);
        if (!previous.empty() && !std::lexicographical_compare(previous.begin(), previous.end(),
                                                               entry.begin(), entry.end())) {
          Problem(previous_page == p ? "has entries out of order at entry " + std::to_string(i) +
                                           " of " + PageName(p)
                                     : "has entries out of order between " +
                                           PageName(previous_page) + " and " + PageName(p));
        }
        previous.assign(entry.begin(), entry.end());
        previous_page = p;
        const RowPlace row{page.RowPage(i), page.RowNumber(i)};
        const std::size_t b = Bucket(row.page);
        ++entries_in_[b];
        const auto key = page.Key(i);
        if (IgnoresNulls() && AllNull(key)) {
          unsure_[b] = true;  // a row of a null key may have an entry, or none
        } else {
          balance_[b] -= Fingerprint(keyed_ ? key : std::span<const std::uint8_t>(), row);
        }
      }
      if (page.Count() == 0) {
        last_below.clear();
      } else {
        const auto last = page.Entry(page.Count() - 1);
        last_below.assign(last.begin(), last.end());
      }
    };
    const auto child_done = [&](std::uint32_t node_page, const IndexPage& node, std::size_t i) {
      if (i >= node.Count()) return;  // the tail has no entry
      const auto entry = node.Entry(i);
      const auto own = entry.first(entry.size() - index_page::kChildPageSize);
      if (!std::equal(own.begin(), own.end(), last_below.begin(), last_below.end())) {
        Problem("has a node entry " + std::to_string(i) + " on " + PageName(node_page) +
                " that is not the last entry below " + PageName(node.ChildPage(i)));
      }
    };
    Walk(visit, child_done);
    for (std::size_t depth = 1; depth < levels.size(); ++depth) {
      const LevelLinks& level = levels[depth];
      if (level.seen && level.next != 0) {
        Problem("has " + PageName(level.page) + " linking on to " + PageName(level.next) +
                " instead of " + PageName(0));
      }
    }
  }

  // The leaf entries point at exactly the live rows, with their keys: for every run whose sum
  // is not zero, or that holds a row whose key could not be made, the run's rows and the
  // entries pointing into it are compared one by one, as many runs at a time as kMaxCompared
  // allows, in row order. The count of distinct keys in the table's definition is not held to
  // them: Jet lets it drift either way in user tables too, and other writers count keys added
  // but never those deleted.
  void CompareRows() {
    std::vector<std::size_t> batch;
    std::size_t load = 0;
    for (std::size_t b = 0; b < balance_.size() && Listing(); ++b) {
      if (balance_[b] == 0 && !unsure_[b]) continue;
      const std::size_t weight = std::size_t{rows_in_[b]} + entries_in_[b];
      if (!batch.empty() && load + weight > kMaxCompared) {
        CompareRuns(batch);
        batch.clear();
        load = 0;
      }
      batch.push_back(b);
      load += weight;
    }
    if (!batch.empty() && Listing()) CompareRuns(batch);
  }

  // The live rows of the runs, in row order, read as the scan read them.
  std::vector<RowPlace> LiveRowsOf(const std::vector<std::size_t>& runs) {
    std::vector<RowPlace> live;
    Bytes page(kPageSize);
    for (std::size_t b : runs) {
      if (b == in_file_buckets_) continue;  // beyond the file: no rows
      const std::uint32_t first = static_cast<std::uint32_t>(b) * kBucketPages;
      const std::uint32_t end = std::min(first + kBucketPages, context_.Pages());
      for (std::uint32_t p = first; p < end; ++p) {
        if (!table_.owned.Contains(p)) continue;
        context_.Read()(p, page.data());
        if (page[kPageTypeOffset] != kPageData ||
            Get32(page.data() + kDataOwnerOffset) != table_.table.tdef_page) {
          continue;
        }
        const DataPageReader reader(page.data());
        for (std::size_t i = 0; i < reader.RowCount(); ++i) {
          if (!reader.Slot(i).deleted) live.push_back(RowPlace{p, static_cast<std::uint8_t>(i)});
        }
      }
    }
    return live;
  }

  void CompareRuns(const std::vector<std::size_t>& runs) {
    std::vector<bool> in_runs(balance_.size(), false);
    for (std::size_t b : runs) in_runs[b] = true;
    const std::vector<RowPlace> live_rows = LiveRowsOf(runs);
    std::vector<Pointed> pointed;
    Walk(
        [&](std::uint32_t p, const IndexPage& page, std::size_t, bool, bool) {
          if (!page.header.leaf) return;
          for (std::size_t i = 0; i < page.Count() && pointed.size() < kMaxCompared; ++i) {
            const RowPlace row{page.RowPage(i), page.RowNumber(i)};
            if (in_runs[Bucket(row.page)]) {
              pointed.push_back(Pointed{row, p, static_cast<std::uint32_t>(i)});
            }
          }
        },
        [](std::uint32_t, const IndexPage&, std::size_t) {});
    std::stable_sort(pointed.begin(), pointed.end(),
                     [](const Pointed& a, const Pointed& b) { return a.row < b.row; });
    auto live = live_rows.begin();
    const auto missing = [&](const RowPlace& row) {
      if (IgnoresNulls()) {
        const std::optional<Key> key = KeyAt(row);
        if (key && AllNull(*key)) return;
      }
      Problem("has no entry for " + row.Describe());
    };
    for (std::size_t k = 0; k < pointed.size(); ++k) {
      const Pointed& e = pointed[k];
      if (k > 0 && pointed[k - 1].row == e.row) {
        Problem("has two entries for " + e.row.Describe());
        continue;
      }
      while (live != live_rows.end() && *live < e.row) missing(*live++);
      if (live == live_rows.end() || *live != e.row) {
        Problem("has an entry on " + PageName(e.page) + " for " + e.row.Describe() +
                ", which holds no row of the table");
        continue;
      }
      ++live;
      const std::optional<Key> key = KeyAt(e.row);
      const Key stored = StoredKey(e);
      if (key && *key != stored) {
        Problem("has an entry on " + PageName(e.page) + " whose key is not that of " +
                e.row.Describe());
      }
    }
    while (live != live_rows.end()) missing(*live++);
  }

  // The key of a live row; nullopt if it cannot be read (the scan of the rows reported it).
  std::optional<Key> KeyAt(const RowPlace& place) {
    try {
      const RowReader row =
          context_.File().ReadRow(table_.table, RowPointer{place.page, place.slot});
      return RowKey(table_.table.definition, index_, row);
    } catch (const Error&) {
      return std::nullopt;
    }
  }

  // The key of a leaf entry; the leaf read last is kept.
  Key StoredKey(const Pointed& e) {
    if (leaf_number_ != e.page) {
      Bytes buffer(kPageSize);
      context_.Read()(e.page, buffer.data());
      leaf_ = DecodeIndexPage(buffer);
      leaf_number_ = e.page;
    }
    const auto key = leaf_.Key(e.entry);
    return Key(key.begin(), key.end());
  }

  Context& context_;
  const ScannedTable& table_;
  const RealIndexDefinition& index_;
  std::string what_;
  std::size_t found_ = 0;
  bool keyed_ = false;  // whether this engine makes the rows' keys: else rows are held by place
  PageSet tree_;        // the pages of the tree
  std::optional<std::size_t> leaf_depth_;
  // By run of data pages: the sum of the rows' pairs less the entries', whether a row's key
  // is unknown, and how many rows and entries fell into it.
  std::size_t in_file_buckets_;
  std::vector<std::uint64_t> balance_;
  std::vector<bool> unsure_;
  std::vector<std::uint32_t> rows_in_;
  std::vector<std::uint32_t> entries_in_;
  IndexPage leaf_;
  std::uint32_t leaf_number_ = 0;
};

class IndexesStepOfTable final : public TableStep {
 public:
  IndexesStepOfTable(Context& context, const ScannedTable& table) {
    indexes_.reserve(table.table.definition.real_indexes.size());
    for (std::size_t i = 0; i < table.table.definition.real_indexes.size(); ++i) {
      indexes_.emplace_back(context, table, i);
    }
  }
  void Row(const RowPlace& place, const RowReader* row) override {
    for (IndexChecker& index : indexes_) index.Row(place, row);
  }
  void Finish() override {
    for (IndexChecker& index : indexes_) index.Run();
  }

 private:
  std::vector<IndexChecker> indexes_;
};

}  // namespace

std::unique_ptr<TableStep> IndexesStep(Context& context, const ScannedTable& table) {
  return std::make_unique<IndexesStepOfTable>(context, table);
}

}  // namespace jet::check
