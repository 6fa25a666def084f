#include "jet/template_builder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <set>
#include <span>
#include <string>

#include "jet/ado.h"
#include "jet/index_key.h"
#include "jet/index_page.h"
#include "jet/system_catalog.h"

namespace jet {
namespace {

using namespace template_plan;
using catalog::Bytes;
using catalog::Column;
using catalog::ColumnType;
using catalog::Row;
using catalog::TableDefinition;
using catalog::Value;

constexpr std::size_t kPageSize = kIndexPageSize;

// ---- Page 0, the database definition page -------------------------------------------------
namespace definition {
constexpr std::size_t kFormatMarkerOffset = 0x01;  // 1 byte, 0x01
constexpr std::uint8_t kFormatMarker = 0x01;
constexpr std::size_t kEngineNameOffset = 0x04;  // 16 bytes, NUL-terminated ASCII
constexpr std::string_view kEngineName{"Standard Jet DB\0", 16};
constexpr std::size_t kVersionOffset = 0x14;  // 4 bytes, 1 = Jet 4
constexpr std::uint32_t kVersionJet4 = 1;
constexpr std::size_t kMaskedOffset = 0x18;       // start of the RC4-masked region
constexpr std::size_t kMaskedSize = 128;          // bytes masked
constexpr std::size_t kHeaderWordsOffset = 0x18;  // six words Jet writes unchanged
constexpr std::array<std::uint32_t, 6> kHeaderWords = {0x100, 0x101, 2, 3, 4, 5};
constexpr std::size_t kCodePageOffset = 0x3C;  // 2 bytes, default code page
constexpr std::uint16_t kCodePage = 1252;
constexpr std::size_t kDatabaseKeyOffset = 0x3E;  // 4 bytes, 0 = pages not encrypted
constexpr std::uint32_t kDatabaseKey = 0;
constexpr std::size_t kPasswordOffset = 0x42;  // 40 bytes, password XOR date mask
constexpr std::size_t kPasswordSize = 40;
constexpr std::size_t kBuildOffset = 0x6A;      // 4 bytes, engine build
constexpr std::size_t kSortOrderOffset = 0x6E;  // 2-byte LCID, 1 byte, 1-byte version
constexpr std::uint16_t kSortOrderGeneral = 0x0409;
constexpr std::uint8_t kSortOrderLegacyVersion = 0;
constexpr std::size_t kSortVersionOffset = 0x71;
constexpr std::size_t kCreationDateOffset = 0x72;  // 8-byte OLE date
constexpr std::size_t kTrailerWordOffset = 0x98;   // 4 bytes, not masked
constexpr std::uint32_t kTrailerWord = 0x654;
constexpr std::size_t kEngineVersionOffset = 0x9C;  // "4.0" + NUL, not masked
constexpr std::string_view kEngineVersion{"4.0\0", 4};
constexpr std::size_t kCellsOffset = 0xE00;  // 256 two-byte cells
constexpr std::size_t kCellCount = 256;
constexpr std::uint16_t kFirstCell = 0x0101;  // as Jet leaves a new database
constexpr std::uint16_t kOtherCell = 0x0100;
// Key of the RC4 stream that masks the region.
constexpr std::array<std::uint8_t, 4> kMaskKey = {0xC7, 0xDA, 0x39, 0x6B};
}  // namespace definition

// ---- Pages shared by data, TDEF and usage-map pages ---------------------------------------
constexpr std::uint8_t kPageMarker = 0x01;  // byte 1 of every page
constexpr std::size_t kMarkerOffset = 0x01;
namespace data_page {
constexpr std::uint8_t kType = 0x01;
constexpr std::size_t kFreeSpaceOffset = 0x02;   // 2 bytes
constexpr std::size_t kTablePageOffset = 0x04;   // 4 bytes, owning TDEF (0 on usage-map pages)
constexpr std::size_t kRowCountOffset = 0x0C;    // 2 bytes
constexpr std::size_t kRowOffsetsOffset = 0x0E;  // 2 bytes per row, row 0 first
constexpr std::size_t kRowOffsetSize = 2;
constexpr std::size_t kMaxRows = 255;
}  // namespace data_page
namespace tdef_page {
constexpr std::uint8_t kType = 0x02;
constexpr std::size_t kFreeSpaceOffset = 0x02;  // 2 bytes
constexpr std::size_t kNextPageOffset = 0x04;   // 4 bytes, continuation (0 = none)
constexpr std::size_t kHeaderSize = 8;          // counted in the definition's length
}  // namespace tdef_page

// ---- The table definition ------------------------------------------------------------------
namespace tdef {
constexpr std::uint32_t kMagic = 1625;          // in the header and every column descriptor
constexpr std::uint32_t kIndexMagic = 1923;     // opens a real index definition
constexpr std::uint8_t kAutonumberFlag = 0x01;  // set by Jet in every table
constexpr std::size_t kReservedAfterAutonumber = 15;
constexpr std::uint16_t kSortOrderLcid = 0x0409;  // descriptor bytes 11..14: 09 04 00 00
constexpr std::uint16_t kNoColumn = 0xFFFF;       // unused index column slot
constexpr std::uint8_t kAscending = 0x01;         // index column slot flag
constexpr std::uint8_t kNoRelatedTableType = 0;
constexpr std::uint32_t kNoRelatedIndex = 0xFFFFFFFF;
constexpr std::uint8_t kNoCascade = 0x04;  // what Jet writes in both cascade bytes
constexpr std::uint16_t kEnd = 0xFFFF;     // closes the definition
}  // namespace tdef

// ---- Usage maps ---------------------------------------------------------------------------
namespace usage_map {
constexpr std::uint8_t kInline = 0x00;          // start page + bitmap
constexpr std::uint8_t kReference = 0x01;       // pointers to bitmap pages
constexpr std::size_t kBitmapSize = 64;         // inline bitmap bytes: 512 pages
constexpr std::size_t kReferencePointers = 17;  // 4-byte page pointers
constexpr std::size_t kRowSize = 1 + 4 + kBitmapSize;
static_assert(kRowSize == 1 + 4 * kReferencePointers);
}  // namespace usage_map

// Bytes the preparation of a target writes over the last four of the file.
constexpr std::array<std::uint8_t, 4> kFileTail = {0x01, 0x00, 0x00, 0x00};

class ByteWriter {
 public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v) { Le(v, 2); }
  void U32(std::uint32_t v) { Le(v, 4); }
  void Raw(std::span<const std::uint8_t> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  void Ucs2(std::u16string_view s) {
    for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
  }
  std::size_t size() const { return bytes_.size(); }
  Bytes& bytes() { return bytes_; }

 private:
  void Le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  Bytes bytes_;
};

void PutU16(Bytes& page, std::size_t offset, std::uint16_t v) {
  page[offset] = static_cast<std::uint8_t>(v);
  page[offset + 1] = static_cast<std::uint8_t>(v >> 8);
}
void PutU32(Bytes& page, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) page[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A 4-byte row pointer: row number, then the page in 3 bytes little-endian.
struct RowPointer {
  std::uint8_t row = 0;
  std::uint32_t page = 0;
  std::uint32_t Packed() const { return row | page << 8; }
};

bool IsFixed(const Column& c) { return (c.flags & catalog::kColumnFixed) != 0; }
bool IsBoolean(const Column& c) { return c.type == ColumnType::kBoolean; }
bool IsLongValue(const Column& c) {
  return c.type == ColumnType::kMemo || c.type == ColumnType::kOle;
}

// Where each column lives in a row: the fixed offset of fixed columns (Booleans have none),
// the variable index of the others, and for a fixed column the count of variable columns
// before it, which Jet writes in its variable-index slot.
struct ColumnPlace {
  std::uint16_t fixed_offset = 0;
  std::uint16_t var_index = 0;
};
struct RowShape {
  std::vector<ColumnPlace> places;
  std::uint16_t fixed_size = 0;
  std::uint16_t var_count = 0;
};

RowShape ShapeOf(const TableDefinition& table) {
  RowShape shape;
  for (const Column& c : table.columns) {
    ColumnPlace place;
    place.var_index = shape.var_count;
    if (IsFixed(c)) {
      if (!IsBoolean(c)) {
        place.fixed_offset = shape.fixed_size;
        shape.fixed_size = static_cast<std::uint16_t>(shape.fixed_size + c.length);
      }
    } else {
      ++shape.var_count;
    }
    shape.places.push_back(place);
  }
  return shape;
}

// Descriptor order: by name (case-insensitive) for Jet's own tables, else column order.
template <typename T, typename Name>
std::vector<const T*> Listed(const std::vector<T>& items, bool by_name, Name name) {
  std::vector<const T*> out;
  for (const T& item : items) out.push_back(&item);
  if (by_name) {
    auto lower = [](std::string_view s) {
      std::string l(s);
      for (char& ch : l) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return l;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&](const T* a, const T* b) { return lower(name(*a)) < lower(name(*b)); });
  }
  return out;
}

// ---- Rows ---------------------------------------------------------------------------------

[[noreturn]] void WrongValue(const TableDefinition& table, const Column& column) {
  throw Error("template: value of the wrong type for " + std::string(table.name) + "." +
              std::string(column.name));
}

Bytes EncodeRow(const TableDefinition& table, const Row& row) {
  const RowShape shape = ShapeOf(table);
  if (row.size() != table.columns.size()) {
    throw Error("template: row of " + std::string(table.name) + " has the wrong column count");
  }
  ByteWriter w;
  w.U16(static_cast<std::uint16_t>(table.columns.size()));
  Bytes fixed(shape.fixed_size, 0);
  std::vector<std::uint8_t> null_mask((table.columns.size() + 7) / 8, 0);
  std::vector<Bytes> var_data(shape.var_count);
  for (std::size_t i = 0; i < table.columns.size(); ++i) {
    const Column& c = table.columns[i];
    const Value& v = row[i];
    bool present = !std::holds_alternative<std::monostate>(v);
    auto put_fixed = [&](std::uint64_t bits, std::size_t size) {
      for (std::size_t k = 0; k < size; ++k) {
        fixed[shape.places[i].fixed_offset + k] = static_cast<std::uint8_t>(bits >> (8 * k));
      }
    };
    if (present) {
      switch (c.type) {
        case ColumnType::kBoolean:
          if (!std::holds_alternative<bool>(v)) WrongValue(table, c);
          present = std::get<bool>(v);
          break;
        case ColumnType::kByte:
          if (!std::holds_alternative<std::uint8_t>(v)) WrongValue(table, c);
          put_fixed(std::get<std::uint8_t>(v), c.length);
          break;
        case ColumnType::kInteger:
          if (!std::holds_alternative<std::int16_t>(v)) WrongValue(table, c);
          put_fixed(static_cast<std::uint16_t>(std::get<std::int16_t>(v)), c.length);
          break;
        case ColumnType::kLong:
          if (!std::holds_alternative<std::int32_t>(v)) WrongValue(table, c);
          put_fixed(static_cast<std::uint32_t>(std::get<std::int32_t>(v)), c.length);
          break;
        case ColumnType::kDateTime:
          if (!std::holds_alternative<double>(v)) WrongValue(table, c);
          put_fixed(std::bit_cast<std::uint64_t>(std::get<double>(v)), c.length);
          break;
        case ColumnType::kBinary:
          if (!std::holds_alternative<Bytes>(v)) WrongValue(table, c);
          var_data[shape.places[i].var_index] = std::get<Bytes>(v);
          break;
        case ColumnType::kText: {
          // Jet stores its own names as plain UCS-2.
          if (!std::holds_alternative<std::u16string>(v)) WrongValue(table, c);
          ByteWriter text;
          text.Ucs2(std::get<std::u16string>(v));
          var_data[shape.places[i].var_index] = text.bytes();
          break;
        }
        default:
          WrongValue(table, c);
      }
    }
    if (present) null_mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
  }
  w.Raw(fixed);
  std::vector<std::uint16_t> var_offsets;
  for (const Bytes& data : var_data) {
    var_offsets.push_back(static_cast<std::uint16_t>(w.size()));
    w.Raw(data);
  }
  const auto end_of_data = static_cast<std::uint16_t>(w.size());
  if (shape.var_count > 0) {
    w.U16(end_of_data);
    for (auto it = var_offsets.rbegin(); it != var_offsets.rend(); ++it) w.U16(*it);
    w.U16(shape.var_count);
  }
  w.Raw(null_mask);
  return std::move(w.bytes());
}

// ---- Pages --------------------------------------------------------------------------------

Bytes EncodeDataPage(std::uint32_t table_page, const std::vector<Bytes>& rows) {
  using namespace data_page;
  if (rows.size() > kMaxRows) throw Error("template: too many rows for one data page");
  Bytes page(kPageSize, 0);
  page[0] = kType;
  page[kMarkerOffset] = kPageMarker;
  PutU32(page, kTablePageOffset, table_page);
  PutU16(page, kRowCountOffset, static_cast<std::uint16_t>(rows.size()));
  std::size_t top = kPageSize;
  const std::size_t header_end = kRowOffsetsOffset + kRowOffsetSize * rows.size();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (top < header_end + rows[i].size()) throw Error("template: rows overflow a data page");
    top -= rows[i].size();
    std::copy(rows[i].begin(), rows[i].end(), page.begin() + static_cast<std::ptrdiff_t>(top));
    PutU16(page, kRowOffsetsOffset + kRowOffsetSize * i, static_cast<std::uint16_t>(top));
  }
  PutU16(page, kFreeSpaceOffset, static_cast<std::uint16_t>(top - header_end));
  return page;
}

// An inline map starting at page 0 with the given pages set.
Bytes InlineMap(const std::set<std::uint32_t>& pages) {
  using namespace usage_map;
  ByteWriter w;
  w.U8(kInline);
  w.U32(0);
  Bytes bitmap(kBitmapSize, 0);
  for (std::uint32_t p : pages) {
    if (p >= kBitmapSize * 8) throw Error("template: page beyond an inline usage map");
    bitmap[p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
  }
  w.Raw(bitmap);
  return std::move(w.bytes());
}

// A reference map that has no bitmap page yet: the table owns no pages.
Bytes EmptyReferenceMap() {
  using namespace usage_map;
  ByteWriter w;
  w.U8(kReference);
  w.Zeros(4 * kReferencePointers);
  return std::move(w.bytes());
}

// What the builder decided for one table before its TDEF is written.
struct TablePlan {
  const TableDefinition* table = nullptr;
  RowPointer owned_map, free_map;
  std::map<std::size_t, std::pair<RowPointer, RowPointer>> long_value_maps;  // by column
  std::vector<RowPointer> index_maps;
  std::vector<std::uint32_t> index_roots;
  std::vector<std::uint32_t> unique_counts;
  std::uint32_t row_count = 0;
};

Bytes EncodeTdefPage(const TablePlan& plan) {
  const TableDefinition& t = *plan.table;
  const RowShape shape = ShapeOf(t);
  ByteWriter w;
  w.U8(tdef_page::kType);
  w.U8(kPageMarker);
  w.U16(0);  // free space, set below
  w.U32(0);  // no continuation page
  w.U32(0);  // definition length, set below
  w.U32(tdef::kMagic);
  w.U32(plan.row_count);
  w.U32(0);  // next autonumber value
  w.U8(tdef::kAutonumberFlag);
  w.Zeros(tdef::kReservedAfterAutonumber);
  w.U8(t.table_type);
  const auto columns = static_cast<std::uint16_t>(t.columns.size());
  w.U16(columns);  // most columns the table ever had
  w.U16(shape.var_count);
  w.U16(columns);
  w.U32(static_cast<std::uint32_t>(t.logical_indexes.size()));
  w.U32(static_cast<std::uint32_t>(t.real_indexes.size()));
  w.U32(plan.owned_map.Packed());
  w.U32(plan.free_map.Packed());

  for (std::uint32_t unique : plan.unique_counts) {
    w.U32(0);
    w.U32(unique);
    w.U32(0);
  }

  const auto listed = Listed(t.columns, t.listed_by_name, [](const Column& c) { return c.name; });
  for (const Column* c : listed) {
    const auto number = static_cast<std::uint16_t>(c - t.columns.data());
    const ColumnPlace& place = shape.places[number];
    w.U8(static_cast<std::uint8_t>(c->type));
    w.U32(tdef::kMagic);
    w.U16(number);
    w.U16(place.var_index);
    // Jet's own tables carry 0 in the column-id word; user tables their column number.
    w.U16(t.table_type == catalog::kTableTypeSystem ? 0 : number);
    w.U16(tdef::kSortOrderLcid);
    w.U16(0);
    w.U8(c->flags);
    w.U8(c->extra_flags);
    w.U32(0);
    w.U16(IsFixed(*c) ? place.fixed_offset : c->stale_fixed_offset);
    w.U16(c->length);
  }
  for (const Column* c : listed) {
    const std::u16string name = Widen(c->name);
    w.U16(static_cast<std::uint16_t>(2 * name.size()));
    w.Ucs2(name);
  }

  for (std::size_t i = 0; i < t.real_indexes.size(); ++i) {
    const catalog::RealIndex& index = t.real_indexes[i];
    w.U32(tdef::kIndexMagic);
    for (std::size_t slot = 0; slot < catalog::kIndexColumnSlots; ++slot) {
      if (slot < index.columns.size()) {
        w.U16(index.columns[slot]);
        w.U8(tdef::kAscending);
      } else {
        w.U16(tdef::kNoColumn);
        w.U8(index.stale_slot_flags[slot]);
      }
    }
    w.U32(plan.index_maps[i].Packed());
    w.U32(plan.index_roots[i]);
    w.U32(index.stale_word);
    w.U8(index.flags);
    w.Zeros(5);
  }
  const auto logical = Listed(t.logical_indexes, t.listed_by_name,
                              [](const catalog::LogicalIndex& l) { return l.name; });
  for (const catalog::LogicalIndex* l : logical) {
    w.U32(tdef::kMagic);
    w.U32(static_cast<std::uint32_t>(l - t.logical_indexes.data()));
    w.U32(l->real_index);
    w.U8(tdef::kNoRelatedTableType);
    w.U32(tdef::kNoRelatedIndex);
    w.U32(0);  // related TDEF page
    w.U8(tdef::kNoCascade);
    w.U8(tdef::kNoCascade);
    w.U8(l->kind);
    w.U32(0);
  }
  for (const catalog::LogicalIndex* l : logical) {
    const std::u16string name = Widen(l->name);
    w.U16(static_cast<std::uint16_t>(2 * name.size()));
    w.Ucs2(name);
  }
  for (const Column* c : listed) {
    if (!IsLongValue(*c)) continue;
    const auto number = static_cast<std::size_t>(c - t.columns.data());
    const auto& maps = plan.long_value_maps.at(number);
    w.U16(static_cast<std::uint16_t>(number));
    w.U32(maps.first.Packed());
    w.U32(maps.second.Packed());
  }
  w.U16(tdef::kEnd);

  Bytes page = std::move(w.bytes());
  const std::size_t length = page.size();
  if (length + tdef_page::kHeaderSize > kPageSize - kFileTail.size()) {
    throw Error("template: definition of " + std::string(t.name) + " does not fit one page");
  }
  page.resize(kPageSize, 0);
  PutU16(page, tdef_page::kFreeSpaceOffset,
         static_cast<std::uint16_t>(kPageSize - length - tdef_page::kHeaderSize));
  PutU32(page, tdef_page::kHeaderSize, static_cast<std::uint32_t>(length));
  return page;
}

std::vector<std::uint8_t> MaskStream() {
  std::array<std::uint8_t, 256> s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i);
  std::size_t j = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    j = (j + s[i] + definition::kMaskKey[i % definition::kMaskKey.size()]) & 0xFF;
    std::swap(s[i], s[j]);
  }
  std::vector<std::uint8_t> out;
  std::size_t a = 0, b = 0;
  while (out.size() < definition::kMaskedSize) {
    a = (a + 1) & 0xFF;
    b = (b + s[a]) & 0xFF;
    std::swap(s[a], s[b]);
    out.push_back(s[(s[a] + s[b]) & 0xFF]);
  }
  return out;
}

