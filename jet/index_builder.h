// The indexes our engine keeps current as it appends rows. A transaction collects the key and
// row pointer of every row it appends; at commit the keys of the rows the table held before
// join them, and each index is built anew, bottom up: leaves packed in key order (equal keys
// in row order), then as many levels of node pages as the leaves need, up to one root. Pages
// share a prefix only where their entries would not fit without it, as Jet and Jackcess
// write them. The engine keeps indexes over whole-number columns (Byte, Integer, Long,
// Currency) stored in the fixed area, ascending, neither unique nor refusing nulls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jet/row.h"
#include "jet/table_definition.h"

namespace jet {

struct BuiltIndex;
struct IndexPageSink;

// Why the engine cannot keep the indexes of table current; empty when it can (a table
// without indexes included).
std::string UnmaintainedIndexReason(const TableDefinition& table);

// The entries of one index: a key and a row pointer per indexed row, held compactly.
class IndexEntries {
 public:
  // For real index number index of table; the engine must maintain it (see above).
  IndexEntries(const TableDefinition& table, std::size_t index);

  // Adds the row the engine has just encoded at row (size bytes) as row slot of page.
  void AddEncodedRow(const std::uint8_t* row, std::size_t size, std::uint32_t page,
                     std::uint8_t slot);
  // Adds a stored row read through row. Fails (jet::Error) if a value cannot be read.
  void AddStoredRow(const RowReader& row, std::uint32_t page, std::uint8_t slot);
  // Adds every entry of other, an index of the same shape.
  void Append(const IndexEntries& other);

  std::size_t Count() const { return count_; }
  // The longest key the index can have.
  std::size_t KeySize() const { return key_size_; }
  // Entries in index order: by key, then by row pointer.
  void Sort();

  // Entry i as stored.
  const std::uint8_t* Key(std::size_t i) const { return Record(i); }
  std::size_t KeyLength(std::size_t i) const;
  const std::uint8_t* RowPointer(std::size_t i) const { return Record(i) + key_size_; }
  // Whether entries i and j have equal keys.
  bool SameKey(std::size_t i, std::size_t j) const;

 private:
  static constexpr std::size_t kPointerSize = 4;
  // Records are kept in chunks, so that growing never moves them.
  static constexpr std::size_t kChunkShift = 16;
  static constexpr std::size_t kChunkRecords = std::size_t{1} << kChunkShift;
  struct Column {
    std::uint16_t number = 0;
    std::uint16_t fixed_offset = 0;
    std::uint8_t width = 0;
    bool is_signed = false;
  };
  const std::uint8_t* Record(std::size_t i) const {
    return chunks_[i >> kChunkShift].get() + (i & (kChunkRecords - 1)) * stride_;
  }
  std::uint8_t* NewRecord() {
    const std::size_t chunk = count_ >> kChunkShift;
    if (chunk == chunks_.size()) AddChunk();
    return chunks_[chunk].get() + (count_++ & (kChunkRecords - 1)) * stride_;
  }
  void AddChunk();
  void FinishRecord(std::uint8_t* record, std::size_t key_length, bool all_null, std::uint32_t page,
                    std::uint8_t slot);
  // Whether entries are in index order, and how many distinct keys they hold.
  bool Scan(std::uint32_t* unique_keys) const;
  friend BuiltIndex BuildIndex(IndexEntries&, std::uint32_t, std::uint32_t, const IndexPageSink&);

  std::vector<Column> columns_;
  std::size_t mask_size_ = 0;
  bool ignore_nulls_ = false;
  std::size_t key_size_ = 0;
  // Each record: the key padded with zeros to key_size_, then the row pointer as entries hold
  // it. Keys are prefix-free (a column's flag tells its length), so padded keys compare as the
  // keys do.
  std::size_t stride_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::size_t count_ = 0;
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

// Sorts entries and writes the index of the table on table_page over them, its root on
// root_page. Fails (jet::Error) as the sink does, or if a row page exceeds 24 bits.
BuiltIndex BuildIndex(IndexEntries& entries, std::uint32_t table_page, std::uint32_t root_page,
                      const IndexPageSink& sink);

// The most pages BuildIndex can write for entry_count entries with keys of at most key_size
// bytes.
std::uint64_t IndexPageBound(std::uint64_t entry_count, std::size_t key_size);

}  // namespace jet
