// Windows file services. Every path is turned from UTF-8 into UTF-16 by TryFilePath and
// handed to the wide calls, so names outside the system code page work, and so do paths
// longer than MAX_PATH. Byte-range locks on Windows are mandatory, so the database lock covers
// one byte far beyond the end of any file: it marks the connection without keeping other
// readers from the data.
#include <windows.h>
// windows.h names its own ReplaceFile as a macro; ours is a function of this layer.
#undef ReplaceFile

#include <string>

#include "platform/files.h"
#include "platform/windows_file_path.h"
#include "platform/windows_text.h"

namespace velmora::platform {
namespace {

constexpr std::intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE
constexpr DWORD kMaxChunk = 1u << 30;    // one ReadFile or WriteFile call moves at most this
constexpr std::uint64_t kLockOffset = 0x4000000000000000ull;  // the byte the lock covers
constexpr DWORD kLockLength = 1;                              // bytes covered by the lock
// Windows cannot ask about a lock without taking it, so a test of it holds the lock for a
// moment; a refusal is believed only after this many tries, this far apart.
constexpr int kLockTries = 5;
constexpr DWORD kLockRetryMs = 10;
// A scanner or indexer may open a file for a moment just as it is replaced; a replace that
// finds the target in use is tried again this many times, this far apart, before it fails.
constexpr int kReplaceTries = 10;
constexpr DWORD kReplaceRetryMs = 20;
// The longest path the system takes in any form, in UTF-16 units with the terminating zero.
constexpr std::size_t kLongestPath = 32767;

[[noreturn]] void Fail(const std::string& what, const std::string& path, DWORD error) {
  throw FileError(what + " " + path + ": " + SystemMessage(error));
}

std::wstring Wide(const std::string& what, const std::string& path) {
  std::wstring wide;
  if (!TryFilePath(path, wide)) Fail(what, path, ERROR_NO_UNICODE_TRANSLATION);
  return wide;
}

HANDLE Handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

std::intptr_t OpenOrFail(const std::string& what, const std::string& path, DWORD access,
                         DWORD share, DWORD disposition) {
  const std::wstring wide = Wide(what, path);
  const HANDLE h = CreateFileW(wide.c_str(), access, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) Fail(what, path, GetLastError());
  return reinterpret_cast<std::intptr_t>(h);
}

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// Takes the database lock on h; false if another handle holds it.
bool TryLockHandle(HANDLE h, const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    OVERLAPPED at = At(kLockOffset);
    if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, kLockLength, 0,
                   &at)) {
      return true;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
      Fail("cannot lock", path, error);
    if (attempt == kLockTries) return false;
    Sleep(kLockRetryMs);
  }
}

void UnlockHandle(HANDLE h, const std::string& path) {
  OVERLAPPED at = At(kLockOffset);
  if (!UnlockFileEx(h, 0, kLockLength, 0, &at)) Fail("cannot unlock", path, GetLastError());
}

// Error codes of a path that names nothing: a missing file or folder, a name that cannot
// exist, a drive without a medium.
bool NamesNothing(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_NOT_READY:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return true;
    default:
      return false;
  }
}

// A symbolic link or a junction; other reparse points (a file kept in the cloud, say) are the
// files they stand for.
bool IsLink(HANDLE h, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return true;
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The facts of an open handle; kOther for a device or a pipe.
FileFacts FactsOfHandle(HANDLE h, bool name_itself, const std::string& path) {
  FileFacts facts;
  if (GetFileType(h) != FILE_TYPE_DISK) {
    facts.kind = FileKind::kOther;
    return facts;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) Fail("cannot look at", path, GetLastError());
  facts.identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  if (name_itself && IsLink(h, info.dwFileAttributes)) {
    facts.kind = FileKind::kLink;
  } else if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    facts.kind = FileKind::kFolder;
  } else {
    facts.kind = FileKind::kRegular;
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  }
  return facts;
}

