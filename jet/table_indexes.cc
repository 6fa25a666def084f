/*
 * Keeps a table's indexes current while rows are appended, by building each index anew at commit.
 * If the table starts without pages, keys stream into leaves as the rows arrive; if it has pages,
 * or a stream refuses a key, the commit reads the rows back and builds from those. Load prepares a
 * key reader, a pool of reusable pages and perhaps a stream for each real index, in parallel
 * vectors that share the index's position. Commit then writes the index pages, the patched
 * definition and the usage maps, in that order.
 */
#include "jet/table_indexes.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/live_row.h"
#include "jet/page_io.h"
#include "jet/row.h"

namespace jet {
namespace {

using namespace format;

// Whether page holds an index page of the table on tdef_page, so that it may be written over.
bool IsIndexPageOf(const PageReadFunction& read, std::uint32_t page, std::uint32_t page_count,
                   std::uint32_t tdef_page, Bytes& buffer) {
  // The range is checked before the read, so a bad page number from a damaged map is turned down
  // without touching the file.
  if (page == 0 || page >= page_count) return false;
  read(page, buffer.data());
  const std::uint8_t type = buffer[kPageTypeOffset];
  return (type == kPageIndexLeaf || type == kPageIndexNode) &&
         Get32(buffer.data() + index_page::kTablePageOffset) == tdef_page;
}

// Room for any key the engine writes: a whole number in each column slot.
constexpr std::size_t kKeyRoom = kRealIndexColumnSlots * kMaxIntegerKeySize;

}  // namespace

std::unique_ptr<TableIndexes> TableIndexes::Load(const PageReadFunction& read,
                                                 std::uint32_t tdef_page,
                                                 std::uint32_t page_count) {
  LoadedDefinition loaded = LoadTableDefinition(read, tdef_page, page_count);
  // A null result means there are no indexes to keep, so callers must test for it.
  if (loaded.definition.real_indexes.empty()) return nullptr;
  const std::string why = UnmaintainedIndexReason(loaded.definition);
  if (!why.empty()) {
    throw Error("rows cannot be added to a table with indexes the engine does not keep current (" +
                why + ")");
  }
  std::unique_ptr<TableIndexes> t(
      new TableIndexes(std::move(loaded.definition), std::move(loaded.pages), tdef_page));
  const TableDefinition& def = t->definition_;
  // Leaves can be packed as the rows come only into a table without rows.
  t->streaming_ = LoadUsageMap(read, def.owned_map, page_count).map.Pages(read).End() == 0;
  Bytes buffer(kPageSize);
  std::set<std::uint32_t> claimed;  // a page two damaged maps share is reused only once
  for (std::size_t i = 0; i < def.real_indexes.size(); ++i) {
    const RealIndexDefinition& r = def.real_indexes[i];
    t->keys_.emplace_back(def, i);
    if (t->streaming_) {
      t->streams_.push_back(std::make_unique<LeafStream>(t->keys_.back().KeySize(), tdef_page));
    }
    std::vector<std::uint32_t> pages;
    const auto take = [&](std::uint32_t p) {
      if (!claimed.count(p) && IsIndexPageOf(read, p, page_count, tdef_page, buffer)) {
        claimed.insert(p);
        pages.push_back(p);
      }
    };
    // The root goes in first so that, if it is usable, it stands at the front of the pool, where
    // Commit looks for it. The map may list it again; the claimed set drops the repeat.
    take(r.root_page);
    try {
      for (std::uint32_t p : LoadUsageMap(read, r.map, page_count).map.Pages(read).Pages()) {
        take(p);
      }
    } catch (const Error&) {
      // A map that cannot be read lends no pages; the commit writes it anew or fails there.
    }
    t->pool_.push_back(std::move(pages));
  }
  return t;
}

// Feeds one row to every stream, and does nothing once streaming has stopped, since Commit then
// reads the rows itself. The row pointer is stored high byte first: page 300, slot 5 becomes 00 01
// 2C 05.
void TableIndexes::Add(const std::uint8_t* row, std::size_t size, std::uint32_t page,
                       std::uint8_t slot) {
  if (!streaming_) return;
  std::uint8_t key[kKeyRoom];
  // The row pointer as entries hold it; data pages lie below the format's limit, far inside
  // the 24 bits it has.
  const std::uint8_t pointer[kEntryPointerSize] = {static_cast<std::uint8_t>(page >> 16),
                                                   static_cast<std::uint8_t>(page >> 8),
                                                   static_cast<std::uint8_t>(page), slot};
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    bool all_null = false;
    const std::size_t length = keys_[i].FromEncodedRow(row, size, key, &all_null);
    if (all_null && keys_[i].IgnoresNulls()) continue;
    // The row may already be in the streams of earlier indexes, but that does no harm: all the
    // streams are dropped together and Commit collects every key again from the data pages.
    if (!streams_[i]->Add(key, length, pointer)) {
      StopStreaming();
      return;
    }
  }
}

