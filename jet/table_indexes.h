// The indexes of one table while a transaction appends rows to it. While the rows arrive in
// key order into a table that held none, each index's leaves are packed as they come and go
// to the file between the data pages, so that the disk writes them along with the rows; the
// commit adds the last leaves and the node levels. Otherwise (rows out of order, rows the
// table held before) the commit reads the keys of all the table's rows and builds each index
// from them. Either way the old index's pages are written over first, and the commit is
// part of the transaction's, all or nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jet/index_builder.h"
#include "jet/leaf_stream.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace jet {

// What the indexes may do to the transaction copy between two data pages.
struct IndexAppendIo {
  std::function<std::uint32_t()> reserve;  // the next page of the copy, for a leaf
  std::function<void(std::uint32_t page, const std::uint8_t* bytes)> write;  // a reserved page
};

// What the commit of the indexes may do to the transaction copy.
struct IndexCommitIo {
  PageReadFunction read;                    // a page of the copy
  std::function<std::uint32_t()> allocate;  // a new page at the end of the copy
  std::function<void(std::uint32_t page, const std::uint8_t* bytes)> write;  // may be queued
  std::function<void()> flush;                                               // queued pages out
  std::function<void(const RowPointer& where, const PageSet& pages)> write_map;
  std::function<void(std::uint32_t page)> release;  // a page the file no longer uses
};

class TableIndexes {
 public:
  // The indexes of the table whose TDEF is on tdef_page, read from the first page_count pages
  // of the copy; nullptr when the table has none. Fails (jet::Error) if the engine cannot keep
  // them current, or the definition cannot be read.
  static std::unique_ptr<TableIndexes> Load(const PageReadFunction& read, std::uint32_t tdef_page,
                                            std::uint32_t page_count);

  // The row just encoded at row (size bytes) as slot of data page page.
  void Add(const std::uint8_t* row, std::size_t size, std::uint32_t page, std::uint8_t slot);
  // Between two data pages: leaves get pages and go out.
  void BetweenPages(const IndexAppendIo& io);

  std::size_t Count() const { return keys_.size(); }
  // The most pages the commit and the leaves still to come add to the file once
  // appended_rows rows are appended in all, their usage maps' bitmap pages left out.
  std::uint64_t PagesToAdd(std::uint64_t appended_rows) const;

  // Completes every index over all the table's rows: those on its owned pages below
  // original_pages and those on new_pages. Writes their pages, definitions and usage maps.
  // Fails (jet::Error) if a row cannot be read or a page not written.
  void Commit(const IndexCommitIo& io, std::uint32_t original_pages, const PageSet& new_pages);

 private:
  TableIndexes(TableDefinition definition, std::vector<std::uint32_t> definition_pages,
               std::uint32_t tdef_page)
      : definition_(std::move(definition)),
        definition_pages_(std::move(definition_pages)),
        tdef_page_(tdef_page) {}
  // The rows come out of order: the commit reads them all instead.
  void StopStreaming();
  std::vector<IndexEntries> ReadRows(const PageReadFunction& read, std::uint32_t original_pages,
                                     const PageSet& new_pages) const;

  TableDefinition definition_;
  std::vector<std::uint32_t> definition_pages_;
  std::uint32_t tdef_page_;
  std::vector<IndexKeyReader> keys_;
  bool streaming_ = true;
  std::vector<std::unique_ptr<LeafStream>> streams_;  // per index, while streaming
  // Per index: the pages that may be written over, the old root first if it is one of them:
  // the old tree's, then those a stream had taken before the rows came out of order.
  std::vector<std::vector<std::uint32_t>> pool_;
};

}  // namespace jet