Bytes EncodeDefinitionPage() {
  using namespace definition;
  const catalog::JetOrigin& origin = catalog::Origin();
  Bytes page(kPageSize, 0);
  page[kFormatMarkerOffset] = kFormatMarker;
  std::copy(kEngineName.begin(), kEngineName.end(), page.begin() + kEngineNameOffset);
  PutU32(page, kVersionOffset, kVersionJet4);
  for (std::size_t i = 0; i < kHeaderWords.size(); ++i) {
    PutU32(page, kHeaderWordsOffset + 4 * i, kHeaderWords[i]);
  }
  PutU16(page, kCodePageOffset, kCodePage);
  PutU32(page, kDatabaseKeyOffset, kDatabaseKey);
  // No password: the area holds only its mask, the whole days of the creation date repeated.
  const auto days = static_cast<std::uint32_t>(std::floor(origin.creation_date));
  for (std::size_t i = 0; i < kPasswordSize; i += 4) PutU32(page, kPasswordOffset + i, days);
  PutU32(page, kBuildOffset, origin.engine_build);
  PutU16(page, kSortOrderOffset, kSortOrderGeneral);
  page[kSortVersionOffset] = kSortOrderLegacyVersion;
  const auto date_bits = std::bit_cast<std::uint64_t>(origin.creation_date);
  for (std::size_t i = 0; i < 8; ++i) {
    page[kCreationDateOffset + i] = static_cast<std::uint8_t>(date_bits >> (8 * i));
  }
  const auto mask = MaskStream();
  for (std::size_t i = 0; i < kMaskedSize; ++i) page[kMaskedOffset + i] ^= mask[i];
  PutU32(page, kTrailerWordOffset, kTrailerWord);
  std::copy(kEngineVersion.begin(), kEngineVersion.end(), page.begin() + kEngineVersionOffset);
  for (std::size_t i = 0; i < kCellCount; ++i) {
    PutU16(page, kCellsOffset + 2 * i, i == 0 ? kFirstCell : kOtherCell);
  }
  return page;
}

