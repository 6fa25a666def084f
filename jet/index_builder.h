// Building the indexes our engine keeps current as it appends rows. The engine keeps indexes
// over whole-number columns (Byte, Integer, Long, Currency) stored in the fixed area,
// ascending, neither unique nor refusing nulls. An index is built anew, bottom up: leaves
// packed in key order (equal keys in row order), then as many levels of node pages as the
// leaves need, up to one root. Where rows arrive in key order the leaves are packed as they
// come (LeafStream); otherwise the entries of all rows are gathered and sorted first
// (IndexEntries, BuildIndex). Pages share a prefix only where their entries would not fit
// without it, as Jet and Jackcess write them.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/row.h"
#include "jet/table_definition.h"

namespace jet {

// Why the engine cannot keep the indexes of table current; empty when it can (a table
// without indexes included).
std::string UnmaintainedIndexReason(const TableDefinition& table);

// Bytes of the row pointer after a key, in entries and in the engine's records of them.
inline constexpr std::size_t kEntryPointerSize = 4;

// The keys of one index, read from rows.
class IndexKeyReader {
 public:
  // For real index number index of table; fails (jet::Error) unless the engine maintains it.
  IndexKeyReader(const TableDefinition& table, std::size_t index);

  // The longest key: out buffers of KeySize() bytes suffice.
  std::size_t KeySize() const { return key_size_; }
  // Whether rows whose key columns are all null are left out.
  bool IgnoresNulls() const { return ignore_nulls_; }

  // Writes the key of the row the engine has just encoded at row (size bytes) at out and
  // returns its length; all_null tells whether every key column was null.
  std::size_t FromEncodedRow(const std::uint8_t* row, std::size_t size, std::uint8_t* out,
                             bool* all_null) const;
  // The same for a stored row read through row. Fails (jet::Error) if a value cannot be read.
  std::size_t FromStoredRow(const RowReader& row, std::uint8_t* out, bool* all_null) const;

 private:
  struct Column {
    std::uint16_t number = 0;
    std::uint16_t fixed_offset = 0;
    std::uint8_t width = 0;
    bool is_signed = false;
  };
  std::vector<Column> columns_;
  std::size_t mask_size_ = 0;
  bool ignore_nulls_ = false;
  std::size_t key_size_ = 0;
};

// Where the pages of an index being built go.
struct IndexPageSink {
  // A page number for a page other than the root.
  std::function<std::uint32_t()> allocate;
  // Writes a whole page.
  std::function<void(std::uint32_t page, const std::uint8_t* bytes)> write;
};

struct BuiltIndex {
  std::vector<std::uint32_t> pages;  // every page of the index, the root included
  std::uint32_t unique_keys = 0;     // distinct keys among the entries
  std::size_t levels = 0;            // 1 when the root is a leaf
};

// A page of a level, for the level above: its number and the last leaf entry below it.
struct IndexChild {
  std::uint32_t page = 0;
  std::vector<std::uint8_t> last_key;
  std::array<std::uint8_t, kEntryPointerSize> last_pointer{};
};

// Writes the node levels over children (two or more pages, in order, already written), the
// root on root_page, and adds their pages and levels to built. Node pages are linked only to
// those of the same parent, as Jackcess keeps them. Fails as the sink does.
void BuildNodeLevels(std::vector<IndexChild> children, std::uint32_t table_page,
                     std::uint32_t root_page, const IndexPageSink& sink, BuiltIndex& built);

// The entries of one index gathered in any order: a key and a row pointer per row.
class IndexEntries {
 public:
  explicit IndexEntries(std::size_t key_size);

  // Adds the key of key_length bytes of row slot of data page page. Fails (jet::Error) if
  // the page exceeds 24 bits.
  void Add(const std::uint8_t* key, std::size_t key_length, std::uint32_t page, std::uint8_t slot);
  std::size_t Count() const { return count_; }
  std::size_t KeySize() const { return key_size_; }
  // Entries in index order: by key, then by row pointer.
  void Sort();
  // Whether entries are in index order, and how many distinct keys they hold.
  bool Scan(std::uint32_t* unique_keys) const;

  // Entry i: its key (padded with zeros to KeySize()), the key's length, its row pointer.
  const std::uint8_t* Key(std::size_t i) const { return Record(i); }
  std::size_t KeyLength(std::size_t i) const { return Record(i)[key_size_ + kEntryPointerSize]; }
  const std::uint8_t* RowPointer(std::size_t i) const { return Record(i) + key_size_; }

 private:
  // Records are kept in chunks, so that growing never moves them.
  static constexpr std::size_t kChunkShift = 14;
  static constexpr std::size_t kChunkRecords = std::size_t{1} << kChunkShift;
  const std::uint8_t* Record(std::size_t i) const {
    return chunks_[i >> kChunkShift].get() + (i & (kChunkRecords - 1)) * stride_;
  }

