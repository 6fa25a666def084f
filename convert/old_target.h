// Removing an old target before a run, shared by the window's start command and the terminal
// front end. Every failure of the removal is ignored; the caller tests the target again.
#pragma once

#include <string>

namespace velmora {

// The target path without its last three characters, followed by "ldb"; empty when the path
// is shorter than three characters.
std::string LockFilePath(const std::string& target_path);

// When the target is a regular file: sets its attributes to normal and deletes it, then its
// stale transaction copy, then its lock file, each step attempted whatever became of the one
// before. Only regular files are removed, and of the lock file only a lock file that nobody
// holds (this process's start holds its own, which it keeps). A lock file beside a missing
// target is left alone. A target held by an open database connection is left alone, and so
// is its lock file: on a platform that lets an open file be deleted this is what keeps a
// second start from removing the target of a run in progress.
void RemoveOldTarget(const std::string& target_path);

}  // namespace velmora
