// Lookups in a converted database (.mdb), opened for reading only: the index StartIPNum of
// IPTABLE leads to one row, which is printed only when it holds the address. The table is
// never scanned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "jet/reader.h"
#include "tools/lookup/lookup_answer.h"
#include "tools/row_output/row_output.h"

namespace velmora {

class DatabaseLookup {
 public:
  // Opens the database at path for reading only and finds IPTABLE, its six columns of the
  // types a conversion writes and its index on StartIPNum. Throws std::runtime_error
  // (jet::Error included) with the cause if it cannot be read, is not a Jet 4 database, or
  // lacks any of them.
  explicit DatabaseLookup(const std::string& path);

  // Writes the row that holds address, as the table holds it: the row of the index entry with
  // the greatest StartIPNum at or below address (of equal starts the last in row order),
  // whose key is that entry's and whose StartIPNum and EndIPNum hold the address. Writes
  // nothing and says why when every row starts above address, or when the row found ends
  // below it where a conversion ends it so (the next range starts one above that end, lower
  // than the row). Throws std::runtime_error (jet::Error included), writing nothing, when the
  // database is damaged: an index or row that cannot be read, or any other row found that
  // does not hold the address.
  LookupAnswer Write(std::int64_t address, RowOutput& out);

 private:
  jet::Reader reader_;
  jet::Reader::Table table_;
  std::vector<std::uint16_t> columns_;  // the column of each field, in the shape's order
  std::uint16_t start_ = 0;             // StartIPNum's column
  std::uint16_t end_ = 0;               // EndIPNum's column
  std::size_t index_ = 0;               // the index on StartIPNum
};

}  // namespace velmora
