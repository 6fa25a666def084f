#include "jet/database.h"

#include "jet/ascii_case.h"
#include "jet/catalog.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/lock_file.h"
#include "jet/open_check.h"
#include "jet/page_io.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

using namespace format;
namespace platform = velmora::platform;

// The transaction copy's name: this prefix and the hash of the database's file name in hex, so
// that it is as short as it is recognisable. Its path may outgrow the database's near the
// system's limit; the platform reaches such a path through its folder.
constexpr char kCopyPrefix[] = ".velmora-";
constexpr std::uint64_t kNameHashBasis = 0xCBF29CE484222325ull;  // 64-bit FNV-1a
constexpr std::uint64_t kNameHashPrime = 0x100000001B3ull;
constexpr int kHexDigitBits = 4;
constexpr int kNameHashDigits = 64 / kHexDigitBits;
constexpr char kHexDigits[] = "0123456789abcdef";

std::function<void()>& CommitPause() {
  static std::function<void()> pause;
  return pause;
}

}  // namespace

void SetCommitPauseForTesting(std::function<void()> pause) { CommitPause() = std::move(pause); }

std::string Database::TransactionCopyPath(const std::string& path) {
  std::string separators = "/";
  const bool windows = platform::PathSeparator() != '/';
  if (windows) separators.push_back(platform::PathSeparator());
  const std::size_t cut = path.find_last_of(separators);
  const std::size_t name_at = cut == std::string::npos ? 0 : cut + 1;
  if (name_at == path.size()) return {};  // no file name, no copy
  std::uint64_t hash = kNameHashBasis;
  for (std::size_t i = name_at; i < path.size(); ++i) {
    // Windows names the same file in either letter case.
    const char c = windows ? AsciiLower(path[i]) : path[i];
    hash = (hash ^ static_cast<unsigned char>(c)) * kNameHashPrime;
  }
  std::string name = kCopyPrefix;
  for (int digit = kNameHashDigits - 1; digit >= 0; --digit) {
    name.push_back(kHexDigits[(hash >> (digit * kHexDigitBits)) & 0xF]);
  }
  return path.substr(0, name_at) + name;
}

Database::Database(const std::string& path, std::shared_ptr<LockFileHold> hold) : path_(path) {
  const std::string lock_path = LockFilePath(path_);
  if (LockFileIsTheDatabase(path_, lock_path)) {
    throw Error("cannot open the database " + path +
                ": its lock file would be the database itself (a name ending in \"ldb\")");
  }
  try {
    file_ = std::make_unique<platform::RandomAccessFile>(
        path, platform::RandomAccessFile::Mode::kOpenExisting);
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot open the database: ") + e.what());
  }
  // The lock file first: its lock is the one that lasts through a commit.
  try {
    if (hold && hold->DatabasePath() != path_) {
      throw Error("cannot open the database " + path_ + " with the hold on " +
                  hold->DatabasePath());
    }
    lock_ = hold ? std::move(hold) : HoldLockFile(path_, lock_path);
  } catch (...) {
    file_.reset();
    throw;
  }
  bool locked = false;
  try {
    locked = file_->TryLock();
  } catch (const platform::FileError& e) {
    Close();
    throw Error(std::string("cannot lock the database: ") + e.what());
  }
  if (!locked) {
    Close();
    throw InUseError("the database " + path +
                     " is in use: it is already open in another connection");
  }
  try {
    CheckOpenable(*file_);
    // Every connection holds the lock file and the database: a copy found now is left by one
    // that was killed. A link or anything else of that name is not ours to remove.
    const std::string copy = TransactionCopyPath(path_);
    if (!copy.empty() && platform::FactsOfName(copy).kind == platform::FileKind::kRegular &&
        !platform::IsLockedByConnection(copy)) {
      platform::RemoveFile(copy);
    }
  } catch (const platform::FileError& e) {
    Close();
    throw Error(std::string("cannot open the database: ") + e.what());
  } catch (...) {
    Close();
    throw;
  }
}

Database::~Database() { Close(); }

void Database::Close() noexcept {
  if (!file_) return;
  DiscardTransaction();
  try {
    file_->Close();
  } catch (...) {
  }
  file_.reset();
  lock_.reset();
}

Database::Table Database::FindTable(std::u16string_view name) const {
  if (!file_) throw Error("the database is not open");
  const std::uint32_t pages = PageCount(*file_);
  const PageReadFunction read = PageReaderOf(*file_);
  const std::uint32_t tdef = FindTablePage(ReadCatalog(read, pages), name);
  if (tdef == 0) throw Error("the database has no table named " + ToUtf8(name));
  Table t;
  t.name = name;
  t.tdef_page = tdef;
  t.definition = LoadTableDefinition(read, tdef, pages).definition;
  return t;
}

void Database::BeginTransaction() {
  if (!file_) throw Error("the database is not open");
  if (transaction_) throw Error("a transaction is already open; transactions do not nest");
  try {
    transaction_ = std::make_unique<Transaction>(*file_, TransactionCopyPath(path_));
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot begin the transaction: ") + e.what());
  }
}

void Database::DiscardTransaction() noexcept {
  if (!transaction_) return;
  transaction_->Discard();
  transaction_.reset();
}

void Database::CommitTransaction() {
  if (!file_) throw Error("the database is not open");
  if (!transaction_) throw Error("no transaction is open");
  std::unique_ptr<Transaction> transaction = std::move(transaction_);
  try {
    transaction->Finish();
  } catch (const platform::FileError& e) {
    transaction->Discard();
    throw Error(std::string("cannot commit the transaction: ") + e.what());
  } catch (...) {
    transaction->Discard();
    throw;
  }
  // The database file's lock goes with the old file, and the new one is locked again as soon
  // as it is in place; the lock file's lock, held all along, keeps everyone out meanwhile.
  try {
    file_->Close();
    file_.reset();
    if (CommitPause()) CommitPause()();
    // Finish made the copy durable; only the rename is left to make durable.
    platform::ReplaceDurableFile(transaction->TempPath(), path_);
  } catch (const platform::FileError& e) {
    transaction->Discard();
    Reopen();
    throw Error(std::string("cannot commit the transaction: ") + e.what());
  }
  Reopen();
}

void Database::Reopen() {
  try {
    file_ = std::make_unique<platform::RandomAccessFile>(
        path_, platform::RandomAccessFile::Mode::kOpenExisting);
  } catch (const platform::FileError& e) {
    file_.reset();
    lock_.reset();
    throw Error(std::string("the database was closed: cannot open it again: ") + e.what());
  }
  bool locked = false;
  try {
    locked = file_->TryLock();
  } catch (const platform::FileError&) {
  }
  if (!locked) {
    file_.reset();
    lock_.reset();
    throw Error("the database was closed: another connection took it");
  }
}

void Database::Append(std::uint32_t tdef_page, const RowBuilder& row) {
  if (!file_) throw Error("the database is not open");
  if (transaction_) {
    transaction_->Append(tdef_page, row);
    return;
  }
  BeginTransaction();
  try {
    transaction_->Append(tdef_page, row);
  } catch (...) {
    DiscardTransaction();
    throw;
  }
  CommitTransaction();
}

}  // namespace jet
