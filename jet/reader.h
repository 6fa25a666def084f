// A Jet 4 file opened for reading only, as the tools read one: the open checks made once, a
// table found through the catalog, a row read by its place (a moved row where its pointer
// leads), and rows found through an index on one whole-number column, each checked against
// the entry that led to it. Every pointer is followed only within the file: a page beyond its
// end is a damaged file, named. Nothing is written and no lock is taken, so that a file that
// may not be written, or that a connection holds, can be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "jet/bytes.h"
#include "jet/index_seek.h"
#include "jet/row.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"
#include "platform/files.h"

namespace jet {

class Reader {
 public:
  // Whether head, the first bytes of a file, are those of a Jet database's first page.
  static bool LooksLikeDatabase(std::string_view head);

  // Opens the file at path for reading only and makes the open checks (jet/open_check.h).
  // Fails (jet::Error) with the cause.
  explicit Reader(const std::string& path);
  ~Reader();
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  std::uint32_t Pages() const { return pages_; }
  // Reads a whole page; fails (jet::Error) for a page beyond the end of the file, naming it.
  const PageReadFunction& Read() const { return read_; }

  struct Table {
    std::u16string name;
    std::uint32_t tdef_page = 0;
    TableDefinition definition;
    RowLayout layout;  // of definition

    // The column of that name, as Jet compares names; nullptr if there is none.
    const ColumnDefinition* Column(std::u16string_view column) const;
    // The real index over exactly that one column, ascending; nullopt if there is none.
    std::optional<std::size_t> IndexOn(std::uint16_t column) const;
    // The real index numbered index as findings name it: "index <name> of <table>", by the
    // logical index over it, or by its number where none is.
    std::string IndexName(std::size_t index) const;
  };
  // The user table of that name, as Jet compares names; nullopt when the catalog lists none.
  // Fails (jet::Error) on a damaged catalog or definition.
  std::optional<Table> FindTable(std::u16string_view name) const;

  // The live row of table at where, a moved row read where its pointer leads. It reads the
  // reader's own copy of the page, valid until the next row is read. Fails (jet::Error) when
  // no live row of the table is there.
  RowReader ReadRow(const Table& table, const RowPointer& where);

  struct Found {
    RowPointer place;
    RowReader row;
  };
  // Through the real index of table numbered index, over one whole-number column: the row of
  // the entry whose key is the greatest at or below value (in the column's own units, a
  // Currency's ten-thousandths), of equal keys the last in row order, read as ReadRow reads it.
  // nullopt when every key is greater or null. Fails (jet::Error) on an index of another
  // kind, a damaged index, and an entry that leads to no row of the table or to a row whose
  // key is not the entry's.
  std::optional<Found> RowAtOrBelow(const Table& table, std::size_t index, std::int64_t value);

 private:
  std::unique_ptr<velmora::platform::RandomAccessFile> file_;
  std::uint32_t pages_ = 0;
  PageReadFunction read_;
  std::map<std::uint32_t, IndexSeek> seeks_;  // by root page, each keeping the pages it read
  Bytes page_;
  std::uint32_t page_number_ = 0;  // the page in page_, 0 for none (page 0 holds no rows)
  Bytes moved_;
};

}  // namespace jet
