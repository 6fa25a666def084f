#include "jet/row.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "jet/error.h"
#include "jet/format.h"

namespace jet {
namespace {

using namespace format;

Error RowTooLong() {
  return Error("the row would be longer than the " + std::to_string(kMaxRowSize) +
               " bytes a row may hold");
}

// Bytes a column of a number type takes; 0 for other types. (Jet stores a number column
// in the fixed area as a rule, but its own tables also have variable ones.)
std::size_t FixedWidth(std::uint8_t type) {
  switch (type) {
    case kTypeDouble:
    case kTypeDate:
      return 8;
    case kTypeSingle:
      return 4;
    default:
      return IntegerWidth(type);
  }
}

// Zeroes n bytes without a library call for the few bytes of a row's fixed area and mask.
inline void ZeroBytes(std::uint8_t* to, std::size_t n) {
  constexpr std::uint64_t kZero = 0;
  constexpr std::size_t kWord = sizeof kZero;
  if (n >= kWord && n <= 2 * kWord) {
    std::memcpy(to, &kZero, kWord);
    std::memcpy(to + n - kWord, &kZero, kWord);
  } else if (n < kWord) {
    for (std::size_t i = 0; i < n; ++i) to[i] = 0;
  } else {
    std::memset(to, 0, n);
  }
}

}  // namespace

RowLayout::RowLayout(const TableDefinition& table) {
  columns_.resize(table.MaxColumns());
  // The most variable data a row may hold, while every variable column is bounded by its
  // length (a text, or binary bytes).
  std::size_t var_bound = 0;
  bool bounded = true;
  for (const ColumnDefinition& c : table.columns) {
    if (c.number >= columns_.size()) throw Error("a column number lies beyond the table's columns");
    // Rows are written and read by these numbers, so a definition that contradicts itself is
    // refused here rather than trusted.
    const std::size_t width = FixedWidth(c.type);
    const bool fixed = c.IsFixed();
    if (fixed && c.type != kTypeBoolean &&
        ((width != 0 && c.length != width) || c.fixed_offset + c.length > kMaxRowSize)) {
      throw Error("the table definition is damaged: a fixed column has an impossible size");
    }
    if (!fixed && (c.var_index >= columns_.size() || c.length > kMaxRowSize ||
                   (c.type == kTypeText && c.length > 2 * kMaxTextChars))) {
      throw Error("the table definition is damaged: a variable column is impossible");
    }
    if (columns_[c.number].present) {
      throw Error("the table definition is damaged: two columns have one number");
    }
    Column& out = columns_[c.number];
    out.type = c.type;
    out.fixed = c.IsFixed();
    out.compressible = c.AllowsCompression();
    out.present = true;
    out.fixed_offset = c.fixed_offset;
    out.length = c.length;
    out.var_index = c.var_index;
    if (out.fixed && c.type != kTypeBoolean) {
      fixed_size_ = std::max<std::size_t>(fixed_size_, c.fixed_offset + c.length);
    }
    if (!out.fixed) {
      var_count_ = std::max<std::size_t>(var_count_, c.var_index + 1u);
      bounded = bounded && (c.type == kTypeText || c.type == kTypeBinary);
      var_bound += c.length;
    }
  }
  base_row_size_ = kRowColumnCountSize + fixed_size_ + NullMaskSize();
  if (var_count_ > 0) base_row_size_ += kRowVarOffsetSize * (var_count_ + 2);
  rows_always_fit_ = bounded && base_row_size_ + var_bound <= kMaxRowSize;
}

RowBuilder::RowBuilder(const RowLayout& layout)
    : layout_(layout),
      quick_(layout.ColumnSlots()),
      fixed_(layout.FixedSize()),
      var_(layout.VarCount()),
      mask_(layout.NullMaskSize()) {
  for (std::size_t n = 0; n < layout.ColumnSlots(); ++n) {
    const auto& c = layout.At(n);
    if (!c.present) continue;
    Quick& q = quick_[n];
    q.var_index = c.var_index;
    q.compressible = c.compressible;
    if (c.fixed) {
      if (c.type == kTypeCurrency) q.currency_at = c.fixed_offset;
      continue;
    }
    Bytes& storage = var_[c.var_index].storage;
    storage.resize(std::max<std::size_t>(storage.size(), c.length));
    if (c.type == kTypeText && layout.RowsAlwaysFit()) q.text_bytes = c.length;
  }
}

void RowBuilder::Clear() {
  ZeroBytes(fixed_.data(), fixed_.size());
  for (VarValue& v : var_) v.size = 0;
  ZeroBytes(mask_.data(), mask_.size());
  var_bytes_ = 0;
}

const RowLayout::Column& RowBuilder::Checked(std::size_t number) const {
  if (number >= layout_.ColumnSlots() || !layout_.At(number).present) {
    throw Error("the table has no column of that number");
  }
  return layout_.At(number);
}

void RowBuilder::SetBoolean(std::size_t number, bool value) {
  if (Checked(number).type != kTypeBoolean) throw Error("the column is not a Yes/No column");
  if (value) {
    // For a Boolean the mask bit is the value itself, so false and null are the same stored state.
    MarkSet(number);
  } else {
    MarkNull(number);
  }
}

void RowBuilder::SetIntegerChecked(std::size_t number, std::int64_t value) {
  const auto& c = Checked(number);
  const std::size_t width = IntegerWidth(c.type);
  if (width == 0) throw Error("the column does not hold whole numbers");
  bool fits = true;
  switch (c.type) {
    case kTypeByte:
      fits = value >= 0 && value <= 255;
      break;
    case kTypeInteger:
      fits = value >= std::numeric_limits<std::int16_t>::min() &&
             value <= std::numeric_limits<std::int16_t>::max();
      break;
    case kTypeLong:
      fits = value >= std::numeric_limits<std::int32_t>::min() &&
             value <= std::numeric_limits<std::int32_t>::max();
      break;
    default:
      break;
  }
  if (!fits) throw Error("the number is out of the column's range");
  std::uint8_t* p = NumberRoom(number, c, width);
  const auto bits = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  MarkSet(number);
}

std::uint8_t* RowBuilder::NumberRoom(std::size_t number, const RowLayout::Column& c,
                                     std::size_t width) {
  if (c.fixed) return fixed_.data() + c.fixed_offset;
  // The new value replaces the old one, so the old size is taken off before the limit is tested.
  // Without that, setting a column again in a nearly full row would be refused.
  if (Size() - var_[c.var_index].size + width > kMaxRowSize) throw RowTooLong();
  std::uint8_t* p = VarRoom(c, width);
  VarSize(number, c, width);
  return p;
}

void RowBuilder::SetDouble(std::size_t number, double value) {
  const auto& c = Checked(number);
  if (c.type == kTypeDouble || c.type == kTypeDate) {
    PutDouble(NumberRoom(number, c, 8), value);
  } else if (c.type == kTypeSingle) {
    const auto f = static_cast<float>(value);
    // A finite value that turns infinite as a float, such as 1e300, is refused; an infinity or NaN
    // given by the caller is stored as it is.
    if (std::isfinite(value) && !std::isfinite(f)) {
      throw Error("the number is out of the column's range");
    }
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    Put32(NumberRoom(number, c, 4), bits);
  } else {
    throw Error("the column does not hold floating-point numbers");
  }
  MarkSet(number);
}

// Makes room without changing the recorded size or the mask; VarSize does that. Growing may move
// the buffer, so the pointer holds only until the column's storage is next enlarged.
std::uint8_t* RowBuilder::VarRoom(const RowLayout::Column& c, std::size_t capacity) {
  Bytes& storage = var_[c.var_index].storage;
  if (storage.size() < capacity) storage.resize(capacity);
  return storage.data();
}

void RowBuilder::VarSize(std::size_t number, const RowLayout::Column& c, std::size_t size) {
  VarValue& v = var_[c.var_index];
  // Keeps var_bytes_ equal to the sum of the sizes in var_, on which Size and the row limit rest.
  // With 100 bytes in total, replacing a 10-byte value by one of 4 gives 94.
  var_bytes_ = var_bytes_ - v.size + size;
  v.size = size;
  MarkSet(number);
}

void RowBuilder::SetTextChecked(std::size_t number, std::u16string_view text) {
  const auto& c = Checked(number);
  if (c.type == kTypeMemo) throw Error("memo values are not supported");
  if (c.type != kTypeText) throw Error("the column does not take a text");
  if (c.fixed) throw Error("fixed-length text columns are not supported");
  const std::size_t n = text.size();
  if (n * 2 > c.length) {
    throw Error("the text is longer than the " + std::to_string(c.length / 2) +
                " characters the column allows");
  }
  // The row limit is checked before anything changes, so a refused value leaves the old one.
  VarValue& v = var_[c.var_index];
  const std::size_t others = Size() - v.size;
  if (others + 2 * n > kMaxRowSize &&
      others + EncodedTextSize(text, c.compressible) > kMaxRowSize) {
    throw RowTooLong();
  }
  const std::size_t size = EncodeText(text, c.compressible, v.storage.data());
  VarSize(number, c, size);
}

void RowBuilder::SetBytes(std::size_t number, const std::uint8_t* data, std::size_t size) {
  const auto& c = Checked(number);
  if (c.fixed) {
    // A fixed column has no stored size, so the value must fill it exactly; a shorter one would
    // leave old bytes behind it.
    if (c.type == kTypeBoolean || size != c.length) {
      throw Error("the value does not have the column's length");
    }
    std::memcpy(fixed_.data() + c.fixed_offset, data, size);
    MarkSet(number);
    return;
  }
  // Only Binary is held to the declared length here. Other variable types are limited by the row
  // size alone, as a long value column may declare a length of 0.
  if (c.type == kTypeBinary && size > c.length) {
    throw Error("the value is longer than the column allows");
  }
  if (Size() - var_[c.var_index].size + size > kMaxRowSize) throw RowTooLong();
  std::uint8_t* out = VarRoom(c, size);
  if (size > 0) std::memcpy(out, data, size);
  // A size of 0 still marks the column as set, so an empty value stays distinct from a null.
  VarSize(number, c, size);
}

void RowBuilder::EncodeTo(std::uint8_t* out) const {
  // Everything read is read first: the row's bytes may alias anything, as the compiler sees
  // them, and a store to them would make it read again.
  const std::size_t fixed = fixed_.size();
  const std::size_t mask = layout_.NullMaskSize();
  const std::size_t end = Size();
  const VarValue* values = var_.data();
  const std::size_t n = var_.size();
  const std::uint8_t* mask_bytes = mask_.data();
  Put16(out, static_cast<std::uint16_t>(layout_.ColumnSlots()));
  CopyFewBytes(out + kRowFixedStart, fixed_.data(), fixed);
  std::size_t at = kRowFixedStart + fixed;
  if (n > 0) {
    // offsets: var i at end - mask - 4 - 2i, eod after the last of them
    std::uint8_t* offset_at = out + end - mask - kRowVarOffsetSize;
    Put16(offset_at, static_cast<std::uint16_t>(n));
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* bytes = values[i].storage.data();
      const std::size_t size = values[i].size;
      offset_at -= kRowVarOffsetSize;
      Put16(offset_at, static_cast<std::uint16_t>(at));
      CopyFewBytes(out + at, bytes, size);
      at += size;
    }
    Put16(offset_at - kRowVarOffsetSize, static_cast<std::uint16_t>(at));
  }
  CopyFewBytes(out + end - mask, mask_bytes, mask);
}

