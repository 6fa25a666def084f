// Rows of a table: [column count][fixed area][variable data][eod][var offsets, last
// first][var count][null mask]. Fixed columns always take their full width; a Boolean lives
// only in the null mask (1 = not null / true).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "jet/bytes.h"
#include "jet/table_definition.h"
#include "jet/text_codec.h"

namespace jet {

// The shape of a table's rows, taken from its definition once.
class RowLayout {
 public:
  explicit RowLayout(const TableDefinition& table);

  struct Column {
    std::uint8_t type = 0;
    bool fixed = false;
    bool compressible = false;
    bool present = false;  // false for numbers of deleted columns
    std::uint16_t fixed_offset = 0;
    std::uint16_t length = 0;
    std::uint16_t var_index = 0;
  };

  std::size_t ColumnSlots() const { return columns_.size(); }  // max columns
  const Column& At(std::size_t number) const { return columns_[number]; }
  std::size_t FixedSize() const { return fixed_size_; }
  std::size_t VarCount() const { return var_count_; }
  std::size_t NullMaskSize() const { return (columns_.size() + 7) / 8; }
  // The bytes of a row without variable data.
  std::size_t BaseRowSize() const { return base_row_size_; }
  // Whether every row fits the row limit whatever its values, so that setting one needs no
  // check of the row's size.
  bool RowsAlwaysFit() const { return rows_always_fit_; }

 private:
  std::vector<Column> columns_;  // by column number
  std::size_t fixed_size_ = 0;
  std::size_t var_count_ = 0;
  std::size_t base_row_size_ = 0;
  bool rows_always_fit_ = false;
};

// Assembles one row. Setting a value checks that the column can take it and fails clearly
// otherwise; nothing is allocated once every column has held its longest value.
class RowBuilder {
 public:
  explicit RowBuilder(const RowLayout& layout);

  // Every column null, every Boolean false.
  void Clear();
  void SetBoolean(std::size_t number, bool value);
  // Byte, Integer, Long or Currency (value already scaled by 10000); fails out of range.
  // Inline, as SetText: a conversion sets millions of values.
  void SetInteger(std::size_t number, std::int64_t value) {
    if (!SetPlainCurrency(number, value)) SetIntegerChecked(number, value);
  }
  // The common case of SetInteger, inline: a currency column in the fixed area, which every
  // int64 fits. Returns false, having changed nothing, for any other column.
  bool SetPlainCurrency(std::size_t number, std::int64_t value) {
    if (number >= quick_.size() || quick_[number].currency_at < 0) return false;
    const Quick& q = quick_[number];
    Put64(fixed_.data() + q.currency_at, static_cast<std::uint64_t>(value));
    MarkSet(number);
    return true;
  }
  // Single, Double or Date.
  void SetDouble(std::size_t number, double value);
  // Text; fails if longer than the column or if the row would outgrow kMaxRowSize.
  void SetText(std::size_t number, std::u16string_view text) {
    if (!SetPlainText(number, text)) SetTextChecked(number, text);
  }
  // The common case of SetText, inline: a text column whose rows always fit, a text it can
  // hold. Returns false, having changed nothing, for any other case.
  bool SetPlainText(std::size_t number, std::u16string_view text) {
    if (number >= quick_.size()) return false;
    const Quick& q = quick_[number];
    if (static_cast<std::int64_t>(2 * text.size()) > q.text_bytes) return false;
    // The column's storage holds its length, twice the characters at most.
    VarValue& v = var_[q.var_index];
    const std::size_t size = EncodeText(text, q.compressible, v.storage.data());
    var_bytes_ = var_bytes_ - v.size + size;
    v.size = size;
    MarkSet(number);
    return true;
  }
  // Raw bytes of a Binary, GUID, Memo or OLE column (a long value's 12-byte descriptor);
  // fails like SetText. A refused value leaves the column as it was.
  void SetBytes(std::size_t number, const std::uint8_t* data, std::size_t size);

  // Bytes of the encoded row.
  std::size_t Size() const { return layout_.BaseRowSize() + var_bytes_; }
  // Writes Size() bytes.
  void EncodeTo(std::uint8_t* out) const;
  Bytes Encode() const;

  const RowLayout& Layout() const { return layout_; }

 private:
  struct VarValue {
    Bytes storage;  // never shrinks, so that values are set without allocating
    std::size_t size = 0;
  };

  const RowLayout::Column& Checked(std::size_t number) const;
  // The same as SetInteger and SetText, every case checked and refused with its cause.
  void SetIntegerChecked(std::size_t number, std::int64_t value);
  void SetTextChecked(std::size_t number, std::u16string_view text);
  // Room for a value of up to capacity bytes in a variable column.
  std::uint8_t* VarRoom(const RowLayout::Column& c, std::size_t capacity);
  // Where a number of width bytes goes: the fixed area, or the column's variable value.
  std::uint8_t* NumberRoom(std::size_t number, const RowLayout::Column& c, std::size_t width);
  // The value of the column now takes size bytes and is not null.
  void VarSize(std::size_t number, const RowLayout::Column& c, std::size_t size);
  void MarkSet(std::size_t number) {
    mask_[number / 8] = static_cast<std::uint8_t>(mask_[number / 8] | (1u << (number % 8)));
  }
  void MarkNull(std::size_t number) {
    mask_[number / 8] = static_cast<std::uint8_t>(mask_[number / 8] & ~(1u << (number % 8)));
  }

  // What a value of the common kinds needs of its column, taken from the layout once: a text
  // column whose rows always fit, a currency column in the fixed area.
  struct Quick {
    std::int32_t text_bytes = -1;   // the most bytes of a text; -1: no such text column
    std::int32_t currency_at = -1;  // the offset in the fixed area; -1: no such currency column
    std::uint16_t var_index = 0;
    bool compressible = false;
  };

  const RowLayout& layout_;
  std::vector<Quick> quick_;  // by column number
  Bytes fixed_;
  std::vector<VarValue> var_;  // by var index: encoded value
  Bytes mask_;                 // the null mask as stored: 1 = not null (Boolean: true)
  std::size_t var_bytes_ = 0;
};

// Reads one row. Fails clearly if the row's trailer or offsets are corrupt.
class RowReader {
 public:
  RowReader(const RowLayout& layout, const std::uint8_t* row, std::size_t size);

  bool IsNull(std::size_t number) const;
  bool Boolean(std::size_t number) const { return !IsNull(number); }
  std::int64_t Integer(std::size_t number) const;
  double Double(std::size_t number) const;
  std::u16string Text(std::size_t number) const;
  Bytes Raw(std::size_t number) const;
  // The value's bytes as the row stores them, without a copy; empty for a null.
  std::span<const std::uint8_t> Stored(std::size_t number) const;

 private:
  struct Span {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
  };
  Span ValueOf(std::size_t number) const;

  const RowLayout& layout_;
  const std::uint8_t* row_;
  std::size_t size_;
  std::size_t column_count_ = 0;
  std::size_t mask_size_ = 0;
  std::size_t var_count_ = 0;
};

}  // namespace jet