// Pages the streams had already numbered join the pools, to be used again or released by Commit.
// They are added at the end, which leaves a reusable root at the front, and copied before the
// streams that own the lists are destroyed.
void TableIndexes::StopStreaming() {
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const std::vector<std::uint32_t>& taken = streams_[i]->Numbered();
    pool_[i].insert(pool_[i].end(), taken.begin(), taken.end());
  }
  streams_.clear();
  streaming_ = false;
}

void TableIndexes::BetweenPages(const IndexAppendIo& io) {
  for (const auto& s : streams_) s->Number(io.reserve, io.write);
}

// Sums the shortfall of each index separately, because pools are not shared. With a bound of 12
// and 5 pages in hand an index adds 7; with a bound of 3 it adds 0, and its spare pages do not
// lower another's need.
std::uint64_t TableIndexes::PagesToAdd(std::uint64_t appended_rows) const {
  const std::uint64_t rows = definition_.row_count + appended_rows;
  std::uint64_t pages = 0;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const std::uint64_t bound = IndexPageBound(rows, keys_[i].KeySize());
    const std::uint64_t have = pool_[i].size() + (streaming_ ? streams_[i]->Numbered().size() : 0);
    pages += bound > have ? bound - have : 0;
  }
  return pages;
}

// Collects the entries of every index from the table's data pages, old and new, with entries[k]
// belonging to keys_[k].
std::vector<IndexEntries> TableIndexes::ReadRows(const PageReadFunction& read,
                                                 std::uint32_t original_pages,
                                                 const PageSet& new_pages) const {
  std::vector<IndexEntries> entries;
  for (const IndexKeyReader& k : keys_) entries.emplace_back(k.KeySize());
  const LoadedUsageMap owned = LoadUsageMap(read, definition_.owned_map, original_pages);
  PageSet pages = owned.map.Pages(read);
  for (std::uint32_t p : pages.Pages()) {
    if (p >= original_pages) {
      throw Error("the database is damaged: the table lists a page beyond the end of the file");
    }
  }
  // New pages are added only after the check above, since they may lie past the original end of
  // the file and would be taken for damage.
  for (std::uint32_t p : new_pages.Pages()) pages.Add(p);
  const RowLayout layout(definition_);
  Bytes page(kPageSize);
  Bytes moved(kPageSize);
  std::uint8_t key[kKeyRoom];
  for (std::uint32_t p : pages.Pages()) {
    read(p, page.data());
    // Pages the map lists that hold no rows of the table are no rows of it.
    if (page[kPageTypeOffset] != kPageData || Get32(page.data() + kDataOwnerOffset) != tdef_page_)
      continue;
    const DataPageReader reader(page.data());
    for (std::size_t i = 0; i < reader.RowCount(); ++i) {
      if (reader.Slot(i).deleted) continue;
      // A row that moved keeps its entry under this slot. Rows moved only ever lie in the
      // original file: this transaction's rows never move.
      RowBytes bytes;
      try {
        bytes = LiveRowBytes(read, original_pages, tdef_page_, reader, i, moved);
      } catch (const Error& e) {
        throw Error(std::string("the database is damaged: ") + e.what());
      }
      const RowReader row(layout, bytes.data, bytes.size);
      for (std::size_t k = 0; k < keys_.size(); ++k) {
        bool all_null = false;
        const std::size_t length = keys_[k].FromStoredRow(row, key, &all_null);
        // The same rule as in Add, so both ways of building leave out the same rows.
        if (all_null && keys_[k].IgnoresNulls()) continue;
        entries[k].Add(key, length, p, static_cast<std::uint8_t>(i));
      }
    }
  }
  return entries;
}