FileFacts Facts(const std::string& path, bool name_itself) {
  std::wstring wide;
  if (path.empty() || !TryFilePath(path, wide)) return FileFacts{};
  // Asking only for attributes is allowed whatever share modes others opened the file with.
  DWORD old_mode = 0;
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
  const HANDLE h = CreateFileW(
      wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | (name_itself ? FILE_FLAG_OPEN_REPARSE_POINT : 0), nullptr);
  const DWORD error = GetLastError();
  if (quiet) SetThreadErrorMode(old_mode, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (NamesNothing(error)) return FileFacts{};
    Fail("cannot look at", path, error);
  }
  try {
    const FileFacts facts = FactsOfHandle(h, name_itself, path);
    CloseHandle(h);
    return facts;
  } catch (...) {
    CloseHandle(h);
    throw;
  }
}

[[noreturn]] void FailNotRegular(const std::string& what, const std::string& path) {
  throw FileError(what + " " + path + ": it is not a regular file");
}

// A holder that has just removed the file keeps its name until its last handle is closed;
// a hold that finds it so is tried again this many times, this far apart.
constexpr int kHoldTries = 10;
constexpr DWORD kHoldRetryMs = 10;

DWORD Attributes(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !TryFilePath(path, wide)) return INVALID_FILE_ATTRIBUTES;
  // A drive without a medium fails the test quietly instead of raising the system's box.
  DWORD old_mode = 0;
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (quiet) SetThreadErrorMode(old_mode, nullptr);
  return attributes;
}

// Moves source to target with MoveFileExW's flags, trying again while a scanner or indexer
// has either file open for a moment.
void Move(const std::string& source, const std::string& target, DWORD flags,
          const std::string& what) {
  const std::wstring wide_source = Wide(what, source);
  const std::wstring wide_target = Wide(what, target);
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(wide_source.c_str(), wide_target.c_str(), flags)) return;
    const DWORD error = GetLastError();
    const bool in_use = error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED ||
                        error == ERROR_LOCK_VIOLATION;
    if (!in_use || attempt == kReplaceTries) Fail(what, target, error);
    Sleep(kReplaceRetryMs);
  }
}

}  // namespace

FileFacts FactsOfName(const std::string& path) { return Facts(path, true); }

FileFacts FactsOfFile(const std::string& path) { return Facts(path, false); }

std::string ProgramFolder() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) Fail("cannot find", "the program's folder", GetLastError());
    if (n < buffer.size()) {
      buffer.resize(n);
      break;
    }
    buffer.resize(buffer.size() * 2);
  }
  const std::size_t cut = buffer.find_last_of(L"\\/");
  if (cut != std::wstring::npos) buffer.resize(cut);
  return Narrow(buffer.data(), static_cast<int>(buffer.size()));
}

char PathSeparator() { return '\\'; }

bool PassesSourceTest(const std::string& path) {
  const DWORD attributes = Attributes(path);
  constexpr DWORD kNotASource = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & kNotASource) != 0) return false;
  // A pipe or a device may carry no such attribute.
  try {
    return FactsOfFile(path).kind == FileKind::kRegular;
  } catch (const FileError&) {
    return false;
  }
}

