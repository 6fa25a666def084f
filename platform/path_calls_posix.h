// The POSIX calls that take a path, for a path of any length: one that fits the system's limit
// (PATH_MAX, its end counted) is handed over as it is, a longer one is reached relative to an
// open handle on its folder, so that only its last name must fit (NAME_MAX). The engine's
// transaction copy needs this: its name may be longer than its target's, whose path may be
// one byte short of the limit. Each call returns what the system call returns, errno set.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace velmora::platform {

// The open(2) flags of a handle on a folder that is only searched through, never read.
int FolderHandleFlags();

// open(2) with O_CLOEXEC added; a created file gets mode 0666, narrowed by the umask. EINTR is
// retried.
int OpenPath(const std::string& path, int flags);
// stat(2) when follow, lstat(2) otherwise.
int StatPath(const std::string& path, struct stat& st, bool follow);
int UnlinkPath(const std::string& path);
int ChmodPath(const std::string& path, mode_t mode);
int RenamePath(const std::string& from, const std::string& to);
// As RenamePath, but fails with EEXIST instead of replacing anything at to.
int RenameNoReplacePath(const std::string& from, const std::string& to);

}  // namespace velmora::platform
