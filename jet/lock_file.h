// The lock file Jet keeps beside an open database: the database path without its last three
// characters followed by "ldb", holding one 64-byte record per user: the computer name in
// bytes 0..31 and the account name ("Admin") in bytes 32..63, each padded with NULs.
#pragma once

#include <string>

#include "jet/bytes.h"

namespace jet {

// Empty when the path is shorter than three characters.
std::string LockFilePath(const std::string& database_path);
// The record of one user.
Bytes LockRecord(const std::string& computer_name);
// Writes the lock file with this computer's record, replacing a stale one. Fails clearly.
void WriteLockFile(const std::string& database_path);
// Removes the lock file if it is there; never throws.
void RemoveLockFile(const std::string& database_path) noexcept;

}  // namespace jet
