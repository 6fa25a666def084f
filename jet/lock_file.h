// The lock file Jet keeps beside an open database: the database path without its last three
// characters followed by "ldb", holding one 64-byte record per user: the computer name in
// bytes 0..31 and the account name ("Admin") in bytes 32..63, each padded with NULs.
//
// Its lock is what marks the database as in use: it is taken before anything is done to the
// database and kept until the connection is closed, so that it lasts while a commit puts a new
// file in place of the database. A start takes it before it removes an old target, and the
// connection it then opens in the same process shares it.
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
// any letter case, since Windows takes it so), or two names of one file.
bool LockFileIsTheDatabase(const std::string& database_path);

// This process's hold on one lock file. The last owner to let go removes the lock file, then
// releases its lock.
class LockFileHold {
 public:
  ~LockFileHold();
  LockFileHold(const LockFileHold&) = delete;
  LockFileHold& operator=(const LockFileHold&) = delete;

  const std::string& Path() const { return file_->Path(); }

 private:
  friend std::shared_ptr<LockFileHold> HoldLockFile(const std::string&, bool);
  explicit LockFileHold(std::unique_ptr<velmora::platform::HeldFile> file)
      : file_(std::move(file)) {}
  std::unique_ptr<velmora::platform::HeldFile> file_;
};

// Holds the lock file of the database at database_path: creates it, or takes over a stale
// one (a lock file that nobody holds), and writes this computer's record into it. With
// share_with_this_process, a hold that this process has already on the same name is shared
// instead: the connection opened after its start. Returns null for a path with no lock file.
// Fails with InUseError when another process, or (without sharing) this one, holds it, and
// then nothing of the lock file has been changed, not even its read-only attribute; with
// Error when the name is not a lock file (a folder, a link, a device, a file whose size is no
// whole number of records), and then nothing has been changed; with Error when it cannot be
// written.
std::shared_ptr<LockFileHold> HoldLockFile(const std::string& database_path,
                                           bool share_with_this_process);

// True while another process holds the lock file of the database at database_path; this
// process's own holds do not count. Fails when the lock file cannot be tested.
bool IsLockFileHeldElsewhere(const std::string& database_path);

// Removes a stale lock file of the database at database_path: only a lock file, and only when
// nobody holds it. Leaves anything else alone; never throws.
void RemoveStaleLockFile(const std::string& database_path) noexcept;

}  // namespace jet