bool PassesTargetTest(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

void SetNormalAttributes(const std::string& path) {
  const std::wstring wide = Wide("cannot set attributes of", path);
  // SetFileAttributesW would set those of the file a link leads to.
  if (FactsOfName(path).kind == FileKind::kLink) return;
  if (!SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    Fail("cannot set attributes of", path, GetLastError());
  }
}

void RemoveFile(const std::string& path) {
  const std::wstring wide = Wide("cannot remove", path);
  if (!DeleteFileW(wide.c_str())) Fail("cannot remove", path, GetLastError());
  // A file that someone has open (a scanner, an indexer, a look at its attributes) keeps its
  // name until they close it, and no file can be made under that name meanwhile: the name is
  // given a moment to go, as a start makes the target's files anew right after.
  const auto still_named = [&] {
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES ||
           GetLastError() == ERROR_ACCESS_DENIED;  // the delete is pending
  };
  for (int attempt = 1; attempt < kReplaceTries && still_named(); ++attempt) {
    Sleep(kReplaceRetryMs);
  }
}

bool NameFits(const std::string& path) {
  std::wstring wide;
  if (!TryWide(path, wide) || wide.empty()) return true;  // making the file tells why
  const std::wstring full = ExtendedLengthPath(wide);
  if (full.empty()) return true;
  if (full.size() >= kLongestPath) return false;
  const std::size_t cut = full.find_last_of(L'\\');
  if (cut == std::wstring::npos) return true;
  const std::size_t name_length = full.size() - cut - 1;
  // The folder's volume says how long a name it takes (255 on NTFS, FAT32 and exFAT).
  const std::wstring folder = full.substr(0, cut + 1);
  DWORD old_mode = 0;
  const BOOL quiet = SetThreadErrorMode(SEM_FAILCRITICALERRORS, &old_mode);
  const HANDLE h = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (quiet) SetThreadErrorMode(old_mode, nullptr);
  if (h == INVALID_HANDLE_VALUE) return true;
  DWORD longest = 0;
  const BOOL known =
      GetVolumeInformationByHandleW(h, nullptr, 0, nullptr, &longest, nullptr, nullptr, 0);
  CloseHandle(h);
  return !known || longest == 0 || name_length <= longest;
}

std::string ReadWholeFile(const std::string& path) {
  // A reader gets in nobody's way: others may write the file meanwhile, and replace or
  // delete it.
  const HANDLE h =
      Handle(OpenOrFail("cannot open", path, GENERIC_READ,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING));
  // A pipe would keep the reader waiting for a writer.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    FailNotRegular("cannot read", path);
  }
  std::string content;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h, &size) && size.QuadPart > 0) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  std::string chunk(1 << 16, '\0');
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
      const DWORD error = GetLastError();
      CloseHandle(h);
      Fail("cannot read", path, error);
    }
    if (n == 0) break;
    content.append(chunk.data(), n);
  }
  CloseHandle(h);
  return content;
}

NewFileWriter::NewFileWriter(const std::string& path)
    : handle_(OpenOrFail("cannot create", path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW)),
      path_(path) {}

NewFileWriter::~NewFileWriter() {
  if (handle_ != kNoHandle) CloseHandle(Handle(handle_));
}

void NewFileWriter::Write(const void* data, std::size_t size) {
  if (handle_ == kNoHandle) Fail("cannot write", path_, ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = size < kMaxChunk ? static_cast<DWORD>(size) : kMaxChunk;
    DWORD n = 0;
    if (!WriteFile(Handle(handle_), p, want, &n, nullptr)) {
      Fail("cannot write", path_, GetLastError());
    }
    p += n;
    size -= n;
  }
}

void NewFileWriter::Sync() {
  if (handle_ == kNoHandle) Fail("cannot flush", path_, ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(Handle(handle_))) Fail("cannot flush", path_, GetLastError());
}

void NewFileWriter::Close() {
  if (handle_ == kNoHandle) return;
  const HANDLE h = Handle(handle_);
  handle_ = kNoHandle;
  if (!CloseHandle(h)) Fail("cannot close", path_, GetLastError());
}

// Other connections may open the database (and then find it locked), but nobody may delete
// it while it is open: a target in use is never removed. A reader only stands aside: it lets
// a connection write, and commit by replacing the file, while it reads.
RandomAccessFile::RandomAccessFile(const std::string& path, Mode mode)
    : handle_(mode == Mode::kReadOnly
                  ? OpenOrFail("cannot open", path, GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               OPEN_EXISTING)
                  : OpenOrFail(mode == Mode::kCreateNew ? "cannot create" : "cannot open", path,
                               GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               mode == Mode::kCreateNew ? CREATE_NEW : OPEN_EXISTING)),
      path_(path) {}