void TableIndexes::Commit(const IndexCommitIo& io, std::uint32_t original_pages,
                          const PageSet& new_pages) {
  std::vector<IndexEntries> entries;
  if (!streaming_) entries = ReadRows(io.read, original_pages, new_pages);

  std::map<std::uint32_t, Bytes> definition_pages;  // pages of the definition, as patched
  // Sets a 4-byte field in memory, low byte first, from its offset in the whole definition.
  // Continuation pages give up their header: with 4096-byte pages and an 8-byte header, offset
  // 4096 falls on page 1 at byte 8, and offset 8184 on page 2 at byte 8. Each byte is placed
  // separately because a field may straddle two pages.
  const auto patch = [&](std::size_t offset, std::uint32_t value) {
    for (std::size_t b = 0; b < 4; ++b, ++offset) {
      std::size_t k = 0;
      std::size_t at = offset;
      if (offset >= kPageSize) {
        const std::size_t rest = offset - kPageSize;
        k = 1 + rest / (kPageSize - kTdefPageHeaderSize);
        at = kTdefPageHeaderSize + rest % (kPageSize - kTdefPageHeaderSize);
      }
      if (k >= definition_pages_.size()) throw Error("a table definition is truncated");
      const std::uint32_t page = definition_pages_[k];
      auto it = definition_pages.find(page);
      // A page is read once and then patched in the same copy, so changes for several indexes add
      // up instead of overwriting one another.
      if (it == definition_pages.end()) {
        it = definition_pages.emplace(page, Bytes(kPageSize)).first;
        io.read(page, it->second.data());
      }
      it->second[at] = static_cast<std::uint8_t>(value >> (8 * b));
    }
  };

  std::vector<PageSet> index_pages(keys_.size());
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    const RealIndexDefinition& r = definition_.real_indexes[i];
    const std::vector<std::uint32_t>& pool = pool_[i];
    std::size_t next = 0;
    std::uint32_t root = 0;
    if (!pool.empty() && pool.front() == r.root_page) {
      root = pool.front();
      next = 1;
    } else {
      root = io.allocate();
    }
    IndexPageSink sink;
    // Takes pool pages before new ones and moves next along by reference. With a pool of 5 that
    // starts with the root, an index needing 3 pages uses the first three, and the loop below
    // releases the other two.
    sink.allocate = [&] { return next < pool.size() ? pool[next++] : io.allocate(); };
    sink.write = io.write;
    BuiltIndex built;
    if (streaming_) {
      std::vector<IndexChild> children = streams_[i]->Finish(root, sink.allocate, io.write, built);
      // Node levels are built only when Finish hands back children to put under them.
      if (!children.empty()) BuildNodeLevels(std::move(children), tdef_page_, root, sink, built);
    } else {
      built = BuildIndex(entries[i], tdef_page_, root, sink);
    }
    for (; next < pool.size(); ++next) io.release(pool[next]);
    for (std::uint32_t p : built.pages) index_pages[i].Add(p);
    patch(definition_.RealIndexOffset(i) + kRealIndexRootOffset, root);
    patch(definition_.UniqueCountOffset(i), built.unique_keys);
  }
  // The index pages are flushed before the definition that points to their roots is written, and
  // the definition before the maps. Keep this order when adding a write.
  io.flush();
  for (const auto& [page, bytes] : definition_pages) io.write(page, bytes.data());
  io.flush();
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    io.write_map(definition_.real_indexes[i].map, index_pages[i]);
  }
}

}  // namespace jet
