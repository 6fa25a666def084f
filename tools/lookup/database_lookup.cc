/*
 * Answers an address from a converted database by following an index to one row. Construction
 * checks the table against range_table::Shape() and keeps the column numbers in the shape's order,
 * so Write can rely on them without looking at the schema again. Write scales the address to the
 * table's units, fetches the row at or below it and compares the row's bounds before printing. A
 * row that a conversion ends early becomes an answer, and any other row that misses the address
 * becomes an exception.
 */
#include "tools/lookup/database_lookup.h"

#include <optional>
#include <stdexcept>

#include "jet/format.h"
#include "source/address_value.h"
#include "target/range_table.h"

namespace velmora {
namespace {

constexpr std::int64_t kScale = AddressValue::kScale;
const std::string kTable = range_table::kTableName;

std::u16string Widen(std::string_view ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// Runs in the constructor's initializer list with reader_ as its argument, so reader_ has to stay
// declared before table_.
jet::Reader::Table RangeTable(const jet::Reader& reader) {
  std::optional<jet::Reader::Table> table = reader.FindTable(Widen(kTable));
  if (!table) throw std::runtime_error("the database has no table " + kTable);
  return std::move(*table);
}

// Where the field of that name lies among the shape's columns.
std::size_t FieldNamed(std::string_view name) {
  const auto& columns = range_table::Shape().columns;
  for (std::size_t f = 0; f < columns.size(); ++f) {
    if (columns[f].name == name) return f;
  }
  // A logic_error, not a runtime_error: the shape belongs to the program, so a missing name here
  // is no fault of the database.
  throw std::logic_error("the shape of " + kTable + " has no field " + std::string(name));
}

std::string Place(const jet::RowPointer& place) {
  return "row " + std::to_string(place.row) + " on page " + std::to_string(place.page);
}

}  // namespace

DatabaseLookup::DatabaseLookup(const std::string& path)
    : reader_(path), table_(RangeTable(reader_)) {
  const jet::TableShape& shape = range_table::Shape();
  for (std::size_t f = 0; f < shape.columns.size(); ++f) {
    const jet::ColumnShape& wanted = shape.columns[f];
    const jet::ColumnDefinition* column = table_.Column(Widen(wanted.name));
    if (column == nullptr) {
      throw std::runtime_error(kTable + " has no column " + std::string(wanted.name));
    }
    if (column->type != wanted.type) {
      throw std::runtime_error(std::string(wanted.name) + " of " + kTable +
                               " is not of the type a conversion writes");
    }
    // Pushed in step with f, so columns_[f] is the database's own column number for the shape's
    // field f, wherever the database keeps that column.
    columns_.push_back(column->number);
  }
  start_ = columns_[FieldNamed(range_table::kStartIPNum)];
  end_ = columns_[FieldNamed(range_table::kEndIPNum)];
  const std::optional<std::size_t> index = table_.IndexOn(start_);
  if (!index) {
    throw std::runtime_error(kTable + " has no index on " + range_table::kStartIPNum +
                             " (databases converted before it had one have none)");
  }
  index_ = *index;
}

LookupAnswer DatabaseLookup::Write(std::int64_t address, RowOutput& out) {
  const std::int64_t sought = address * kScale;
  const std::optional<jet::Reader::Found> found = reader_.RowAtOrBelow(table_, index_, sought);
  if (!found) return {LookupAnswer::Kind::kNoneAtOrBelow};
  const jet::RowReader& row = found->row;
  // Builds the exception without throwing it; the callers below throw.
  const auto damaged = [&](const std::string& what) {
    return std::runtime_error("the database is damaged: the row that the index " +
                              std::string(range_table::kStartIPNum) + " finds for " +
                              std::to_string(address) + ", " + Place(found->place) + ", " + what);
  };
  // The entry's key is the row's, so its start is no null and at most the address.
  const std::int64_t start = row.Integer(start_);
  if (row.IsNull(end_)) throw damaged("has no " + std::string(range_table::kEndIPNum));
  const std::int64_t end = row.Integer(end_);
  if (start > sought || end < sought) {
    // A conversion ends a row below the address only where the next range starts lower:
    // one above that end.
    const std::int64_t next = end + kScale;
    // Example: a row starts at 100 and the following range at 50, so a conversion ends the row at
    // 49. A lookup of 120 finds start 100 and end 49; next is 50, below 100, so the early end is
    // plausible. An end that is no whole address cannot come from such a step.
    if (start <= sought && end % kScale == 0 && next < start) {
      const std::optional<jet::Reader::Found> after = reader_.RowAtOrBelow(table_, index_, next);
      // The following range must really start at next. If the index gives a lower start instead,
      // nothing explains the early end and the row counts as damage.
      if (after && after->row.Integer(start_) == next) {
        return {LookupAnswer::Kind::kEndsBelow, start / kScale, end / kScale};
      }
    }
    throw damaged("does not hold it: it runs from " + std::string(range_table::kStartIPNum) + " " +
                  std::to_string(start / kScale) + " to " + range_table::kEndIPNum + " " +
                  std::to_string(end / kScale));
  }
  // The fields in the order velmora-dump prints them, the shape's; a null prints as an empty
  // field.
  const auto& shape = range_table::Shape().columns;
  // Output starts here, after the bounds have been checked, so the exceptions thrown above leave
  // out untouched.
  for (std::size_t f = 0; f < shape.size(); ++f) {
    if (f > 0) out.Append('\t');
    if (row.IsNull(columns_[f])) continue;
    if (shape[f].type == jet::format::kTypeText) {
      out.Text(row.Text(columns_[f]));
    } else {
      out.Currency(row.Integer(columns_[f]));
    }
  }
  out.Append('\n');
  return {LookupAnswer::Kind::kRow};
}

}  // namespace velmora
