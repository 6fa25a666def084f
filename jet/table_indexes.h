// The indexes of one table while a transaction appends rows to it: the entries of the rows
// appended, the pages the old indexes occupy (reused at commit), the pages the commit may
// add, and the commit itself, which builds every index anew over all rows of the table.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "jet/index_builder.h"
#include "jet/row_pointer.h"
#include "jet/table_definition.h"
#include "jet/usage_map.h"

namespace jet {

// What the commit of the indexes may do to the transaction copy.
struct IndexCommitIo {
  PageReadFunction read;                    // a page of the copy
  std::function<std::uint32_t()> allocate;  // a new page at the end of the copy
  std::function<void(std::uint32_t page, const std::uint8_t* bytes)> write;  // may be queued
  std::function<void()> flush;  // every queued page written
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

  // Adds the row just encoded at row (size bytes) as slot of data page page.
  void Add(const std::uint8_t* row, std::size_t size, std::uint32_t page, std::uint8_t slot) {
    for (IndexEntries& e : appended_) e.AddEncodedRow(row, size, page, slot);
  }
  std::size_t Count() const { return appended_.size(); }
  // The most pages the commit adds to the file once appended_rows rows are appended in all,
  // their usage maps' bitmap pages left out.
  std::uint64_t PagesToAdd(std::uint64_t appended_rows) const;

  // Builds every index over the rows the table held before (its owned pages below
  // original_pages) and those appended, writes their pages, their definitions and their
  // usage maps. Fails (jet::Error) if an old row cannot be read or a page not written.
  void Commit(const IndexCommitIo& io, std::uint32_t original_pages);

 private:
  TableIndexes(TableDefinition definition, std::vector<std::uint32_t> definition_pages,
               std::uint32_t tdef_page)
      : definition_(std::move(definition)),
        definition_pages_(std::move(definition_pages)),
        tdef_page_(tdef_page) {}
  void ReadOldRows(const PageReadFunction& read, std::uint32_t original_pages,
                   std::vector<IndexEntries>& into) const;
  void Patch(const IndexCommitIo& io, std::size_t offset, std::uint32_t value) const;

  TableDefinition definition_;
  std::vector<std::uint32_t> definition_pages_;
  std::uint32_t tdef_page_;
  std::vector<IndexEntries> appended_;
  // Per index: the pages of its old tree that may be written over, its root first if the root
  // is one of them.
  std::vector<std::vector<std::uint32_t>> old_pages_;
};

}  // namespace jet