Bytes RowBuilder::Encode() const {
  Bytes row(Size());
  EncodeTo(row.data());
  return row;
}

RowReader::RowReader(const RowLayout& layout, const std::uint8_t* row, std::size_t size)
    : layout_(layout), row_(row), size_(size) {
  if (size_ < kRowColumnCountSize) throw Error("a row is truncated");
  column_count_ = Get16(row_);
  // One bit per column, rounded up to bytes: 9 columns take 2. The row's own count is used, not
  // the layout's, because the mask and the trailer before it are found from the row's end.
  mask_size_ = (column_count_ + 7) / 8;
  if (kRowColumnCountSize + mask_size_ > size_) throw Error("a row is truncated");
  if (layout_.VarCount() > 0) {
    if (kRowColumnCountSize + mask_size_ + kRowVarOffsetSize > size_) {
      throw Error("a row is truncated");
    }
    var_count_ = Get16(row_ + size_ - mask_size_ - kRowVarOffsetSize);
    const std::size_t trailer = mask_size_ + kRowVarOffsetSize * (var_count_ + 2);
    // This must come before the loop below: it guarantees that the offsets it reads lie inside the
    // row and that size_ - trailer does not wrap.
    if (kRowColumnCountSize + trailer > size_) {
      throw Error("a row has a corrupt variable-column count");
    }
    // Offsets rise from the fixed area to the end of the variable data (eod).
    const std::uint8_t* count_at = row_ + size_ - mask_size_ - kRowVarOffsetSize;
    std::size_t previous = kRowColumnCountSize;
    // The loop includes var_count_ itself, because one more offset, the end of the data, follows
    // the last column's.
    for (std::size_t i = 0; i <= var_count_; ++i) {
      const std::size_t offset = Get16(count_at - kRowVarOffsetSize * (i + 1));
      if (offset < previous || offset > size_ - trailer) {
        throw Error("a row has a corrupt variable offset");
      }
      previous = offset;
    }
  }
}

