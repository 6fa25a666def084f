#include "jet/lock_file.h"

#include <algorithm>
#include <cstring>

#include "jet/error.h"
#include "jet/format.h"
#include "platform/files.h"

namespace jet {

using namespace format;
namespace platform = velmora::platform;

namespace {
constexpr std::size_t kReplacedSuffix = 3;  // "mdb" becomes "ldb"
constexpr char kLockSuffix[] = "ldb";
}  // namespace

std::string LockFilePath(const std::string& database_path) {
  // Characters, not bytes: a path ending in Chinese loses three whole characters.
  std::size_t cut = database_path.size();
  for (std::size_t removed = 0; removed < kReplacedSuffix; ++removed) {
    if (cut == 0) return {};
    --cut;
    while (cut > 0 && (static_cast<unsigned char>(database_path[cut]) & 0xC0) == 0x80) --cut;
  }
  return database_path.substr(0, cut) + kLockSuffix;
}

Bytes LockRecord(const std::string& computer_name) {
  Bytes record(kLockRecordSize, 0);
  std::size_t n = std::min(computer_name.size(), kLockComputerSize);
  // Never cut a UTF-8 character in two.
  while (n > 0 && n < computer_name.size() &&
         (static_cast<unsigned char>(computer_name[n]) & 0xC0) == 0x80) {
    --n;
  }
  std::memcpy(record.data(), computer_name.data(), n);
  std::memcpy(record.data() + kLockComputerSize, kLockAccount, sizeof kLockAccount - 1);
  return record;
}

void WriteLockFile(const std::string& database_path) {
  const std::string path = LockFilePath(database_path);
  // A name too short to lose three characters has no lock file.
  if (path.empty()) return;
  try {
    if (platform::PassesTargetTest(path)) {
      // Windows refuses to delete a read-only file; a stale one is replaced all the same.
      platform::SetNormalAttributes(path);
      platform::RemoveFile(path);
    }
    const Bytes record = LockRecord(platform::ComputerName());
    platform::NewFileWriter writer(path);
    writer.Write(record.data(), record.size());
    writer.Close();
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot write the lock file: ") + e.what());
  }
}

void RemoveLockFile(const std::string& database_path) noexcept {
  try {
    const std::string path = LockFilePath(database_path);
    if (!path.empty() && platform::PassesTargetTest(path)) platform::RemoveFile(path);
  } catch (...) {
  }
}

}  // namespace jet