  std::size_t key_size_;
  // Each record: the key padded with zeros to key_size_ (keys are prefix-free, so padded keys
  // compare as the keys do), the row pointer, the key's length.
  std::size_t stride_;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::size_t count_ = 0;
};

// Sorts entries and writes the index of the table on table_page over them, its root on
// root_page. Fails (jet::Error) as the sink does.
BuiltIndex BuildIndex(IndexEntries& entries, std::uint32_t table_page, std::uint32_t root_page,
                      const IndexPageSink& sink);

// The leaves of an index packed as its entries arrive in index order. A leaf is written once
// it and its neighbours have page numbers, which it is given only at the moments its owner
// chooses (between data pages, as the transaction streams them); the first leaf waits for a
// second, so that a lone leaf becomes the root.
class LeafStream {
 public:
  LeafStream(std::size_t key_size, std::uint32_t table_page);
  LeafStream(const LeafStream&) = delete;
  LeafStream& operator=(const LeafStream&) = delete;

  // Adds an entry; false, adding nothing, when it sorts before the last one. Inline: it runs
  // once a row.
  bool Add(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* pointer) {
    if (entries_ == 0) {
      unique_keys_ = 1;
    } else if (!After(key, key_length, pointer)) {
      return false;
    }
    ++entries_;
    const std::size_t size = key_length + kEntryPointerSize;
    if (open_ != nullptr) {
      const std::size_t plain = open_->plain + size;
      const std::size_t limit = std::min(open_->shared, key_length);
      std::size_t same = 0;
      if (limit >= 8) {  // the first word decides for most keys
        std::uint64_t a;
        std::uint64_t b;
        std::memcpy(&a, open_->first_key.data(), 8);
        std::memcpy(&b, key, 8);
        if (a == b) same = 8;
      }
      while (same < limit && open_->first_key[same] == key[same]) ++same;
      if (index_page::EntriesFit(plain, open_->count + 1, same)) {
        open_->plain = plain;
        open_->shared = same;
      } else {
        open_->complete = true;
        open_ = nullptr;
      }
    }
    if (open_ == nullptr) Open(key, key_length, size);
    std::uint8_t* at = open_->entries.get() + open_->used;
    at[0] = static_cast<std::uint8_t>(key_length);
    CopyFewBytes(at + 1, key, key_length);
    std::memcpy(at + 1 + key_length, pointer, kEntryPointerSize);
    last_ = at;
    open_->used += 1 + size;
    ++open_->count;
    return true;
  }

  // Gives each leaf without a number one from number (all but a first leaf still open), then
  // writes through write every leaf whose neighbours have numbers.
  void Number(const std::function<std::uint32_t()>& number,
              const std::function<void(std::uint32_t, const std::uint8_t*)>& write);
  // Numbers and writes the rest, a lone leaf on root_page. Returns the leaves for the levels
  // above (none when the root is the lone leaf) and adds them to built.
  std::vector<IndexChild> Finish(
      std::uint32_t root_page, const std::function<std::uint32_t()>& number,
      const std::function<void(std::uint32_t, const std::uint8_t*)>& write, BuiltIndex& built);

  // Page numbers given so far.
  const std::vector<std::uint32_t>& Numbered() const { return numbered_; }

 private:
  // The longest key of an index the engine keeps: a whole number in each column slot.
  static constexpr std::size_t kMaxKeySize = format::kRealIndexColumnSlots * kMaxIntegerKeySize;
  struct Leaf {
    std::unique_ptr<std::uint8_t[]> entries;  // each: key length, key, row pointer
    std::size_t used = 0;
    std::size_t count = 0;
    std::size_t plain = 0;   // bytes of the entries without a shared prefix
    std::size_t shared = 0;  // bytes all keys share with the first
    std::array<std::uint8_t, kMaxKeySize> first_key{};
    bool complete = false;
    std::uint32_t page = 0;
  };
  // Whether key and pointer sort after the last entry; counts a new key.
  bool After(const std::uint8_t* key, std::size_t key_length, const std::uint8_t* pointer);
  void Open(const std::uint8_t* key, std::size_t key_length, std::size_t size);
  void WriteLeaf(Leaf& leaf, std::uint32_t prev, std::uint32_t next,
                 const std::function<void(std::uint32_t, const std::uint8_t*)>& write);

  std::uint32_t table_page_;
  std::size_t leaf_capacity_;  // bytes of a leaf's entries at most
  std::deque<Leaf> waiting_;   // not yet written, in order; the last may be open
  Leaf* open_ = nullptr;       // the leaf entries go to, in waiting_
  std::vector<std::unique_ptr<std::uint8_t[]>> spare_;  // buffers of leaves written
  std::uint32_t last_written_ = 0;                      // page of the last leaf written
  bool first_leaf_waiting_ = true;                      // the first leaf has not been numbered
  std::vector<IndexChild> written_;                     // for the levels above
  std::vector<std::uint32_t> numbered_;
  const std::uint8_t* last_ = nullptr;  // the last entry added, in the newest leaf
  std::uint64_t entries_ = 0;
  std::uint32_t unique_keys_ = 0;
  std::vector<std::uint8_t> page_;
};

// The most pages an index of entry_count entries with keys of at most key_size bytes takes.
std::uint64_t IndexPageBound(std::uint64_t entry_count, std::size_t key_size);

}  // namespace jet