RandomAccessFile::~RandomAccessFile() {
  if (handle_ == kNoHandle) return;
  if (locked_) {
    OVERLAPPED at = At(kLockOffset);
    UnlockFileEx(Handle(handle_), 0, kLockLength, 0, &at);
  }
  CloseHandle(Handle(handle_));
}

std::uint64_t RandomAccessFile::Size() const {
  if (handle_ == kNoHandle) Fail("cannot measure", path_, ERROR_INVALID_HANDLE);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(handle_), &size)) Fail("cannot measure", path_, GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void RandomAccessFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (handle_ == kNoHandle) Fail("cannot read", path_, ERROR_INVALID_HANDLE);
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const DWORD want = size < kMaxChunk ? static_cast<DWORD>(size) : kMaxChunk;
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (!ReadFile(Handle(handle_), p, want, &n, &at)) {
      const DWORD error = GetLastError();
      if (error != ERROR_HANDLE_EOF) Fail("cannot read", path_, error);
      n = 0;
    }
    if (n == 0) throw FileError("cannot read " + path_ + ": the file ends early");
    p += n;
    size -= n;
    offset += n;
  }
}

void RandomAccessFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (handle_ == kNoHandle) Fail("cannot write", path_, ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const DWORD want = size < kMaxChunk ? static_cast<DWORD>(size) : kMaxChunk;
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (!WriteFile(Handle(handle_), p, want, &n, &at)) {
      Fail("cannot write", path_, GetLastError());
    }
    p += n;
    size -= n;
    offset += n;
  }
}

void RandomAccessFile::Sync() {
  if (handle_ == kNoHandle) Fail("cannot flush", path_, ERROR_INVALID_HANDLE);
  if (!FlushFileBuffers(Handle(handle_))) Fail("cannot flush", path_, GetLastError());
}

void RandomAccessFile::Close() {
  if (handle_ == kNoHandle) return;
  const HANDLE h = Handle(handle_);
  handle_ = kNoHandle;
  // Windows releases a lock of a closed handle only eventually; release it now.
  if (locked_) {
    OVERLAPPED at = At(kLockOffset);
    UnlockFileEx(h, 0, kLockLength, 0, &at);
    locked_ = false;
  }
  if (!CloseHandle(h)) Fail("cannot close", path_, GetLastError());
}

bool RandomAccessFile::IsOpen() const { return handle_ != kNoHandle; }

bool RandomAccessFile::TryLock() {
  if (handle_ == kNoHandle) Fail("cannot lock", path_, ERROR_INVALID_HANDLE);
  if (locked_) return true;
  locked_ = TryLockHandle(Handle(handle_), path_);
  return locked_;
}

void RandomAccessFile::Unlock() {
  if (handle_ == kNoHandle || !locked_) return;
  UnlockHandle(Handle(handle_), path_);
  locked_ = false;
}

// The holder's handle lets others read and write the file but not delete it, so nobody removes
// a lock file in use; a second holder opens it and finds the lock taken.
std::unique_ptr<HeldFile> HeldFile::TryHold(const std::string& path) {
  const std::wstring wide = Wide("cannot hold", path);
  for (int attempt = 1;; ++attempt) {
    const FileKind kind = FactsOfName(path).kind;
    if (kind != FileKind::kMissing && kind != FileKind::kRegular)
      FailNotRegular("cannot hold", path);
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // Open already in a way that keeps writers out: not ours to hold.
      if (error == ERROR_SHARING_VIOLATION) return nullptr;
      if (error == ERROR_ACCESS_DENIED && attempt < kHoldTries) {
        Sleep(kHoldRetryMs);
        continue;
      }
      Fail("cannot open", path, error);
    }
    bool locked = false;
    try {
      if (FactsOfHandle(h, true, path).kind != FileKind::kRegular)
        FailNotRegular("cannot hold", path);
      locked = TryLockHandle(h, path);
    } catch (...) {
      CloseHandle(h);
      throw;
    }
    if (!locked) {
      CloseHandle(h);
      return nullptr;
    }
    return std::unique_ptr<HeldFile>(new HeldFile(reinterpret_cast<std::intptr_t>(h), path));
  }
}

