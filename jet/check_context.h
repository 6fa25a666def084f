// What the parts of the consistency check share while they read one file: its reader, the
// findings, the pages found in use, and each table as the scan of its pages reads it. A check
// of a table's own structures beyond its rows (its indexes, for one) is a step in a file of its
// own: it is shown every live row as the scan reads it, and runs after the scan. What the check
// keeps grows with the file's pages (a bit or a few bytes for each), never with its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/reader.h"
#include "jet/row.h"
#include "jet/row_pointer.h"
#include "jet/usage_map.h"

namespace jet::check {

std::string PageName(std::uint32_t page);

class Context {
 public:
  // reader: the file, opened; every pointer is followed, so reading a page beyond its end
  // fails clearly, naming it.
  Context(Reader& reader, CheckReport& report);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Reader& File() { return reader_; }
  const PageReadFunction& Read() const { return reader_.Read(); }
  std::uint32_t Pages() const { return reader_.Pages(); }
  void Problem(std::string text) { report_.problems.push_back(std::move(text)); }
  std::vector<std::string>& Problems() { return report_.problems; }

  // A page something points to, which the global map must not call free.
  void MarkInUse(std::uint32_t page) {
    if (page < in_use_.size()) in_use_[page] = true;
  }
  bool InUse(std::uint32_t page) const { return page < in_use_.size() && in_use_[page]; }

  // The pages a usage map marks, the pages it lives on marked in use. A map that points to a
  // bitmap page beyond the end is reported, under what, and marks nothing. Fails clearly on
  // a map that cannot be read.
  PageSet MapPages(const RowPointer& where, const std::string& what);

 private:
  Reader& reader_;
  CheckReport& report_;
  std::vector<bool> in_use_;  // by page
};

// One table as the scan of its pages reads it.
struct ScannedTable {
  std::string name;  // as findings name it
  const Reader::Table& table;
  const PageSet& owned;  // the pages its owned-pages map lists
};

// A step of the check of one table, beyond the scan of its rows.
class TableStep {
 public:
  virtual ~TableStep() = default;
  // A live row, in row order (owned pages ascending, then slots); row is nullptr when its
  // bytes cannot be read (the scan reported it).
  virtual void Row(const RowPlace& place, const RowReader* row) = 0;
  // After the last row.
  virtual void Finish() = 0;
};

// The steps, each in a file of its own.
std::unique_ptr<TableStep> IndexesStep(Context& context, const ScannedTable& table);  // check_index

}  // namespace jet::check
