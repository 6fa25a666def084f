// A transaction appends rows without touching the database file: it copies the file to a
// temporary file beside it, streams full data pages to the end of that copy, and on commit
// builds the table's indexes anew (see jet/table_indexes.h), writes its owned-pages map, its
// row count and the global map into the copy and makes it durable. The caller then puts the
// copy in place of the file in one rename, so a crash at any moment leaves either the old
// file or the complete new one. Memory stays small: pages go to disk in large sequential
// writes and are not kept.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "jet/bytes.h"
#include "jet/data_page.h"
#include "jet/page_io.h"
#include "jet/row.h"
#include "jet/table_indexes.h"
#include "jet/transaction_flush.h"
#include "jet/usage_map.h"
#include "platform/files.h"

namespace jet {

// The file size limit in pages: the format's 2 GiB unless a test lowered it, here or through
// the environment variable VELMORA_JET_PAGE_LIMIT (for child processes).
std::uint32_t PageLimit();
// 0 restores the format's limit.
void SetPageLimitForTesting(std::uint32_t pages);

class Transaction {
 public:
  // Copies the database into a new file at temp_path. Fails clearly, leaving no file, if the
  // copy cannot be made.
  Transaction(const velmora::platform::RandomAccessFile& database, std::string temp_path);
  // Discards the transaction unless it was finished.
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Appends one row to the table whose TDEF is on tdef_page. Fails with "database is full"
  // when the file would outgrow its limit, counting the pages the commit adds for indexes and
  // maps; the row is then not stored and nothing else changes. Fails too for a table with
  // indexes the engine does not keep current.
  void Append(std::uint32_t tdef_page, const RowBuilder& row);

  // Writes the maps and row counts, makes the copy durable and closes it. After this the
  // copy at TempPath() is the complete new database. Fails clearly; Discard then cleans up.
  void Finish();
  // Closes and removes the copy; never throws.
  void Discard() noexcept;

  const std::string& TempPath() const { return temp_path_; }

 private:
  struct TableState {
    std::uint32_t tdef_page = 0;
    Bytes page;
    DataPageBuilder builder;
    std::uint32_t page_number = 0;
    bool open = false;
    bool in_queue = false;  // the open page is built in place in the write queue
    PageSet new_pages;
    std::uint64_t rows = 0;
    std::size_t page_rows = 0;              // rows on the open page
    std::unique_ptr<TableIndexes> indexes;  // nullptr for a table without indexes
    TableState(std::uint32_t tdef, Bytes buffer)
        : tdef_page(tdef), page(std::move(buffer)), builder(page.data(), tdef) {}
  };

  // The state of the table on tdef_page, made on its first row. Inline: rows of the table of
  // the row before, as nearly all are, find it at once.
  TableState& StateFor(std::uint32_t tdef_page) {
    if (last_table_ != nullptr && last_table_->tdef_page == tdef_page) return *last_table_;
    return FindState(tdef_page);
  }
  TableState& FindState(std::uint32_t tdef_page);
  void StartPage(TableState& table);
  void FinishPage(TableState& table);
  void QueuePage(std::uint32_t number, const std::uint8_t* page);
  // The next page, held in the queue as zeros until WriteReserved fills it; only while no
  // page is built in the queue.
  std::uint32_t ReservePage();
  void WriteReserved(std::uint32_t number, const std::uint8_t* page);
  void FlushQueue();
  // count pages more were written; every few MiB the copy is flushed.
  void Wrote(std::size_t count);
  std::uint32_t AllocateMapPage();
  void WriteMap(const RowPointer& where, const PageSet& pages);
  void WriteOwnedMap(const TableState& table);
  void WriteRowCount(const TableState& table);
  // The global map on page 1: the pages it still calls free, then the map written inline
  // while page 1 has room for it (false when it has not) or as a reference map, then its row.
  void WriteGlobalMap();
  PageSet FreePagesKept(const LoadedUsageMap& global, const PageReadFunction& read) const;
  bool WriteInlineGlobalMap(const LoadedUsageMap& global, const PageSet& free_pages, Bytes& page);
  void WriteReferenceGlobalMap(const LoadedUsageMap& global, const PageSet& free_pages,
                               Bytes& page);
  void WriteGlobalMapRow(const LoadedUsageMap& global, const UsageMap& map, Bytes& page);

  std::unique_ptr<velmora::platform::RandomAccessFile> temp_;
  std::string temp_path_;
  std::uint32_t original_pages_ = 0;
  std::uint32_t next_page_ = 0;
  std::uint32_t limit_ = 0;
  std::vector<std::unique_ptr<TableState>> tables_;
  TableState* last_table_ = nullptr;  // the table of the previous row, usually the next one's
  Bytes queue_;                       // consecutive finished pages not yet written
  std::uint32_t queue_first_ = 0;
  std::size_t queue_pages_ = 0;
  std::unique_ptr<FlushAhead> flush_;  // while the transaction writes
  std::size_t unflushed_pages_ = 0;    // written since the copy was last flushed
  PageSet released_;                   // pages the commit no longer uses
  PageSet rewritten_;                  // pages of the original file the commit wrote
  IndexAppendIo append_io_;            // what the indexes may do between data pages
  bool finished_ = false;
};

}  // namespace jet