HeldFile::~HeldFile() {
  if (handle_ == kNoHandle) return;
  OVERLAPPED at = At(kLockOffset);
  UnlockFileEx(Handle(handle_), 0, kLockLength, 0, &at);
  CloseHandle(Handle(handle_));
}

std::uint64_t HeldFile::Size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(Handle(handle_), &size)) Fail("cannot measure", path_, GetLastError());
  return static_cast<std::uint64_t>(size.QuadPart);
}

void HeldFile::Rewrite(const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t left = size - static_cast<std::size_t>(offset);
    const DWORD want = left < kMaxChunk ? static_cast<DWORD>(left) : kMaxChunk;
    OVERLAPPED at = At(offset);
    DWORD n = 0;
    if (!WriteFile(Handle(handle_), p + offset, want, &n, &at)) {
      Fail("cannot write", path_, GetLastError());
    }
    offset += n;
  }
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(Handle(handle_), FileEndOfFileInfo, &end, sizeof end)) {
    Fail("cannot write", path_, GetLastError());
  }
}

void HeldFile::RemoveAndRelease() noexcept {
  if (handle_ == kNoHandle) return;
  const HANDLE h = Handle(handle_);
  handle_ = kNoHandle;
  OVERLAPPED at = At(kLockOffset);
  UnlockFileEx(h, 0, kLockLength, 0, &at);
  CloseHandle(h);
  // Nobody could delete or rename it while it was held. A holder who has opened it since keeps
  // others from deleting it, so this fails and leaves the file to that holder.
  std::wstring wide;
  if (TryFilePath(path_, wide)) DeleteFileW(wide.c_str());
}

bool IsLockedByConnection(const std::string& path) {
  std::wstring wide;
  if (path.empty() || !TryFilePath(path, wide)) return false;
  const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME) {
      return false;
    }
    // Held open by someone who lets nobody read it: in use, whoever it is.
    if (error == ERROR_SHARING_VIOLATION) return true;
    Fail("cannot test the lock of", path, error);
  }
  // Take the lock and give it back at once (see kLockTries).
  bool held = false;
  try {
    held = !TryLockHandle(h, path);
    if (!held) UnlockHandle(h, path);
  } catch (...) {
    CloseHandle(h);
    throw;
  }
  CloseHandle(h);
  return held;
}

void ReplaceFile(const std::string& source, const std::string& target) {
  const std::wstring wide_source = Wide("cannot replace", source);
  // The new content is made durable before its name is. A source that cannot be opened for
  // this is left to MoveFileExW to report.
  const HANDLE h = CreateFileW(wide_source.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    const BOOL flushed = FlushFileBuffers(h);
    const DWORD error = GetLastError();
    CloseHandle(h);
    if (!flushed) Fail("cannot flush", source, error);
  }
  ReplaceDurableFile(source, target);
}

void ReplaceDurableFile(const std::string& source, const std::string& target) {
  Move(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, "cannot replace");
}

void RenameWithoutReplacing(const std::string& source, const std::string& target) {
  // Without MOVEFILE_REPLACE_EXISTING a name that is taken fails the move.
  Move(source, target, MOVEFILE_WRITE_THROUGH, "cannot give " + source + " the name");
}

std::string ComputerName() {
  wchar_t buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD n = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(buffer, &n)) Fail("cannot read", "the computer's name", GetLastError());
  return Narrow(buffer, static_cast<int>(n));
}

}  // namespace velmora::platform
