// Building the indexes our engine keeps current as it appends rows. The engine keeps indexes
// over whole-number columns (Byte, Integer, Long, Currency) stored in the fixed area,
// ascending, neither unique nor refusing nulls. An index is built anew, bottom up: leaves
// packed in key order (equal keys in row order, jet/index_order.h; packed as
// jet/index_packing.h says), then as many levels of node pages as the leaves need, up to one
// root (jet/index_nodes.h). Where rows arrive in key order the leaves are packed as they come
// (jet/leaf_stream.h); otherwise the entries of all rows are gathered and sorted first
// (IndexEntries, BuildIndex, here), as are the keys of the rows.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jet/format.h"
#include "jet/index_key.h"
#include "jet/index_nodes.h"
#include "jet/index_order.h"
#include "jet/row.h"
#include "jet/table_definition.h"

namespace jet {

// Why the engine cannot keep the indexes of table current; empty when it can (a table
// without indexes included).
std::string UnmaintainedIndexReason(const TableDefinition& table);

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
  // returns its length; all_null tells whether every key column was null. Inline: it runs
  // once a row.
  std::size_t FromEncodedRow(const std::uint8_t* row, std::size_t size, std::uint8_t* out,
                             bool* all_null) const {
    const std::uint8_t* mask = row + size - mask_size_;
    if (columns_.size() == 1) {  // the common shape, without a loop
      const Column& c = columns_.front();
      *all_null = (mask[c.number / 8] >> (c.number % 8) & 1) == 0;
      if (*all_null) {
        out[0] = kKeyValueNull;
        return 1;
      }
      return StoreIntegerKey(row + format::kRowFixedStart + c.fixed_offset, c.width, c.is_signed,
                             out);
    }
    std::size_t length = 0;
    bool none = true;  // kept here: a store to out could alter what all_null points to
    for (const Column& c : columns_) {
      if ((mask[c.number / 8] >> (c.number % 8) & 1) == 0) {
        out[length++] = kKeyValueNull;
        continue;
      }
      none = false;
      length += StoreIntegerKey(row + format::kRowFixedStart + c.fixed_offset, c.width, c.is_signed,
                                out + length);
    }
    *all_null = none;
    return length;
  }
  // The same for a stored row read through row. Fails (jet::Error) if a value cannot be read.
  std::size_t FromStoredRow(const RowReader& row, std::uint8_t* out, bool* all_null) const;

 private:
  // The key of a little-endian whole number of width bytes stored at value, written at out as
  // EncodeIntegerKey writes it; out has room for a whole word after the flag when width is 8.
  static std::size_t StoreIntegerKey(const std::uint8_t* value, std::size_t width, bool is_signed,
                                     std::uint8_t* out) {
    if (width == sizeof(std::uint64_t)) {  // Currency: the common case, without a loop
      std::uint64_t bits;
      std::memcpy(&bits, value, sizeof bits);
      if constexpr (std::endian::native == std::endian::big) bits = index_order::SwapBytes(bits);
      if (is_signed) bits ^= std::uint64_t{1} << 63;
      if constexpr (std::endian::native == std::endian::little) {
        bits = index_order::SwapBytes(bits);
      }
      out[0] = kKeyValuePresent;
      std::memcpy(out + 1, &bits, sizeof bits);
      return 1 + sizeof bits;
    }
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < width; ++i) bits |= std::uint64_t{value[i]} << (8 * i);
    return EncodeIntegerKey(static_cast<std::int64_t>(bits), width, is_signed, out);
  }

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

// The most pages an index of entry_count entries with keys of at most key_size bytes takes.
std::uint64_t IndexPageBound(std::uint64_t entry_count, std::size_t key_size);

}  // namespace jet
