#include "target/range_table_check.h"

#include "jet/ascii_case.h"
#include "jet/format.h"
#include "jet/text_codec.h"
#include "source/address_text.h"
#include "target/range_table.h"

namespace velmora {
namespace {

constexpr std::int64_t kScale = AddressValue::kScale;
constexpr std::int64_t kTop = range_table::kTopAddress.Whole();
constexpr std::int64_t kLowestStart = 0;
// Two ranges with the same start end the first one below it: at -1 for a start of 0.
constexpr std::int64_t kLowestEnd = -1;

// The fields in the order of RangeTableCheck::Field; their types are the shape's.
constexpr const char* kFieldNames[] = {range_table::kStartIPNum, range_table::kStartIPText,
                                       range_table::kEndIPNum,   range_table::kEndIPText,
                                       range_table::kCountry,    range_table::kLocal};

// The type the writer gives a field, from the table's shape.
std::uint8_t TypeOf(std::string_view field) {
  for (const jet::ColumnShape& c : range_table::Shape().columns) {
    if (c.name == field) return c.type;
  }
  return 0;
}

const char* TypeName(std::uint8_t type) {
  return type == jet::format::kTypeCurrency ? "Currency" : "Text";
}

// What the rows past the listed ones of each kind of finding have, in the order of
// RangeTableCheck::Finding.
constexpr const char* kFindingSummaries[] = {
    "with a field that is null",
    "with a number that is not whole",
    "with a number outside the address space",
    "whose StartIPText is not the dotted text of StartIPNum",
    "whose EndIPText is not the dotted text of EndIPNum",
    "whose EndIPNum is not one below the next row's StartIPNum",
};

// Takes each char as one UTF-16 unit, which is right for ASCII alone.
std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// How findings name a row of the table.
std::string Where(const jet::RowPlace& place) {
  return place.Describe() + " of " + range_table::kTableName;
}

std::string Quoted(std::u16string_view text) {
  std::string out(1, '"');
  jet::AppendUtf8(text, out);
  out.push_back('"');
  return out;
}

// A Currency value in decimal: 16909060, or 16909060.5 for one with a fraction.
std::string Decimal(std::int64_t scaled) {
  const bool negative = scaled < 0;
  // Negated as unsigned, since the lowest int64 has no positive counterpart.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::string text = std::to_string(magnitude / kScale);
  if (const std::uint64_t fraction = magnitude % kScale; fraction != 0) {
    // Adding kScale keeps the leading zeros: a fraction of 625 becomes 10625, then 0625. The
    // fraction is not zero, so the loop below stops at a digit.
    std::string digits = std::to_string(fraction + kScale).substr(1);  // four, zeros kept
    while (digits.back() == '0') digits.pop_back();
    text += "." + digits;
  }
  return negative ? "-" + text : text;
}

}  // namespace

std::u16string_view RangeTableCheck::TableName() const {
  // Static, because the view returned points into it.
  static const std::u16string name = Widen(range_table::kTableName);
  return name;
}

bool RangeTableCheck::Start(const jet::TableDefinition& table, std::vector<std::string>& problems) {
  found_ = {};
  previous_.reset();
  previous_end_.reset();
  bool complete = true;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const char* field = kFieldNames[f];
    const std::uint8_t type = TypeOf(field);
    const std::u16string name = Widen(field);
    const jet::ColumnDefinition* column = nullptr;
    for (const jet::ColumnDefinition& c : table.columns) {
      if (jet::SameIgnoringAsciiCase(c.name, name)) column = &c;
    }
    if (column == nullptr || column->type != type) {
      problems.push_back(std::string(range_table::kTableName) + " has no " + TypeName(type) +
                         " field " + field);
      complete = false;
    } else {
      columns_[f] = column->number;
    }
  }
  return complete;
}