bool RowReader::IsNull(std::size_t number) const {
  // A row may have been stored with fewer columns than the layout has; the columns it does not
  // know read as null, and a Boolean among them as false.
  if (number >= column_count_) return true;
  const std::uint8_t* m = row_ + size_ - mask_size_;
  return (m[number / 8] & (1u << (number % 8))) == 0;
}

RowReader::Span RowReader::ValueOf(std::size_t number) const {
  if (number >= layout_.ColumnSlots() || !layout_.At(number).present) {
    throw Error("the table has no column of that number");
  }
  const auto& c = layout_.At(number);
  // A null yields a span with a null data pointer. The getters test that pointer rather than the
  // size, since a stored value may be empty.
  if (IsNull(number)) return {};
  if (c.fixed) {
    if (kRowFixedStart + c.fixed_offset + c.length > size_) throw Error("a row is truncated");
    return {row_ + kRowFixedStart + c.fixed_offset, c.length};
  }
  // The row may hold fewer variable columns than the layout, and then has no offset for this one.
  if (c.var_index >= var_count_) return {};
  const std::uint8_t* count_at = row_ + size_ - mask_size_ - kRowVarOffsetSize;
  const std::size_t start = Get16(count_at - kRowVarOffsetSize * (c.var_index + 1u));
  // The next offset is where this value stops; for the last column it is the end-of-data entry.
  const std::size_t stop = Get16(count_at - kRowVarOffsetSize * (c.var_index + 2u));
  const std::size_t trailer = mask_size_ + kRowVarOffsetSize * (var_count_ + 2);
  if (start > stop || stop > size_ - trailer) throw Error("a row has a corrupt variable offset");
  return {row_ + start, stop - start};
}

