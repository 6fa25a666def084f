// SQLite's bulk insert of IPTABLE's rows, the benchmarks' reference: one table of the same six
// columns with an index on StartIPNum, as the target's IPTABLE has, one transaction, one
// prepared statement. Never a dependency of the program.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "source/address_text.h"
#include "source/address_value.h"
#include "target/range_table.h"

namespace velmora::bench {

inline void CheckSqlite(int code, sqlite3* db, const char* what) {
  if (code != SQLITE_OK && code != SQLITE_DONE) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

// A fresh SQLite file at path holding the empty table and its index.
inline void CreateReferenceTable(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  CheckSqlite(sqlite3_open(path.c_str(), &db), db, "open");
  CheckSqlite(sqlite3_exec(db,
                           "CREATE TABLE IPTABLE (StartIPNum INTEGER, StartIPText TEXT(15), "
                           "EndIPNum INTEGER, EndIPText TEXT(15), Country TEXT(255), "
                           "Local TEXT(255))",
                           nullptr, nullptr, nullptr),
              db, "create");
  CheckSqlite(sqlite3_exec(db, "CREATE INDEX StartIPNum ON IPTABLE (StartIPNum)", nullptr, nullptr,
                           nullptr),
              db, "create index");
  CheckSqlite(sqlite3_close(db), db, "close");
}

// Inserts rows into the table of an existing file inside one transaction, committed by Commit.
class SqliteBulkInsert {
 public:
  explicit SqliteBulkInsert(const std::string& path) {
    CheckSqlite(sqlite3_open(path.c_str(), &db_), db_, "open");
    CheckSqlite(sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr), db_, "begin");
    CheckSqlite(sqlite3_prepare_v2(db_, "INSERT INTO IPTABLE VALUES (?1, ?2, ?3, ?4, ?5, ?6)", -1,
                                   &insert_, nullptr),
                db_, "prepare");
  }
  ~SqliteBulkInsert() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  SqliteBulkInsert(const SqliteBulkInsert&) = delete;
  SqliteBulkInsert& operator=(const SqliteBulkInsert&) = delete;

  // The row of the range at start, ended by the row rule as the target's rows are; numbers
  // stored scaled as the target's currency columns hold them.
  void Insert(AddressValue start, const range_table::RowEnd& end, std::u16string_view country,
              std::u16string_view local) {
    const std::u16string start_text = AddressText(start);
    const std::u16string end_text =
        end.last ? std::u16string(range_table::kTopAddressText) : AddressText(end.number);
    sqlite3_bind_int64(insert_, 1, start.Whole() * AddressValue::kScale);
    BindText(2, start_text);
    sqlite3_bind_int64(insert_, 3, end.number.Whole() * AddressValue::kScale);
    BindText(4, end_text);
    BindText(5, country);
    BindText(6, local);
    CheckSqlite(sqlite3_step(insert_), db_, "insert");
    sqlite3_reset(insert_);
  }

  void Commit() {
    CheckSqlite(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit");
  }

 private:
  void BindText(int column, std::u16string_view text) {
    sqlite3_bind_text16(insert_, column, text.data(),
                        static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_STATIC);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

}  // namespace velmora::bench
