// A whole regular file mapped read-only into memory, so that reading it costs the process no
// copy: its pages are the system's file cache, shared and given back under pressure. Only
// regular files are mapped; opening never waits (a pipe or a device is refused at once).
//
// A file that shrinks while it is mapped would make a read of a page past its new end fault,
// and so would a page that the disk cannot give (on a share or a removable drive that went
// away). Such a page is answered with zeros instead, and the mapping tells that it was
// damaged: what was read since is not the file's, and the reader must fail. On POSIX a handler
// of SIGBUS replaces the pages from there to the end of the mapping; on Windows, which refuses
// to shorten a file while a view of it is mapped, a vectored exception handler replaces the
// whole view when a read raises an in-page error.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::platform {

class MappedFile {
 public:
  MappedFile() = default;  // holds no file: no bytes, never damaged
  // Maps the file at path. Throws FileError naming the path and the reason if it is missing,
  // unreadable, not a regular file, or cannot be mapped. An empty file maps to no bytes.
  explicit MappedFile(const std::string& path);
  ~MappedFile() { Release(); }
  MappedFile(MappedFile&& other) noexcept { Take(other); }
  MappedFile& operator=(MappedFile&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // The file's bytes as they were mapped: exactly Size() readable bytes, nothing after them.
  const std::uint8_t* Data() const { return data_; }
  std::int64_t Size() const { return size_; }
  // True once a page of the mapping was answered with zeros because the file had shrunk or
  // could not be read.
  bool Damaged() const;
  // The whole pages within size bytes from offset leave the process's memory: a reader that
  // is done with them says so, so that walking a large file keeps only a window of it. They
  // still read as before; the system brings them back from its cache or the disk. Only a
  // hint: nothing is changed when the system declines.
  void Forget(std::int64_t offset, std::int64_t size) const;

 private:
  void Release() noexcept;
  void Take(MappedFile& other) noexcept {
    data_ = other.data_;
    size_ = other.size_;
    guard_ = other.guard_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.guard_ = -1;
  }

  const std::uint8_t* data_ = nullptr;
  std::int64_t size_ = 0;
  int guard_ = -1;  // the mapping's place among those a fault may mend, or -1
};

}  // namespace velmora::platform
