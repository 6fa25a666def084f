// The lock file Jet keeps beside an open database: the database path without its last three
// characters followed by "ldb", holding one 64-byte record per user: the computer name in
// bytes 0..31 and the account name ("Admin") in bytes 32..63, each padded with NULs.
//
// Its lock is what marks the database as in use: it is taken before anything is done to the
// database and kept until the connection is closed, so that it lasts while a commit puts a new
// file in place of the database. A start takes it before it removes an old target and hands
// it to the connection it then opens, which shares it instead of taking its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jet/bytes.h"
#include "jet/error.h"
#include "platform/files.h"

namespace jet {

// The failure of a database, or its lock file, that another connection or start holds.
class InUseError : public Error {
 public:
  using Error::Error;
};

// Empty when the path is shorter than three characters.
std::string LockFilePath(const std::string& database_path);
// The record of one user.
Bytes LockRecord(const std::string& computer_name);
// A size that Jet's lock file can have: a whole number of records, none included.
bool IsLockFileSize(std::uint64_t size);
// True when the database's lock file would be the database itself: a name ending in "ldb" (in
// any letter case, since Windows takes it so), or two names of one file. lock_path is
// LockFilePath(database_path).
bool LockFileIsTheDatabase(const std::string& database_path, const std::string& lock_path);

// A hold on one lock file, shared by a start and the connection it opens. The last owner to
// let go removes the lock file, then releases its lock.
class LockFileHold {
 public:
  ~LockFileHold();
  LockFileHold(const LockFileHold&) = delete;
  LockFileHold& operator=(const LockFileHold&) = delete;

  const std::string& Path() const { return file_->Path(); }
  // The database whose lock file this is.
  const std::string& DatabasePath() const { return database_path_; }

 private:
  friend std::shared_ptr<LockFileHold> HoldLockFile(const std::string&, const std::string&);
  LockFileHold(std::unique_ptr<velmora::platform::HeldFile> file, std::string database_path)
      : file_(std::move(file)), database_path_(std::move(database_path)) {}
  std::unique_ptr<velmora::platform::HeldFile> file_;
  std::string database_path_;
};

// Holds lock_path, the lock file of the database at database_path (LockFilePath of it):
// creates it, or takes over a stale one (a lock file that nobody holds), and writes this
// computer's record into it. Returns null for an empty lock_path, a path with no lock file.
// Fails with InUseError when anyone holds it, another hold of this process included, and then
// nothing of the lock file has been changed, not even its read-only attribute; with Error
// when the name is not a lock file (a folder, a link, a device, a file whose size is no whole
// number of records), and then nothing has been changed; with Error when it cannot be written.
std::shared_ptr<LockFileHold> HoldLockFile(const std::string& database_path,
                                           const std::string& lock_path);

// True while anyone, this process included, holds the lock file of the database at
// database_path. Fails when the lock file cannot be tested.
bool IsLockFileHeld(const std::string& database_path);

}  // namespace jet
