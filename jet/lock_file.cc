#include "jet/lock_file.h"

#include <algorithm>
#include <cstring>

#include "jet/ascii_case.h"
#include "jet/format.h"

namespace jet {

using namespace format;
namespace platform = velmora::platform;

namespace {

constexpr std::size_t kReplacedSuffix = 3;  // "mdb" becomes "ldb"
constexpr char kLockSuffix[] = "ldb";

// Refuses anything at the lock file's name that is not a lock file, before it is touched.
void RequireLockFile(const std::string& lock_path, const platform::FileFacts& facts) {
  switch (facts.kind) {
    case platform::FileKind::kMissing:
      return;
    case platform::FileKind::kRegular:
      if (IsLockFileSize(facts.size)) return;
      throw Error("the lock file " + lock_path + " is not a lock file: its " +
                  std::to_string(facts.size) + " bytes are no whole number of " +
                  std::to_string(kLockRecordSize) + "-byte records; it is left as it is");
    case platform::FileKind::kFolder:
      throw Error("the lock file " + lock_path + " is a folder");
    case platform::FileKind::kLink:
      throw Error("the lock file " + lock_path + " is a symbolic link");
    case platform::FileKind::kOther:
      break;
  }
  throw Error("the lock file " + lock_path +
              " is not a regular file (a device, a FIFO or a socket)");
}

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

bool IsLockFileSize(std::uint64_t size) { return size % kLockRecordSize == 0; }

bool LockFileIsTheDatabase(const std::string& database_path, const std::string& lock_path) {
  if (lock_path.empty()) return false;
  if (SameIgnoringAsciiCase(lock_path, database_path)) return true;
  try {
    const platform::FileFacts database = platform::FactsOfFile(database_path);
    const platform::FileFacts lock = platform::FactsOfFile(lock_path);
    return database.kind != platform::FileKind::kMissing && lock.kind == database.kind &&
           lock.identity == database.identity;
  } catch (const platform::FileError&) {
    return false;  // what cannot be looked at is refused where it is opened
  }
}

LockFileHold::~LockFileHold() { file_->RemoveAndRelease(); }

std::shared_ptr<LockFileHold> HoldLockFile(const std::string& database_path,
                                           const std::string& lock_path) {
  // A name too short to lose three characters has no lock file.
  if (lock_path.empty()) return nullptr;
  try {
    const auto in_use = [&] {
      return InUseError("the database " + database_path +
                        " is in use: another connection holds its lock file " + lock_path);
    };
    const platform::FileFacts facts = platform::FactsOfName(lock_path);
    RequireLockFile(lock_path, facts);
    if (facts.kind == platform::FileKind::kRegular) {
      // Asked before anything is changed: a lock file that another holds stays as it is.
      if (platform::IsLockedByConnection(lock_path)) throw in_use();
      // Windows will not open a read-only file for writing; a stale one is taken over all the
      // same.
      platform::SetNormalAttributes(lock_path);
    }
    std::unique_ptr<platform::HeldFile> file = platform::HeldFile::TryHold(lock_path);
    if (!file) throw in_use();
    // Looked at again now that it is held: it may have changed since.
    if (!IsLockFileSize(file->Size())) {
      RequireLockFile(lock_path, platform::FactsOfName(lock_path));
      throw Error("the lock file " + lock_path + " is not a lock file; it is left as it is");
    }
    const Bytes record = LockRecord(platform::ComputerName());
    file->Rewrite(record.data(), record.size());
    return std::shared_ptr<LockFileHold>(new LockFileHold(std::move(file), database_path));
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot write the lock file: ") + e.what());
  }
}

bool IsLockFileHeld(const std::string& database_path) {
  const std::string lock_path = LockFilePath(database_path);
  if (lock_path.empty()) return false;
  try {
    return platform::FactsOfName(lock_path).kind == platform::FileKind::kRegular &&
           platform::IsLockedByConnection(lock_path);
  } catch (const platform::FileError& e) {
    throw Error(e.what());
  }
}

}  // namespace jet
