// A small stand-in for the ADO objects the target side relies on: a Connection to one Jet 4
// file and a Recordset that appends rows to one table. Every failure throws jet::Error with a
// clear cause. Releasing a Connection with its transaction still open discards the
// transaction: the file is left as it was when the transaction began. A row saved outside a
// transaction is committed on its own at once, as ADO does.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "jet/connection_string.h"  // what Connection::Open takes
#include "jet/error.h"

namespace jet {

// A currency value: a signed 64-bit count of ten-thousandths.
struct Currency {
  std::int64_t scaled = 0;
};

// True while an open Connection or a start, of this or another process, holds the file at
// path. Fails when the file or its lock file cannot be tested.
bool IsDatabaseHeld(const std::string& path);

class Database;      // the engine behind both objects
class LockFileHold;  // a start's hold on the file, see jet/lock_file.h
class RowBuilder;    // the row being added

class Connection {
 public:
  static constexpr int kConnectUnspecified = -1;

  Connection();
  ~Connection();  // discards an open transaction, closes, never throws
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Parses the connection string (the provider must be Microsoft.Jet.OLEDB.4.0, no password,
  // no unknown or repeated key), opens the existing file for reading and writing, takes its
  // lock and writes the lock file, or shares hold, the hold that a start took on the file's
  // lock file before it made the file. Fails if another connection or start holds the file.
  void Open(const std::string& connection_string, const std::string& user_id = "",
            const std::string& password = "", int options = kConnectUnspecified,
            std::shared_ptr<LockFileHold> hold = nullptr);
  // Returns the nesting level, 1; transactions do not nest.
  int BeginTrans();
  // Makes every row saved since BeginTrans durable in the file, all at once; on failure
  // (for instance "database is full") nothing is committed.
  void CommitTrans();
  // Discards an open transaction, releases the lock and removes the lock file.
  void Close();
  bool IsOpen() const;

 private:
  friend class Recordset;
  std::shared_ptr<Database> database_;  // shared with the row sets opened on it
};

class Recordset;

class Field {
 public:
  const std::string& Name() const { return name_; }
  // Sets this field of the current row; fails when there is no current row or the column
  // cannot take the value.
  void SetValue(Currency value);
  void SetValue(std::u16string_view text);

 private:
  friend class Recordset;
  struct RowSet;  // the row set's own state, which its fields belong to
  Field(RowSet* row_set, std::string name, int column)
      : row_set_(row_set), name_(std::move(name)), column_(column) {}
  // A text the quick path of the row did not take, checked and refused with the field's name.
  void SetCheckedText(RowBuilder& row, std::u16string_view text);
  RowSet* row_set_;
  std::string name_;
  int column_;
};

class Recordset {
 public:
  static constexpr int kOpenKeyset = 1;
  static constexpr int kLockOptimistic = 3;
  static constexpr int kCmdText = 1;

  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // source must read "select * from <table> <alias>" (the alias may be left out); anything
  // else fails, and so does a missing table, a closed connection or another cursor, lock or
  // command type.
  void Open(const std::string& source, Connection& active_connection, int cursor_type,
            int lock_type, int options);
  // True until a row has been added (false from the start if the table has rows).
  bool BOF() const;
  // The field of that name (without regard to case); fails if the table has none.
  Field& Fields(std::string_view name);
  // Begins a new row, saving one being added first. Fails for a table with indexes the engine
  // does not keep current (see jet/index_builder.h).
  void AddNew();
  // Saves a row being added, as Update would, and moves past it.
  void MoveNext();
  // Saves the row being added; it stays the current row but can no longer be changed.
  void Update();
  // Discards a row being added and not yet saved.
  void Close();
  bool IsOpen() const;

 private:
  friend class Field;
  using State = Field::RowSet;
  std::unique_ptr<State> state_;
};

}  // namespace jet
