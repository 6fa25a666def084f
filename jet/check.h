// The consistency check of a Jet 4 file: what a writer must keep in agreement and lenient
// readers never verify. The file's size against the format's limit, row counts against the
// rows found, every row and text readable as stored, owned-pages maps against the data pages
// naming each table, the free-space field of every data page, the global map against the
// pages in use and beyond the end of the file, and every index of every table level by level
// (jet/check_index.cc). Callers may add checks of what the rows of a table say.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/row.h"
#include "jet/table_definition.h"

namespace jet {

struct CheckReport {
  struct Table {
    std::string name;
    std::uint32_t tdef_page = 0;
    std::uint64_t rows = 0;  // live rows found on its pages
    std::uint32_t data_pages = 0;
  };
  std::uint32_t pages = 0;
  std::vector<Table> tables;
  std::vector<std::string> problems;  // empty when the file is consistent
};

// Where a live row lies: its slot on a data page of its table.
struct RowPlace {
  std::uint32_t page = 0;
  std::uint8_t slot = 0;

  // "row 3 on page 17", the way findings name a row.
  std::string Describe() const;
  friend auto operator<=>(const RowPlace&, const RowPlace&) = default;
};

// A check of what the rows of one table say, beyond what the format requires. It is shown
// the live rows of its table in row order (owned pages ascending, then slots, a moved row at
// its own slot), each after the format check of that row.
class TableRowsCheck {
 public:
  virtual ~TableRowsCheck() = default;

  // The table it checks; names compare as Jet compares them, ignoring ASCII case.
  virtual std::u16string_view TableName() const = 0;
  // Before the first row. False, after reporting why, when the table is not of a shape the
  // check knows; no rows are shown then.
  virtual bool Start(const TableDefinition& table, std::vector<std::string>& problems) = 0;
  // A live row that could be read.
  virtual void Row(const RowReader& row, const RowPlace& place,
                   std::vector<std::string>& problems) = 0;
  // A live row that could not be read; the format check has reported it.
  virtual void UnreadableRow(const RowPlace& place) = 0;
  // After the last row.
  virtual void Finish(std::vector<std::string>& problems) = 0;
};

// Reads the file, opened for reading only, and reports every problem found, row_checks'
// findings included; a file that cannot be read at all is one problem. Never writes.
CheckReport CheckDatabaseReport(const std::string& path,
                                const std::vector<TableRowsCheck*>& row_checks = {});
std::vector<std::string> CheckDatabase(const std::string& path);

}  // namespace jet
