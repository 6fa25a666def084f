// File services of the operating system, the one place where POSIX and Windows differ.
// Everything above this layer names files by UTF-8 paths; the Windows implementation turns
// them into UTF-16 so that folder names in Chinese work. A path is limited only by the length
// of its last name and by what the system takes in its longest form: a path longer than the
// usual limit (PATH_MAX, Windows' MAX_PATH) is handed over in a form that reaches it. Every
// failing call throws FileError with the path and the system's own reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace velmora::platform {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The folder that holds the running program, without a trailing separator.
std::string ProgramFolder();

// The separator the platform puts between a folder and a file name.
char PathSeparator();

// What a name in the file system is.
enum class FileKind {
  kMissing,  // no file by that name
  kRegular,  // an ordinary file
  kFolder,
  kLink,   // a symbolic link (Windows: a symbolic link or a junction), not followed
  kOther,  // a device, a FIFO, a socket: never written, removed or read as a file
};

// Which file a name leads to, however it is spelled: the device and the inode on POSIX, the
// volume's serial number and the file index on Windows.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileFacts {
  FileKind kind = FileKind::kMissing;
  FileIdentity identity;   // set for a regular file, a folder or a link
  std::uint64_t size = 0;  // set for a regular file
};

// The facts of the name itself: a final symbolic link is a kLink, not followed. A path that
// names nothing (a missing file or folder, a file used as a folder, a name too long to exist)
// is kMissing; a path that cannot be looked at (a folder that may not be searched) fails.
FileFacts FactsOfName(const std::string& path);
// The same for the file the path leads to, symbolic links followed.
FileFacts FactsOfFile(const std::string& path);

// The path names an existing ordinary file that is neither a folder nor hidden nor system.
// On platforms without those attributes a name that starts with a dot counts as hidden.
bool PassesSourceTest(const std::string& path);

// The path names an existing file that is not a folder, whatever its attributes.
bool PassesTargetTest(const std::string& path);

// Clears read-only, hidden, system and archive (POSIX: makes the file writable by its owner).
// A symbolic link is never followed: the file it leads to keeps its attributes.
void SetNormalAttributes(const std::string& path);

// Deletes one named file; never a folder, never more than one file. On Windows, where a file
// that someone has open keeps its name until they close it, waits a moment for the name to go.
void RemoveFile(const std::string& path);

// False when the file system would refuse the name path as too long, so that no file could
// ever be made there: its last name is longer than its folder takes or (Windows) the whole
// path is longer than the system takes in any form. True otherwise, a missing folder included,
// which making the file reports. Only looks; never fails.
bool NameFits(const std::string& path);

// Reads a whole file into memory. Fails, without waiting, when the path leads to something
// other than a regular file (a FIFO, a device, a folder), and when the file cannot be read.
std::string ReadWholeFile(const std::string& path);

// A new file opened for writing only; while it is open others may read it but not write it.
// Fails if the file exists already or cannot be created.
class NewFileWriter {
 public:
  explicit NewFileWriter(const std::string& path);
  ~NewFileWriter();
  NewFileWriter(const NewFileWriter&) = delete;
  NewFileWriter& operator=(const NewFileWriter&) = delete;

  void Write(const void* data, std::size_t size);
  void Sync();
  void Close();

 private:
  std::intptr_t handle_;
  std::string path_;
};

// A file opened at given offsets, used by the database engine: for reading and writing, or
// for reading only, which works on a file or a place that may not be written and leaves the
// file as it was (its writes and its lock then fail).
class RandomAccessFile {
 public:
  enum class Mode { kOpenExisting, kCreateNew, kReadOnly };
  RandomAccessFile(const std::string& path, Mode mode);
  ~RandomAccessFile();
  RandomAccessFile(const RandomAccessFile&) = delete;
  RandomAccessFile& operator=(const RandomAccessFile&) = delete;

  std::uint64_t Size() const;
  // Reads exactly size bytes at offset; fails if the file is shorter.
  void ReadAt(std::uint64_t offset, void* data, std::size_t size) const;
  void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
  // Durable on disk when this returns.
  void Sync();
  void Close();
  bool IsOpen() const;

  // An exclusive operating-system lock that marks the file as held by this connection, until
  // Unlock or Close; every process sees it through IsLockedByConnection, and a second
  // RandomAccessFile on the same file, in this process too, cannot take it. POSIX: an
  // open-file-description lock (fcntl F_OFD_SETLK; flock elsewhere) on the whole file,
  // advisory. Windows: LockFileEx on one byte far beyond the end, since Windows locks are
  // mandatory and must not keep readers from the data. Returns false if another holds it.
  bool TryLock();
  void Unlock();

 private:
  std::intptr_t handle_;
  std::string path_;
  bool locked_ = false;
};

// A file whose lock marks something as held (the database engine's lock file), opened or
// created for reading and writing and locked as RandomAccessFile::TryLock locks, so that
// IsLockedByConnection sees it. It is never opened through a symbolic link, nor when the name
// is not a regular file. While it is held no second HeldFile of the same file can be made,
// in this process either, and on Windows nobody may delete it; others may read it.
class HeldFile {
 public:
  // The file held, or null when another holds it already. Fails when the name is not a
  // regular file (nothing is opened then) or the file cannot be opened or created.
  static std::unique_ptr<HeldFile> TryHold(const std::string& path);
  // Releases the lock and closes, leaving the file where it is (as a crash would).
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  const std::string& Path() const { return path_; }
  std::uint64_t Size() const;
  // Makes these bytes the whole content of the file.
  void Rewrite(const void* data, std::size_t size);
  // Removes the file and releases it, leaving the name alone if it no longer leads to this
  // file or (Windows, where the file is released first) a new holder has it. Never throws.
  void RemoveAndRelease() noexcept;

 private:
  HeldFile(std::intptr_t handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  std::intptr_t handle_;
  std::string path_;
};

// True while a database engine connection holds its lock on the file at path; false when no
// file is there. On Windows also true while someone holds the file open and lets nobody read.
bool IsLockedByConnection(const std::string& path);

// Replaces target by source in one step; after a crash the target is either the old file or
// the new one. Makes the content of source durable first, then the rename.
void ReplaceFile(const std::string& source, const std::string& target);

// As ReplaceFile, for a source whose content the caller has already made durable (its Sync
// returned and nothing was written since), so that it is not flushed a second time.
void ReplaceDurableFile(const std::string& source, const std::string& target);

// Gives the file at source the name target in one step, only while nothing has that name:
// when a file, a folder or a link is there already (made meanwhile by someone else, say) it
// fails with both names as they were, never replacing what is at target. For a source whose
// content the caller has made durable; the new name is durable when this returns. Linux:
// renameat2 with RENAME_NOREPLACE, or where the file system lacks it a second name made with
// link and the first one removed; Windows: MoveFileExW without MOVEFILE_REPLACE_EXISTING.
void RenameWithoutReplacing(const std::string& source, const std::string& target);

// The computer's name, for lock files.
std::string ComputerName();

}  // namespace velmora::platform
