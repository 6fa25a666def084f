// The engine behind the ADO-like layer: one open Jet 4 file, held under an operating-system
// lock with Jet's lock file beside it, its tables found through the catalog, rows appended
// in all-or-nothing transactions (see jet/transaction.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "jet/definition_page.h"
#include "jet/row.h"
#include "jet/table_definition.h"
#include "jet/transaction.h"
#include "platform/files.h"

namespace jet {

class Database {
 public:
  // Opens an existing Jet 4 file for appending, takes its lock, removes a stale transaction
  // copy and writes the lock file. Fails clearly if the file is missing, held by another
  // connection, not a Jet 4 database, encrypted or protected by a password.
  explicit Database(const std::string& path);
  // Discards an open transaction and closes; never throws.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Discards an open transaction, releases the lock and removes the lock file.
  void Close() noexcept;
  bool IsOpen() const { return file_ != nullptr; }
  const std::string& Path() const { return path_; }

  struct Table {
    std::u16string name;
    std::uint32_t tdef_page = 0;
    TableDefinition definition;
  };
  // The user table of that name (as Jet compares names). Fails clearly if there is none.
  Table FindTable(std::u16string_view name) const;

  void BeginTransaction();
  // Makes every row appended since BeginTransaction durable: the completed copy replaces the
  // file in one step. On failure nothing is committed and the transaction is discarded.
  void CommitTransaction();
  void DiscardTransaction() noexcept;
  // Appends a row; outside a transaction the row is committed on its own at once.
  void Append(std::uint32_t tdef_page, const RowBuilder& row);

  // The name of the transaction copy beside path: hidden and ours alone.
  static std::string TransactionCopyPath(const std::string& path);

 private:
  void Reopen();

  std::string path_;
  std::unique_ptr<velmora::platform::RandomAccessFile> file_;
  std::unique_ptr<Transaction> transaction_;
};

}  // namespace jet
