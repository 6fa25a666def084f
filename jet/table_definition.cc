/*
 * Turns a table definition into the bytes Jet stores in its TDEF pages, and back. Encoding builds
 * one contiguous byte string section by section, and decoding walks the same sections in the same
 * order with a cursor that refuses to run past the end. The length and offset methods add up the
 * same section sizes without encoding, so a change to the order or size of a section has to be
 * made in all of them together.
 */
#include "jet/table_definition.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"

namespace jet {
namespace {

using namespace format;

// The stored length counts bytes, not characters, and nothing ends the name: "ID" becomes the
// count 4 and two 16-bit units, 6 bytes in all. EncodedLength and RealIndexOffset count names the
// same way.
void AppendName(Bytes* out, const std::u16string& name) {
  Append16(out, static_cast<std::uint16_t>(name.size() * 2));
  for (char16_t c : name) Append16(out, static_cast<std::uint16_t>(c));
}

void AppendPointer(Bytes* out, const RowPointer& p) {
  // The offset is taken before the resize and the address after it, because growing the vector can
  // move its storage.
  const std::size_t at = out->size();
  out->resize(at + kRowPointerSize);
  p.EncodeTo(out->data() + at);
}

// A bounds-checked cursor over the definition bytes.
class Cursor {
 public:
  Cursor(const std::uint8_t* data, std::size_t size, std::size_t at)
      : data_(data), size_(size), at_(at) {}
  // Returns the next n bytes in place and steps past them. The pointer leads into the caller's
  // buffer, so it is good only as long as that buffer is.
  const std::uint8_t* Take(std::size_t n) {
    if (at_ + n > size_) throw Error("a table definition is truncated");
    const std::uint8_t* p = data_ + at_;
    at_ += n;
    return p;
  }
  std::u16string Name() {
    const std::size_t bytes = Get16(Take(kNameLengthSize));
    if (bytes % 2 != 0) throw Error("a table definition holds a malformed name");
    const std::uint8_t* p = Take(bytes);
    std::u16string name(bytes / 2, u'\0');
    for (std::size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(Get16(p + 2 * i));
    return name;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_;
};

}  // namespace

std::uint16_t TableDefinition::MaxColumns() const {
  if (max_columns != 0) return max_columns;
  return static_cast<std::uint16_t>(columns.size());
}

// Worked out from the column flags on each call, so DecodeFrom has no need to keep the stored
// count.
std::uint16_t TableDefinition::VarColumnCount() const {
  return static_cast<std::uint16_t>(
      std::count_if(columns.begin(), columns.end(), [](const auto& c) { return !c.IsFixed(); }));
}

// Adds up what Encode appends; the final 2 bytes are the terminator. Real indexes count twice,
// once for the count block near the front and once for the definition after the column names.
// Encode puts this number in the header before the sections exist, so the two must agree to the
// byte.
std::size_t TableDefinition::EncodedLength() const {
  std::size_t n = kTdefHeaderSize + kIndexCountBlockSize * real_indexes.size() +
                  kColumnSize * columns.size() + kRealIndexSize * real_indexes.size() +
                  kLogicalIndexSize * logical_indexes.size() +
                  kLongValueMapSize * long_value_maps.size() + 2;
  for (const auto& c : columns) n += kNameLengthSize + 2 * c.name.size();
  for (const auto& l : logical_indexes) n += kNameLengthSize + 2 * l.name.size();
  return n;
}

// The header is filled in through h, which points into out and may dangle once the sections start
// to grow it, so header fields must be set before the first append. Each later section resizes
// first and takes its pointer afterwards; bytes it does not set stay zero from the resize.
Bytes TableDefinition::Encode() const {
  Bytes out(kTdefHeaderSize);
  std::uint8_t* h = out.data();
  h[kPageTypeOffset] = kPageTableDef;
  h[kPageMarkOffset] = kPageMark;
  const std::size_t length = EncodedLength();
  // The field holds what the definition and the page header leave over: with 4096-byte pages, an
  // 8-byte header and a length of 1000, that is 3088. For a longer definition the subtraction
  // would wrap, so the field stays zero.
  if (length + kTdefPageHeaderSize <= kPageSize) {
    Put16(h + kTdefFreeSpaceOffset,
          static_cast<std::uint16_t>(kPageSize - length - kTdefPageHeaderSize));
  }
  Put32(h + kTdefLengthOffset, static_cast<std::uint32_t>(length));
  Put32(h + kTdefMagicOffset, kTdefMagic);
  Put32(h + kTdefRowCountOffset, row_count);
  Put32(h + kTdefAutoNumberOffset, next_autonumber);
  h[kTdefAutoFlagOffset] = kTdefAutoFlag;
  h[kTdefTableTypeOffset] = table_type;
  Put16(h + kTdefMaxColumnsOffset, MaxColumns());
  Put16(h + kTdefVarColumnsOffset, VarColumnCount());
  Put16(h + kTdefColumnCountOffset, static_cast<std::uint16_t>(columns.size()));
  Put32(h + kTdefLogicalIndexCountOffset, static_cast<std::uint32_t>(logical_indexes.size()));
  Put32(h + kTdefRealIndexCountOffset, static_cast<std::uint32_t>(real_indexes.size()));
  owned_map.EncodeTo(h + kTdefOwnedMapOffset);
  free_map.EncodeTo(h + kTdefFreeMapOffset);

  // Each block is three 32-bit words, the third written as 0 and not read back. Blocks and the
  // definitions further down both follow the order of real_indexes; position alone ties them
  // together.
  for (const auto& r : real_indexes) {
    Append32(&out, r.count_unknown);
    Append32(&out, r.unique_count);
    Append32(&out, 0);
  }
  for (const auto& c : columns) {
    const std::size_t at = out.size();
    out.resize(at + kColumnSize);
    std::uint8_t* p = out.data() + at;
    p[kColumnTypeOffset] = c.type;
    Put32(p + kColumnMagicOffset, kTdefMagic);
    Put16(p + kColumnNumberOffset, c.number);
    Put16(p + kColumnVarIndexOffset, c.var_index);
    Put16(p + kColumnIdOffset, c.column_id);
    Put32(p + kColumnMiscOffset, c.misc);
    p[kColumnFlagsOffset] = c.flags;
    p[kColumnExtFlagsOffset] = c.ext_flags;
    Put16(p + kColumnFixedOffset, c.fixed_offset);
    Put16(p + kColumnLengthOffset, c.length);
  }
  // Names form a section of their own after all the descriptors and are matched to them by
  // position, as the logical index names are below.
  for (const auto& c : columns) AppendName(&out, c.name);
  for (const auto& r : real_indexes) {
    if (r.columns.size() > kRealIndexColumnSlots) throw Error("an index has too many columns");
    const std::size_t at = out.size();
    out.resize(at + kRealIndexSize);
    std::uint8_t* p = out.data() + at;
    Put32(p + kRealIndexMagicOffset, kRealIndexMagic);
    // Every slot is written. An index on two columns fills slots 0 and 1 and marks the others as
    // having no column, with the flag bytes kept from reading so that they survive a decode and
    // encode.
    for (std::size_t i = 0; i < kRealIndexColumnSlots; ++i) {
      std::uint8_t* slot = p + kRealIndexColumnsOffset + kRealIndexColumnSlotSize * i;
      if (i < r.columns.size()) {
        Put16(slot, r.columns[i].number);
        slot[2] = r.columns[i].flags;
      } else {
        Put16(slot, kRealIndexNoColumn);
        slot[2] = r.unused_slot_flags[i];
      }
    }
    r.map.EncodeTo(p + kRealIndexMapOffset);
    Put32(p + kRealIndexRootOffset, r.root_page);
    Put32(p + kRealIndexUnknownOffset, r.unknown);
    p[kRealIndexFlagsOffset] = r.flags;
  }
  for (const auto& l : logical_indexes) {
    const std::size_t at = out.size();
    out.resize(at + kLogicalIndexSize);
    std::uint8_t* p = out.data() + at;
    Put32(p + kLogicalIndexMagicOffset, kTdefMagic);
    Put32(p + kLogicalIndexNumberOffset, l.number);
    Put32(p + kLogicalIndexRealOffset, l.real_index);
    p[kLogicalIndexRelTypeOffset] = l.related_type;
    Put32(p + kLogicalIndexRelIndexOffset, l.related_index);
    Put32(p + kLogicalIndexRelTdefOffset, l.related_tdef);
    p[kLogicalIndexCascadeUpOffset] = l.cascade_updates;
    p[kLogicalIndexCascadeDelOffset] = l.cascade_deletes;
    p[kLogicalIndexTypeOffset] = l.type;
  }
  for (const auto& l : logical_indexes) AppendName(&out, l.name);
  // The list carries no count. It ends where the terminator stands in place of a column number, so
  // no entry may use that value as its column.
  for (const auto& m : long_value_maps) {
    Append16(&out, m.column);
    AppendPointer(&out, m.owned);
    AppendPointer(&out, m.free);
  }
  Append16(&out, kTdefTerminator);
  return out;
}

Bytes TableDefinition::EncodePage() const {
  Bytes page = Encode();
  // Encode tests the same sum before it sets the free-space field, so a page returned here has
  // that field filled in. Without this check the resize would cut off the end of the definition.
  if (page.size() + kTdefPageHeaderSize > kPageSize) {
    throw Error("a table definition does not fit on one page");
  }
  page.resize(kPageSize);
  return page;
}

TableDefinition TableDefinition::DecodeFrom(const std::uint8_t* data, std::size_t size) {
  // The size test has to come first, since it keeps the header reads that follow within the
  // buffer.
  if (size < kTdefHeaderSize || data[kPageTypeOffset] != kPageTableDef ||
      Get32(data + kTdefMagicOffset) != kTdefMagic) {
    throw Error("a page is not a table definition");
  }
  const std::size_t length = Get32(data + kTdefLengthOffset);
  if (length > size) throw Error("a table definition is truncated");
  TableDefinition t;
  t.row_count = Get32(data + kTdefRowCountOffset);
  t.next_autonumber = Get32(data + kTdefAutoNumberOffset);
  t.table_type = data[kTdefTableTypeOffset];
  t.max_columns = Get16(data + kTdefMaxColumnsOffset);
  const std::size_t column_count = Get16(data + kTdefColumnCountOffset);
  const std::size_t logical_count = Get32(data + kTdefLogicalIndexCountOffset);
  const std::size_t real_count = Get32(data + kTdefRealIndexCountOffset);
  t.owned_map = RowPointer::DecodeFrom(data + kTdefOwnedMapOffset);
  t.free_map = RowPointer::DecodeFrom(data + kTdefFreeMapOffset);
  // An entry of any kind takes more than one byte, so a count above the length cannot be true.
  // Checking this before the resizes keeps a damaged count from asking for a huge allocation.
  if (real_count > length || logical_count > length || column_count > length) {
    throw Error("a table definition has impossible counts");
  }

  // The cursor ends at the stored length rather than at size, so padding after the definition is
  // not read. A length shorter than the header makes the first Take fail.
  Cursor in(data, length, kTdefHeaderSize);
  t.real_indexes.resize(real_count);
  for (auto& r : t.real_indexes) {
    const std::uint8_t* p = in.Take(kIndexCountBlockSize);
    r.count_unknown = Get32(p);
    r.unique_count = Get32(p + kIndexCountUniqueOffset);
  }
  t.columns.resize(column_count);
  for (auto& c : t.columns) {
    const std::uint8_t* p = in.Take(kColumnSize);
    c.type = p[kColumnTypeOffset];
    c.number = Get16(p + kColumnNumberOffset);
    c.var_index = Get16(p + kColumnVarIndexOffset);
    c.column_id = Get16(p + kColumnIdOffset);
    c.misc = Get32(p + kColumnMiscOffset);
    c.flags = p[kColumnFlagsOffset];
    c.ext_flags = p[kColumnExtFlagsOffset];
    c.fixed_offset = Get16(p + kColumnFixedOffset);
    c.length = Get16(p + kColumnLengthOffset);
  }
  for (auto& c : t.columns) c.name = in.Name();
  for (auto& r : t.real_indexes) {
    const std::uint8_t* p = in.Take(kRealIndexSize);
    for (std::size_t i = 0; i < kRealIndexColumnSlots; ++i) {
      const std::uint8_t* slot = p + kRealIndexColumnsOffset + kRealIndexColumnSlotSize * i;
      const std::uint16_t number = Get16(slot);
      // Used slots are gathered in slot order, while the flag byte of an unused slot stays at its
      // own position, where Encode looks for it.
      if (number != kRealIndexNoColumn) {
        r.columns.push_back(IndexColumn{number, slot[2]});
      } else {
        r.unused_slot_flags[i] = slot[2];
      }
    }
    r.map = RowPointer::DecodeFrom(p + kRealIndexMapOffset);
    r.root_page = Get32(p + kRealIndexRootOffset);
    r.unknown = Get32(p + kRealIndexUnknownOffset);
    r.flags = p[kRealIndexFlagsOffset];
  }
  t.logical_indexes.resize(logical_count);
  for (auto& l : t.logical_indexes) {
    const std::uint8_t* p = in.Take(kLogicalIndexSize);
    l.number = Get32(p + kLogicalIndexNumberOffset);
    l.real_index = Get32(p + kLogicalIndexRealOffset);
    l.related_type = p[kLogicalIndexRelTypeOffset];
    l.related_index = Get32(p + kLogicalIndexRelIndexOffset);
    l.related_tdef = Get32(p + kLogicalIndexRelTdefOffset);
    l.cascade_updates = p[kLogicalIndexCascadeUpOffset];
    l.cascade_deletes = p[kLogicalIndexCascadeDelOffset];
    l.type = p[kLogicalIndexTypeOffset];
  }
  for (auto& l : t.logical_indexes) l.name = in.Name();
  // The loop ends at the terminator, or by an error from Take when the bytes run out first.
  for (;;) {
    const std::uint16_t column = Get16(in.Take(2));
    if (column == kTdefTerminator) break;
    const std::uint8_t* p = in.Take(kLongValueMapSize - 2);
    t.long_value_maps.push_back(
        LongValueColumnMaps{column, RowPointer::DecodeFrom(p), RowPointer::DecodeFrom(p + 4)});
  }
  return t;
}

std::size_t TableDefinition::UniqueCountOffset(std::size_t i) const {
  return kTdefHeaderSize + kIndexCountBlockSize * i + kIndexCountUniqueOffset;
}

// Skips the count blocks, the column descriptors and the column names, as Encode lays them out.
// Columns named "A" and "BC" add 4 and 6 bytes for their names.
std::size_t TableDefinition::RealIndexOffset(std::size_t i) const {
  std::size_t at =
      kTdefHeaderSize + kIndexCountBlockSize * real_indexes.size() + kColumnSize * columns.size();
  for (const auto& c : columns) at += kNameLengthSize + 2 * c.name.size();
  return at + kRealIndexSize * i;
}

// Searches by number because the position in columns is the stored order, which need not match.
// The pointer is good until the columns vector changes.
const ColumnDefinition* TableDefinition::ColumnByNumber(std::uint16_t number) const {
  for (const auto& c : columns) {
    if (c.number == number) return &c;
  }
  return nullptr;
}

}  // namespace jet
