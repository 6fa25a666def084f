// POSIX file services. The database lock is an open-file-description lock (Linux F_OFD_SETLK)
// on the whole file: it belongs to the open file, not the process, so a second open of the
// same file, in this process or in another, sees it. Elsewhere flock(2) gives the same
// semantics. Every path goes through the calls of path_calls_posix.h, which reach a path too
// long for the system as a whole through its folder.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/mapped_file.h"
#include "platform/path_calls_posix.h"

namespace velmora::platform {
namespace {

constexpr int kNoHandle = -1;

[[noreturn]] void Fail(const std::string& what, const std::string& path, int error) {
  throw FileError(what + " " + path + ": " + std::strerror(error));
}

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

int OpenOrFail(const std::string& what, const std::string& path, int flags) {
  const int fd = OpenPath(path, flags);
  if (fd < 0) Fail(what, path, errno);
  return fd;
}

void WriteAllAt(int fd, const std::string& path, std::uint64_t offset, const void* data,
                std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

void WriteAll(int fd, const std::string& path, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", path, errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the entries of a folder (a created, renamed or removed name) durable.
void SyncFolder(const std::string& folder) {
  const int fd = OpenOrFail("cannot open folder", folder, O_RDONLY | O_DIRECTORY);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) Fail("cannot flush folder", folder, error);
}

#ifdef F_OFD_SETLK
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of the file, however it grows
  return lock;
}
#endif

// The open(2) flags of each mode; a reader never asks for write access.
int RandomAccessFlags(RandomAccessFile::Mode mode) {
  switch (mode) {
    case RandomAccessFile::Mode::kCreateNew:
      return O_RDWR | O_CREAT | O_EXCL;
    case RandomAccessFile::Mode::kReadOnly:
      return O_RDONLY;
    case RandomAccessFile::Mode::kOpenExisting:
      break;
  }
  return O_RDWR;
}

// Takes the exclusive lock on an open file; false if another open file holds it.
bool TryLockFd(int fd, const std::string& path) {
#ifdef F_OFD_SETLK
  struct flock lock = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
#else
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
#endif
    if (errno == EAGAIN || errno == EACCES || errno == EWOULDBLOCK) return false;
    Fail("cannot lock", path, errno);
  }
  return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileFacts Facts(const std::string& path, bool follow) {
  FileFacts facts;
  if (path.empty()) return facts;
  struct stat st {};
  if (StatPath(path, st, follow) != 0) {
    // Names that lead nowhere; a loop of links leads nowhere either.
    if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG || errno == ELOOP) {
      return facts;
    }
    Fail("cannot look at", path, errno);
  }
  facts.identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  if (S_ISREG(st.st_mode)) {
    facts.kind = FileKind::kRegular;
    facts.size = static_cast<std::uint64_t>(st.st_size);
  } else if (S_ISDIR(st.st_mode)) {
    facts.kind = FileKind::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    facts.kind = FileKind::kLink;
  } else {
    facts.kind = FileKind::kOther;
  }
  return facts;
}

[[noreturn]] void FailNotRegular(const std::string& what, const std::string& path) {
  throw FileError(what + " " + path + ": it is not a regular file");
}

// Bounds the retries of a hold whose file is removed by its last holder as it is opened.
constexpr int kHoldTries = 10;

}  // namespace

FileFacts FactsOfName(const std::string& path) { return Facts(path, false); }

FileFacts FactsOfFile(const std::string& path) { return Facts(path, true); }

std::string ProgramFolder() {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n < 0 || static_cast<std::size_t>(n) >= sizeof buffer) {
    Fail("cannot find", "the program's folder", n < 0 ? errno : ENAMETOOLONG);
  }
  return FolderOf(std::string(buffer, static_cast<std::size_t>(n)));
}

char PathSeparator() { return '/'; }

bool PassesSourceTest(const std::string& path) {
  struct stat st {};
  if (path.empty() || StatPath(path, st, true) != 0) return false;
  const std::string name = NameOf(path);
  return S_ISREG(st.st_mode) && !(!name.empty() && name.front() == '.');
}

