#include "convert/target_hold.h"

#include <vector>

#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"

namespace velmora {

namespace {

using platform::FileFacts;
using platform::FileKind;

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.kind != FileKind::kMissing && a.kind == b.kind && a.identity == b.identity;
}

struct Named {
  std::string role;  // "the target", "the lock file"...
  std::string path;
  FileFacts facts;
};

// The name of a file the run may replace: missing, or a regular file of no one else's.
void RequireReplaceable(const Named& file, const FileFacts& source, const FileFacts& templ,
                        const std::vector<Named>& others) {
  const std::string named = file.role + " " + file.path;
  switch (file.facts.kind) {
    case FileKind::kMissing:
      return;
    case FileKind::kFolder:
      throw TargetRefused(named + " is a folder");
    case FileKind::kLink:
      throw TargetRefused(named + " is a symbolic link: it is neither followed nor replaced");
    case FileKind::kOther:
      throw TargetRefused(named + " is not a regular file (a device, a FIFO or a socket)");
    case FileKind::kRegular:
      break;
  }
  if (SameFile(file.facts, source)) throw TargetRefused(named + " is the source");
  if (SameFile(file.facts, templ)) throw TargetRefused(named + " is the template");
  for (const Named& other : others) {
    if (SameFile(file.facts, other.facts)) {
      throw TargetRefused(named + " is the same file as " + other.role + " " + other.path);
    }
  }
}

}  // namespace

TargetFiles FilesOfTarget(const std::string& target_path) {
  return {target_path, jet::LockFilePath(target_path),
          jet::Database::TransactionCopyPath(target_path)};
}

TargetHold::TargetHold() = default;
TargetHold::~TargetHold() = default;
TargetHold::TargetHold(TargetHold&&) noexcept = default;
TargetHold& TargetHold::operator=(TargetHold&&) noexcept = default;

TargetHold HoldTarget(const std::string& source_path, const std::string& target_path,
                      const std::string& template_path) {
  const TargetFiles files = FilesOfTarget(target_path);
  if (jet::LockFileIsTheDatabase(target_path)) {
    throw TargetRefused("the target " + target_path +
                        " would be its own lock file (a name ending in \"ldb\")");
  }
  TargetHold hold;
  try {
    const FileFacts source = platform::FactsOfFile(source_path);
    const FileFacts templ = platform::FactsOfFile(template_path);
    std::vector<Named> seen;
    const std::pair<const char*, const std::string*> roles[] = {
        {"the target", &files.target},
        {"the target's lock file", &files.lock},
        {"the target's transaction copy", &files.copy}};
    for (const auto& [role, path] : roles) {
      if (path->empty()) continue;
      Named file{role, *path, platform::FactsOfName(*path)};
      RequireReplaceable(file, source, templ, seen);
      seen.push_back(std::move(file));
    }
    // The copy is made only after the old target is gone: a name that the file system would
    // refuse must be found now, while nothing has been changed.
    if (!files.copy.empty() && !platform::NameFits(files.copy)) {
      throw TargetRefused("the target's transaction copy " + files.copy +
                          " would have a name too long for the file system");
    }
    const FileFacts lock = files.lock.empty() ? FileFacts{} : platform::FactsOfName(files.lock);
    if (lock.kind == FileKind::kRegular && !jet::IsLockFileSize(lock.size)) {
      throw TargetRefused("the target's lock file " + files.lock + " is not a lock file (" +
                          std::to_string(lock.size) + " bytes)");
    }

    try {
      hold.lock_ = jet::HoldLockFile(target_path, false);
    } catch (const jet::InUseError&) {
      throw TargetRefused("the target " + target_path +
                          " is in use: another connection or conversion holds it");
    } catch (const jet::Error&) {
      // Changed meanwhile into something else, or cannot be made: a lock file that cannot be
      // made means a target that cannot be made either, which the run reports.
      const FileFacts now = platform::FactsOfName(files.lock);
      if (now.kind != FileKind::kMissing) {
        RequireReplaceable({"the target's lock file", files.lock, now}, source, templ, seen);
        if (now.kind == FileKind::kRegular && !jet::IsLockFileSize(now.size)) {
          throw TargetRefused("the target's lock file " + files.lock + " is not a lock file");
        }
      }
    }
    // One that holds the target but not this lock file: a connection through another name of
    // the same file, or on Windows a program that keeps the file to itself.
    if (platform::IsLockedByConnection(target_path)) {
      throw TargetRefused("the target " + target_path + " is in use by another program");
    }
  } catch (const platform::FileError& e) {
    throw TargetRefused(std::string("cannot look at the target's files: ") + e.what());
  }
  return hold;
}

}  // namespace velmora