// ---- Index entries ------------------------------------------------------------------------

std::vector<std::uint8_t> KeyOf(const TableDefinition& t, const catalog::RealIndex& index,
                                const Row& row) {
  std::vector<std::uint8_t> key;
  for (std::uint16_t number : index.columns) {
    const Column& c = t.columns[number];
    const Value& v = row[number];
    if (c.type == ColumnType::kLong && std::holds_alternative<std::int32_t>(v)) {
      AppendLongKey(std::get<std::int32_t>(v), key);
    } else if (c.type == ColumnType::kText && std::holds_alternative<std::u16string>(v)) {
      AppendTextKey(std::get<std::u16string>(v), key);
    } else {
      throw Error("template: no key encoding for " + std::string(t.name) + "." +
                  std::string(c.name));
    }
  }
  return key;
}

}  // namespace

std::vector<std::uint8_t> BuildTemplate() {
  const auto& system = catalog::SystemTables();
  const TableDefinition range_table = catalog::RangeTable(kRangeTableTdef);
  std::vector<const TableDefinition*> tables;
  for (const auto& t : system) tables.push_back(&t);
  tables.push_back(&range_table);

  // Rows of the two catalog tables that hold rows, in slot order.
  std::vector<Row> object_rows = catalog::JetObjectRows();
  object_rows.push_back(
      catalog::TableObjectRow(Widen(range_table.name), static_cast<std::int32_t>(kRangeTableTdef)));
  std::vector<Row> ace_rows = catalog::JetAceRows();
  for (Row& row : catalog::TableAceRows(static_cast<std::int32_t>(kRangeTableTdef))) {
    ace_rows.push_back(std::move(row));
  }
  const std::map<std::uint32_t, std::pair<std::uint32_t, const std::vector<Row>*>> data = {
      {system[0].tdef_page, {kObjectsDataPage, &object_rows}},
      {system[1].tdef_page, {kAcesDataPage, &ace_rows}}};

  // Usage maps, one after the other on one page, and index leaves from kFirstIndexPage on,
  // table by table: owned map, free-space map, long-value maps, index maps.
  std::vector<Bytes> map_rows;
  std::vector<TablePlan> plans;
  struct Leaf {
    std::uint32_t page, table_page;
    std::vector<LeafEntry> entries;
  };
  std::vector<Leaf> leaves;
  std::uint32_t next_index_page = kFirstIndexPage;
  auto add_map = [&](Bytes row) {
    map_rows.push_back(std::move(row));
    return RowPointer{static_cast<std::uint8_t>(map_rows.size() - 1), kUsageMapPage};
  };
  for (const TableDefinition* t : tables) {
    TablePlan plan;
    plan.table = t;
    std::set<std::uint32_t> data_pages;
    const std::vector<Row>* rows = nullptr;
    if (auto it = data.find(t->tdef_page); it != data.end()) {
      data_pages.insert(it->second.first);
      rows = it->second.second;
      plan.row_count = static_cast<std::uint32_t>(rows->size());
    }
    const bool user_table = t->table_type == catalog::kTableTypeUser;
    plan.owned_map = add_map(user_table ? EmptyReferenceMap() : InlineMap(data_pages));
    plan.free_map = add_map(InlineMap(data_pages));
    for (std::size_t i = 0; i < t->columns.size(); ++i) {
      if (!IsLongValue(t->columns[i])) continue;
      const RowPointer owned = add_map(InlineMap({}));
      plan.long_value_maps[i] = {owned, add_map(InlineMap({}))};
    }
    for (const catalog::RealIndex& index : t->real_indexes) {
      const std::uint32_t root = next_index_page++;
      plan.index_roots.push_back(root);
      plan.index_maps.push_back(add_map(InlineMap({root})));
      std::vector<LeafEntry> entries;
      for (std::size_t r = 0; rows != nullptr && r < rows->size(); ++r) {
        LeafEntry entry{KeyOf(*t, index, (*rows)[r]), *data_pages.begin(),
                        static_cast<std::uint8_t>(r)};
        entries.push_back(std::move(entry));
      }
      std::sort(entries.begin(), entries.end(), EntryLess);
      // Keys are prefix-free, so equal keys sit side by side once sorted.
      std::uint32_t unique = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].key != entries[i - 1].key) ++unique;
      }
      plan.unique_counts.push_back(unique);
      leaves.push_back({root, t->tdef_page, std::move(entries)});
    }
    plans.push_back(std::move(plan));
  }
  if (next_index_page != kObjectsDataPage) throw Error("template: index leaves off the plan");

  std::vector<Bytes> pages(kPageCount);
  pages[kDefinitionPage] = EncodeDefinitionPage();
  // The global map marks free pages: all those past the end of the file.
  std::set<std::uint32_t> free_pages;
  for (std::uint32_t p = kPageCount; p < usage_map::kBitmapSize * 8; ++p) free_pages.insert(p);
  // Jet keeps a second, always empty, map beside the global one.
  pages[kGlobalMapPage] = EncodeDataPage(kGlobalMapPage, {InlineMap(free_pages), InlineMap({})});
  for (const TablePlan& plan : plans) pages[plan.table->tdef_page] = EncodeTdefPage(plan);
  pages[kUsageMapPage] = EncodeDataPage(0, map_rows);
  for (const Leaf& leaf : leaves) pages[leaf.page] = EncodeLeafPage(leaf.table_page, leaf.entries);
  for (const auto& [table_page, where] : data) {
    std::vector<Bytes> rows;
    const TableDefinition& t = *tables[table_page - kFirstSystemTdef];
    for (const Row& row : *where.second) rows.push_back(EncodeRow(t, row));
    pages[where.first] = EncodeDataPage(table_page, rows);
  }

  std::vector<std::uint8_t> file;
  file.reserve(kPageCount * kPageSize);
  for (std::uint32_t p = 0; p < kPageCount; ++p) {
    if (pages[p].size() != kPageSize)
      throw Error("template: page " + std::to_string(p) + " missing");
    file.insert(file.end(), pages[p].begin(), pages[p].end());
  }
  std::copy(kFileTail.begin(), kFileTail.end(),
            file.end() - static_cast<std::ptrdiff_t>(kFileTail.size()));
  return file;
}

}  // namespace jet
