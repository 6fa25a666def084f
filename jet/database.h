// The engine behind the ADO-like layer: one open Jet 4 file, held under an operating-system
// lock with Jet's lock file beside it, its tables found through the catalog, rows appended
// in all-or-nothing transactions (see jet/transaction.h).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "jet/definition_page.h"
#include "jet/lock_file.h"
#include "jet/row.h"
#include "jet/table_definition.h"
#include "jet/transaction.h"
#include "platform/files.h"

namespace jet {

// Tests only: called during every commit at the moment the completed copy is about to replace
// the database file; nullptr for none.
void SetCommitPauseForTesting(std::function<void()> pause);

class Database {
 public:
  // Opens an existing Jet 4 file for appending: holds its lock file, or shares hold, the one
  // a start took on it, takes the file's own lock and removes a stale transaction copy. Fails
  // clearly if the file is missing, hold is another database's, its lock file would be the
  // file itself or is not a lock file, the file is held by another connection or start
  // (InUseError), or it is not a Jet 4 database, is encrypted or protected by a password.
  explicit Database(const std::string& path, std::shared_ptr<LockFileHold> hold = nullptr);
  // Discards an open transaction and closes; never throws.
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // Discards an open transaction, releases the file's lock and lets go of the lock file,
  // which is removed unless the start that handed it over still holds it.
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

  // The name of the transaction copy beside path: hidden, ours alone, and of a fixed length
  // shorter than most names. It fits wherever the database fits, though its path may be longer
  // than the database's: the platform reaches a path longer than the system's usual limit
  // through its folder. Empty when path has no file name.
  static std::string TransactionCopyPath(const std::string& path);

 private:
  void Reopen();

  std::string path_;
  std::shared_ptr<LockFileHold> lock_;
  std::unique_ptr<velmora::platform::RandomAccessFile> file_;
  std::unique_ptr<Transaction> transaction_;
};

}  // namespace jet
