#include "platform/path_calls_posix.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace velmora::platform {
namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask, as for any created file

// Where a path leads, for the calls that take a folder and a name. A folder that cannot be
// opened makes the call fail with the reason.
class Place {
 public:
  explicit Place(const std::string& path) : name_(path.c_str()) {
    if (path.size() < PATH_MAX) return;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash + 1 == path.size()) return;  // no folder to use
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    do {
      folder_ = ::open(folder.c_str(), FolderHandleFlags());
    } while (folder_ < 0 && errno == EINTR);
    if (folder_ < 0) error_ = errno;
    name_ = path.c_str() + slash + 1;
  }
  ~Place() {
    if (folder_ >= 0) ::close(folder_);
  }
  Place(const Place&) = delete;
  Place& operator=(const Place&) = delete;

  // False, with errno set to the reason, when the folder could not be opened.
  bool Reached() const {
    if (error_ != 0) errno = error_;
    return error_ == 0;
  }
  int Folder() const { return folder_ >= 0 ? folder_ : AT_FDCWD; }
  const char* Name() const { return name_; }

 private:
  int folder_ = -1;
  int error_ = 0;
  const char* name_;  // within the path the place was made from
};

}  // namespace

int FolderHandleFlags() {
#ifdef O_PATH
  return O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  return O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
}

int OpenPath(const std::string& path, int flags) {
  const Place place(path);
  if (!place.Reached()) return -1;
  int fd;
  do {
    fd = ::openat(place.Folder(), place.Name(), flags | O_CLOEXEC, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int StatPath(const std::string& path, struct stat& st, bool follow) {
  const Place place(path);
  if (!place.Reached()) return -1;
  return ::fstatat(place.Folder(), place.Name(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW);
}

int UnlinkPath(const std::string& path) {
  const Place place(path);
  if (!place.Reached()) return -1;
  return ::unlinkat(place.Folder(), place.Name(), 0);
}

int ChmodPath(const std::string& path, mode_t mode) {
  const Place place(path);
  if (!place.Reached()) return -1;
  return ::fchmodat(place.Folder(), place.Name(), mode, 0);
}

int RenamePath(const std::string& from, const std::string& to) {
  const Place source(from);
  const Place target(to);
  if (!source.Reached() || !target.Reached()) return -1;
  return ::renameat(source.Folder(), source.Name(), target.Folder(), target.Name());
}

int RenameNoReplacePath(const std::string& from, const std::string& to) {
  const Place source(from);
  const Place target(to);
  if (!source.Reached() || !target.Reached()) return -1;
#ifdef RENAME_NOREPLACE
  if (::renameat2(source.Folder(), source.Name(), target.Folder(), target.Name(),
                  RENAME_NOREPLACE) == 0) {
    return 0;
  }
  // Only a kernel or a file system that does not know the flag is worked around.
  if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
  // A second name never replaces anything either; then the first one goes.
  if (::linkat(source.Folder(), source.Name(), target.Folder(), target.Name(), 0) != 0) return -1;
  return ::unlinkat(source.Folder(), source.Name(), 0);
}

}  // namespace velmora::platform
