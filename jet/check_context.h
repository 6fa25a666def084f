// What the parts of the consistency check share while they read one file: its pages, the
// findings, the pages found in use, and each table as the scan of its pages found it. A
// check of a table's own structures beyond its rows (its indexes, for one) is a step in a
// file of its own, run on every table after the scan of its pages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "jet/check.h"
#include "jet/row.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace jet::check {

std::string PageName(std::uint32_t page);

class Context {
 public:
  // pages: the pages of the file. Every pointer is followed, so reading a page beyond the
  // end fails clearly, naming it.
  Context(const PageReadFunction& read_file, std::uint32_t pages, CheckReport& report);
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const PageReadFunction& Read() const { return read_; }
  std::uint32_t Pages() const { return pages_; }
  void Problem(std::string text) { report_.problems.push_back(std::move(text)); }
  std::vector<std::string>& Problems() { return report_.problems; }

  // A page something points to, which the global map must not call free.
  void MarkInUse(std::uint32_t page) { in_use_.insert(page); }
  const std::set<std::uint32_t>& InUse() const { return in_use_; }

  // The pages a usage map marks, the pages it lives on marked in use. A map that points to a
  // bitmap page beyond the end is reported, under what, and marks nothing. Fails clearly on
  // a map that cannot be read.
  PageSet MapPages(const RowPointer& where, const std::string& what);

 private:
  PageReadFunction read_;
  std::uint32_t pages_;
  CheckReport& report_;
  std::set<std::uint32_t> in_use_;
};

// One table after the scan of its pages.
struct ScannedTable {
  std::string name;
  std::uint32_t tdef_page = 0;
  const TableDefinition& definition;
  const RowLayout& layout;
  std::vector<RowPlace> live_rows;  // in row order, and so ascending
};

// The steps run on every table after its scan, each in a file of its own.
void CheckIndexes(Context& context, const ScannedTable& table);  // check_index.cc

}  // namespace jet::check