bool PassesTargetTest(const std::string& path) {
  struct stat st {};
  if (path.empty() || StatPath(path, st, true) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

void SetNormalAttributes(const std::string& path) {
  struct stat st {};
  if (StatPath(path, st, false) != 0) Fail("cannot read attributes of", path, errno);
  // A link has no attributes of its own here, and those of the file it leads to are not ours.
  if (S_ISLNK(st.st_mode) || (st.st_mode & S_IWUSR) != 0) return;
  if (ChmodPath(path, (st.st_mode & 07777) | S_IWUSR) != 0) {
    Fail("cannot set attributes of", path, errno);
  }
}

void RemoveFile(const std::string& path) {
  struct stat st {};
  if (StatPath(path, st, false) == 0 && S_ISDIR(st.st_mode)) Fail("cannot remove", path, EISDIR);
  if (UnlinkPath(path) != 0) Fail("cannot remove", path, errno);
}

bool NameFits(const std::string& path) {
  const int folder = OpenPath(FolderOf(path), FolderHandleFlags());
  if (folder < 0) return true;  // missing, or no folder: making the file tells why
  errno = 0;
  const long longest = ::fpathconf(folder, _PC_NAME_MAX);
  ::close(folder);
  return longest <= 0 || NameOf(path).size() <= static_cast<std::size_t>(longest);
}

std::string ReadWholeFile(const std::string& path) {
  // The mapping refuses, without waiting, what is not a regular file.
  const MappedFile file(path);
  if (file.Size() == 0) return std::string();
  std::string content(reinterpret_cast<const char*>(file.Data()),
                      static_cast<std::size_t>(file.Size()));
  if (file.Damaged()) {
    throw FileError("cannot read " + path + ": it became shorter, or unreadable, as it was read");
  }
  return content;
}

// POSIX has no share modes: other openers may always read, and nobody else writes the target
// while the run has it, because the run made it.
NewFileWriter::NewFileWriter(const std::string& path)
    : handle_(OpenOrFail("cannot create", path, O_WRONLY | O_CREAT | O_EXCL)), path_(path) {}

NewFileWriter::~NewFileWriter() {
  if (handle_ != kNoHandle) ::close(Fd(handle_));
}

void NewFileWriter::Write(const void* data, std::size_t size) {
  if (handle_ == kNoHandle) Fail("cannot write", path_, EBADF);
  WriteAll(Fd(handle_), path_, data, size);
}

void NewFileWriter::Sync() {
  if (handle_ == kNoHandle) Fail("cannot flush", path_, EBADF);
  if (::fsync(Fd(handle_)) != 0) Fail("cannot flush", path_, errno);
}

void NewFileWriter::Close() {
  if (handle_ == kNoHandle) return;
  const int fd = Fd(handle_);
  handle_ = kNoHandle;
  // A failed close can mean lost written data, so it is reported, not swallowed.
  if (::close(fd) != 0 && errno != EINTR) Fail("cannot close", path_, errno);
}

RandomAccessFile::RandomAccessFile(const std::string& path, Mode mode)
    : handle_(OpenOrFail(mode == Mode::kCreateNew ? "cannot create" : "cannot open", path,
                         RandomAccessFlags(mode))),
      path_(path) {}

RandomAccessFile::~RandomAccessFile() {
  if (handle_ != kNoHandle) ::close(Fd(handle_));
}

std::uint64_t RandomAccessFile::Size() const {
  if (handle_ == kNoHandle) Fail("cannot measure", path_, EBADF);
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) Fail("cannot measure", path_, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void RandomAccessFile::ReadAt(std::uint64_t offset, void* data, std::size_t size) const {
  if (handle_ == kNoHandle) Fail("cannot read", path_, EBADF);
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::pread(Fd(handle_), p, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot read", path_, errno);
    }
    if (n == 0) throw FileError("cannot read " + path_ + ": the file ends early");
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
}

void RandomAccessFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (handle_ == kNoHandle) Fail("cannot write", path_, EBADF);
  WriteAllAt(Fd(handle_), path_, offset, data, size);
}

void RandomAccessFile::Sync() {
  if (handle_ == kNoHandle) Fail("cannot flush", path_, EBADF);
  if (::fsync(Fd(handle_)) != 0) Fail("cannot flush", path_, errno);
}

void RandomAccessFile::Close() {
  if (handle_ == kNoHandle) return;
  const int fd = Fd(handle_);
  handle_ = kNoHandle;
  locked_ = false;  // closing the description releases its lock
  if (::close(fd) != 0 && errno != EINTR) Fail("cannot close", path_, errno);
}

bool RandomAccessFile::IsOpen() const { return handle_ != kNoHandle; }

bool RandomAccessFile::TryLock() {
  if (handle_ == kNoHandle) Fail("cannot lock", path_, EBADF);
  if (locked_) return true;
  locked_ = TryLockFd(Fd(handle_), path_);
  return locked_;
}

void RandomAccessFile::Unlock() {
  if (handle_ == kNoHandle || !locked_) return;
#ifdef F_OFD_SETLK
  struct flock lock = WholeFile(F_UNLCK);
  if (::fcntl(Fd(handle_), F_OFD_SETLK, &lock) != 0) Fail("cannot unlock", path_, errno);
#else
  if (::flock(Fd(handle_), LOCK_UN) != 0) Fail("cannot unlock", path_, errno);
#endif
  locked_ = false;
}

std::unique_ptr<HeldFile> HeldFile::TryHold(const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    // Looked at first, so that not even opening touches a device or follows a link.
    const FileKind kind = FactsOfName(path).kind;
    if (kind != FileKind::kMissing && kind != FileKind::kRegular)
      FailNotRegular("cannot hold", path);
    const int fd = OpenPath(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
      if (errno == ELOOP || errno == EISDIR) FailNotRegular("cannot hold", path);
      Fail("cannot open", path, errno);
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      FailNotRegular("cannot hold", path);
    }
    bool locked = false;
    try {
      locked = TryLockFd(fd, path);
    } catch (...) {
      ::close(fd);
      throw;
    }
    if (!locked) {
      ::close(fd);
      return nullptr;
    }
    // A holder removes the name before it lets go: a lock won on a file that has lost its name
    // holds nothing, and the file now at the name is tried instead.
    struct stat named {};
    if (StatPath(path, named, false) == 0 && SameFile(named, opened)) {
      return std::unique_ptr<HeldFile>(new HeldFile(fd, path));
    }
    ::close(fd);
    if (attempt == kHoldTries) {
      throw FileError("cannot hold " + path + ": it is replaced again and again");
    }
  }
}

HeldFile::~HeldFile() {
  if (handle_ != kNoHandle) ::close(Fd(handle_));
}

std::uint64_t HeldFile::Size() const {
  struct stat st {};
  if (::fstat(Fd(handle_), &st) != 0) Fail("cannot measure", path_, errno);
  return static_cast<std::uint64_t>(st.st_size);
}

void HeldFile::Rewrite(const void* data, std::size_t size) {
  WriteAllAt(Fd(handle_), path_, 0, data, size);
  if (::ftruncate(Fd(handle_), static_cast<off_t>(size)) != 0) Fail("cannot write", path_, errno);
}

void HeldFile::RemoveAndRelease() noexcept {
  if (handle_ == kNoHandle) return;
  struct stat held {};
  struct stat named {};
  if (::fstat(Fd(handle_), &held) == 0 && StatPath(path_, named, false) == 0 &&
      SameFile(held, named)) {
    UnlinkPath(path_);
  }
  ::close(Fd(handle_));
  handle_ = kNoHandle;
}

bool IsLockedByConnection(const std::string& path) {
  // Non-blocking, or a target that names a FIFO would wait here for a writer.
  const int fd = OpenPath(path, O_RDONLY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    Fail("cannot test the lock of", path, errno);
  }
#ifdef F_OFD_SETLK
  // Asking, rather than taking and releasing, never makes a connection's TryLock fail.
  struct flock lock = WholeFile(F_WRLCK);
  const int rc = ::fcntl(fd, F_OFD_GETLK, &lock);
  const int error = errno;
  ::close(fd);
  if (rc != 0) Fail("cannot test the lock of", path, error);
  return lock.l_type != F_UNLCK;
#else
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
#endif
}

void ReplaceFile(const std::string& source, const std::string& target) {
  // The new content is made durable before its name is, or a crash could leave the target
  // named but empty.
  const int fd = OpenOrFail("cannot replace " + target + " by", source, O_RDONLY);
  const int rc = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  if (rc != 0) Fail("cannot flush", source, error);
  ReplaceDurableFile(source, target);
}

void ReplaceDurableFile(const std::string& source, const std::string& target) {
  if (RenamePath(source, target) != 0) Fail("cannot replace", target, errno);
  const std::string target_folder = FolderOf(target);
  SyncFolder(target_folder);
  const std::string source_folder = FolderOf(source);
  if (source_folder != target_folder) SyncFolder(source_folder);
}

void RenameWithoutReplacing(const std::string& source, const std::string& target) {
  if (RenameNoReplacePath(source, target) != 0) {
    Fail("cannot give " + source + " the name", target, errno);
  }
  const std::string target_folder = FolderOf(target);
  SyncFolder(target_folder);
  const std::string source_folder = FolderOf(source);
  if (source_folder != target_folder) SyncFolder(source_folder);
}

std::string ComputerName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buffer, sizeof buffer - 1) != 0)
    Fail("cannot read", "the computer's name", errno);
  return buffer;
}

}  // namespace velmora::platform