void RangeTableCheck::Row(const jet::RowReader& row, const jet::RowPlace& place,
                          std::vector<std::string>& problems) {
  std::string nulls;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    if (!row.IsNull(columns_[f])) continue;
    nulls += (nulls.empty() ? "" : ", ") + std::string(kFieldNames[f]);
  }
  if (!nulls.empty()) Report(Finding::kNull, Where(place) + ": null in " + nulls, problems);

  std::optional<std::int64_t> start;
  if (!row.IsNull(Column(Field::kStartIPNum))) {
    start = Address(row, Field::kStartIPNum, kLowestStart, place, problems);
    if (start && !row.IsNull(Column(Field::kStartIPText))) {
      ExpectDotted(row, Field::kStartIPText, Field::kStartIPNum, *start, place, problems);
    }
  }
  std::optional<std::int64_t> end;
  if (!row.IsNull(Column(Field::kEndIPNum))) {
    end = Address(row, Field::kEndIPNum, kLowestEnd, place, problems);
    if (end && !row.IsNull(Column(Field::kEndIPText))) {
      ExpectDotted(row, Field::kEndIPText, Field::kEndIPNum, *end, place, problems);
    }
  }
  if (previous_ && previous_end_ && start &&
      *previous_end_ != range_table::EndBefore(AddressValue::FromWhole(*start)).number.Whole()) {
    Report(Finding::kChain,
           Where(*previous_) + ": EndIPNum " + std::to_string(*previous_end_) +
               " is not one below the next row's StartIPNum " + std::to_string(*start) + " (" +
               place.Describe() + ")",
           problems);
  }
  previous_ = place;
  previous_end_ = end;
}

void RangeTableCheck::UnreadableRow(const jet::RowPlace&) {
  // Nothing is known of its numbers, so neither it nor its neighbours are compared.
  previous_.reset();
  previous_end_.reset();
}

void RangeTableCheck::Finish(std::vector<std::string>& problems) {
  if (previous_ && previous_end_ && *previous_end_ != range_table::kLastRowEnd.number.Whole()) {
    problems.push_back("the last row of " + std::string(range_table::kTableName) + ", " +
                       previous_->Describe() + ", ends at " + std::to_string(*previous_end_) +
                       ", not at " + std::to_string(kTop));
  }
  for (std::size_t k = 0; k < kFindingKinds; ++k) {
    if (found_[k] <= kListedPerKind) continue;
    problems.push_back(std::to_string(found_[k] - kListedPerKind) + " more rows of " +
                       range_table::kTableName + " " + kFindingSummaries[k]);
  }
}

void RangeTableCheck::Report(Finding kind, std::string text, std::vector<std::string>& problems) {
  // Tests the count from before the increment, so 0 to 9 are listed, and later findings still
  // raise the total that Finish needs.
  if (found_[static_cast<std::size_t>(kind)]++ < kListedPerKind)
    problems.push_back(std::move(text));
}

std::optional<std::int64_t> RangeTableCheck::Address(const jet::RowReader& row, Field field,
                                                     std::int64_t lowest,
                                                     const jet::RowPlace& place,
                                                     std::vector<std::string>& problems) {
  const char* name = kFieldNames[static_cast<std::size_t>(field)];
  const std::int64_t scaled = row.Integer(Column(field));
  if (scaled % kScale != 0) {
    Report(Finding::kNotWhole,
           Where(place) + ": " + name + " " + Decimal(scaled) + " is not a whole number", problems);
    return std::nullopt;
  }
  const std::int64_t whole = scaled / kScale;
  if (whole < lowest || whole > kTop) {
    Report(Finding::kOutOfRange,
           Where(place) + ": " + name + " " + std::to_string(whole) + " is outside " +
               std::to_string(lowest) + " to " + std::to_string(kTop),
           problems);
    return std::nullopt;
  }
  return whole;
}

void RangeTableCheck::ExpectDotted(const jet::RowReader& row, Field text_field, Field number_field,
                                   std::int64_t number, const jet::RowPlace& place,
                                   std::vector<std::string>& problems) {
  const std::u16string text = row.Text(Column(text_field));
  char16_t dotted[kAddressTextMax];
  const std::u16string_view expected(dotted,
                                     AddressTextUtf16(AddressValue::FromWhole(number), dotted));
  if (text == expected) return;
  Report(text_field == Field::kStartIPText ? Finding::kStartText : Finding::kEndText,
         Where(place) + ": " + kFieldNames[static_cast<std::size_t>(text_field)] + " " +
             Quoted(text) + " is not the dotted text of " +
             kFieldNames[static_cast<std::size_t>(number_field)] + " " + std::to_string(number) +
             ", " + Quoted(expected),
         problems);
}

}  // namespace velmora