std::int64_t RowReader::Integer(std::size_t number) const {
  const Span s = ValueOf(number);
  const std::size_t width = IntegerWidth(layout_.At(number).type);
  if (width == 0) throw Error("the column does not hold whole numbers");
  // A null reads as 0, so a caller that must tell the two apart asks IsNull first.
  if (s.data == nullptr) return 0;
  if (s.size < width) throw Error("a row holds a number shorter than its column");
  std::uint64_t bits = 0;
  for (std::size_t i = 0; i < width; ++i) bits |= static_cast<std::uint64_t>(s.data[i]) << (8 * i);
  // Fills the upper bits of a negative number: FE FF in an Integer column gives 0xFFFE, bit 15 is
  // set, and the result is -2. A Byte is unsigned and skips this, so FF stays 255. The width test
  // also prevents a shift by 64, which is undefined.
  if (width < 8 && (bits >> (8 * width - 1)) != 0 && layout_.At(number).type != kTypeByte) {
    bits |= ~std::uint64_t{0} << (8 * width);  // sign extension
  }
  return static_cast<std::int64_t>(bits);
}

double RowReader::Double(std::size_t number) const {
  const Span s = ValueOf(number);
  if (s.data == nullptr) return 0;
  // The number of stored bytes selects the format: 8 for a double, 4 for a float that is widened.
  // A null has returned 0 before this.
  if (s.size == 8) return GetDouble(s.data);
  if (s.size == 4) {
    const std::uint32_t bits = Get32(s.data);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  throw Error("the column does not hold floating-point numbers");
}

std::u16string RowReader::Text(std::size_t number) const {
  const Span s = ValueOf(number);
  return s.data == nullptr ? std::u16string() : DecodeText(s.data, s.size);
}

std::span<const std::uint8_t> RowReader::Stored(std::size_t number) const {
  const Span s = ValueOf(number);
  // The span points into the row given to the constructor and is valid as long as that buffer; Raw
  // returns a copy instead.
  return s.data == nullptr ? std::span<const std::uint8_t>() : std::span(s.data, s.size);
}

Bytes RowReader::Raw(std::size_t number) const {
  const Span s = ValueOf(number);
  return s.data == nullptr ? Bytes() : Bytes(s.data, s.data + s.size);
}

}  // namespace jet
