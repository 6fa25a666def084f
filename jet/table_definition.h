// The table definition (TDEF): header, real-index count blocks, column descriptors and names,
// real and logical index definitions, logical index names, the long-value column map list
// and the FF FF terminator. General enough for Jet's own system tables.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "jet/bytes.h"
#include "jet/format.h"
#include "jet/row_pointer.h"

namespace jet {

struct ColumnDefinition {
  std::uint8_t type = 0;                              // format::kType*
  std::uint16_t number = 0;                           // physical order, 0-based
  std::uint16_t var_index = 0;                        // slot in the var offsets (variable columns)
  std::uint16_t column_id = 0;                        // display position
  std::uint32_t misc = format::kSortOrderMisc;        // sort order, or precision/scale
  std::uint8_t flags = format::kColumnFlagUpdatable;  // format::kColumnFlag*
  std::uint8_t ext_flags = 0;                         // format::kColumnExt*
  std::uint16_t fixed_offset = 0;                     // in the fixed area (fixed columns)
  std::uint16_t length = 0;                           // bytes; Text: 2 × characters; Memo/OLE: 0
  std::u16string name;

  bool IsFixed() const { return (flags & format::kColumnFlagFixed) != 0; }
  bool AllowsCompression() const { return (ext_flags & format::kColumnExtCompressed) != 0; }
};

struct IndexColumn {
  std::uint16_t number = 0;
  std::uint8_t flags = format::kIndexColumnAscending;
};

struct RealIndexDefinition {
  std::uint32_t count_unknown = 0;   // first word of the count block
  std::uint32_t unique_count = 0;    // unique key values
  std::vector<IndexColumn> columns;  // at most 10
  RowPointer map;                    // usage map of the index pages
  std::uint32_t root_page = 0;
  std::uint32_t unknown = 0;
  std::uint8_t flags = format::kIndexFlagJet4;  // format::kIndexFlag*
  // Flag bytes of the unused column slots: 0, but Jet leaves stale bytes in its own tables.
  std::array<std::uint8_t, format::kRealIndexColumnSlots> unused_slot_flags{};
};

struct LogicalIndexDefinition {
  std::uint32_t number = 0;
  std::uint32_t real_index = 0;
  std::uint8_t related_type = 0;
  std::uint32_t related_index = format::kNoRelatedIndex;
  std::uint32_t related_tdef = 0;
  std::uint8_t cascade_updates = 0;
  std::uint8_t cascade_deletes = 0;
  std::uint8_t type = format::kIndexTypeNormal;
  std::u16string name;
};

struct LongValueColumnMaps {
  std::uint16_t column = 0;
  RowPointer owned;
  RowPointer free;
};

struct TableDefinition {
  std::uint32_t row_count = 0;
  std::uint32_t next_autonumber = 0;
  std::uint8_t table_type = format::kTableTypeUser;
  std::uint16_t max_columns = 0;  // columns ever made; 0 here means "as many as columns"
  RowPointer owned_map;
  RowPointer free_map;
  std::vector<ColumnDefinition> columns;  // in stored order
  std::vector<RealIndexDefinition> real_indexes;
  std::vector<LogicalIndexDefinition> logical_indexes;
  std::vector<LongValueColumnMaps> long_value_maps;

  std::uint16_t MaxColumns() const;
  std::uint16_t VarColumnCount() const;
  // tdef_len: bytes of the definition counted from offset 0 of its first page.
  std::size_t EncodedLength() const;

  // The definition from offset 0 of its first page (page header left as zeros, apart from
  // the free-space field when the definition fits one page).
  Bytes Encode() const;
  // One TDEF page holding the definition; fails if it needs more than one page.
  Bytes EncodePage() const;
  // From the definition's bytes: the first page whole, then each continuation page from its
  // offset 8. Fails clearly on a truncated or malformed definition.
  static TableDefinition DecodeFrom(const std::uint8_t* data, std::size_t size);

  // The column of that physical number, or nullptr.
  const ColumnDefinition* ColumnByNumber(std::uint16_t number) const;

  // Where fields of real index i lie, counted from offset 0 of the definition's first page
  // as EncodedLength counts: the unique-key count of its count block, its definition.
  std::size_t UniqueCountOffset(std::size_t i) const;
  std::size_t RealIndexOffset(std::size_t i) const;
};

}  // namespace jet
