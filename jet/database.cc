#include "jet/database.h"

#include "jet/catalog.h"
#include "jet/error.h"
#include "jet/format.h"
#include "jet/lock_file.h"
#include "jet/page_io.h"
#include "jet/text_codec.h"

namespace jet {
namespace {

using namespace format;
namespace platform = velmora::platform;

constexpr char kCopySuffix[] = ".velmora-tmp";

void Validate(const platform::RandomAccessFile& file) {
  if (file.Size() < kPageSize) throw Error("the file is not a Jet database: it is too short");
  const std::uint32_t pages = PageCount(file);
  Bytes page(kPageSize);
  ReadPage(file, kDefinitionPage, page.data());
  const DefinitionPage header = DefinitionPage::DecodeFrom(page.data());
  if (header.database_key != 0)
    throw Error("the database is encrypted; encryption is not supported");
  if (!header.password.empty()) throw Error("the database has a password; it cannot be opened");
  if (pages <= kCatalogTdefPage) throw Error("the database is damaged: it has no catalog");
}

}  // namespace

std::string Database::TransactionCopyPath(const std::string& path) {
  std::string separators = "/";
  if (platform::PathSeparator() != '/') separators.push_back(platform::PathSeparator());
  const std::size_t cut = path.find_last_of(separators);
  const std::size_t name_at = cut == std::string::npos ? 0 : cut + 1;
  return path.substr(0, name_at) + "." + path.substr(name_at) + kCopySuffix;
}

Database::Database(const std::string& path) : path_(path) {
  try {
    file_ = std::make_unique<platform::RandomAccessFile>(
        path, platform::RandomAccessFile::Mode::kOpenExisting);
  } catch (const platform::FileError& e) {
    throw Error(std::string("cannot open the database: ") + e.what());
  }
  bool locked = false;
  try {
    locked = file_->TryLock();
  } catch (const platform::FileError& e) {
    file_.reset();
    throw Error(std::string("cannot lock the database: ") + e.what());
  }
  if (!locked) {
    file_.reset();
    throw Error("the database " + path + " is already open in another connection");
  }
  try {
    Validate(*file_);
    const std::string copy = TransactionCopyPath(path_);
    if (platform::PassesTargetTest(copy)) platform::RemoveFile(copy);
    WriteLockFile(path_);
  } catch (const platform::FileError& e) {
    file_.reset();
    throw Error(std::string("cannot open the database: ") + e.what());
  } catch (...) {
    file_.reset();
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
  RemoveLockFile(path_);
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
  // The lock goes with the old file; the new one is locked again as soon as it is in place.
  try {
    file_->Close();
    file_.reset();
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
    RemoveLockFile(path_);
    throw Error(std::string("the database was closed: cannot open it again: ") + e.what());
  }
  bool locked = false;
  try {
    locked = file_->TryLock();
  } catch (const platform::FileError&) {
  }
  if (!locked) {
    file_.reset();
    RemoveLockFile(path_);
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
