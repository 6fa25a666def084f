#include "convert/start.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include "jet/database.h"
#include "jet/lock_file.h"
#include "platform/files.h"

namespace velmora {

namespace {

using platform::FileFacts;
using platform::FileKind;

// A start that must not go on; what() says why.
class Refused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files a start may remove or create for one target path, each named once.
struct TargetFiles {
  std::string target;
  std::string lock;  // empty when the path is too short to have a lock file
  std::string copy;  // the transaction copy; empty when the path has no file name
};

bool SameFile(const FileFacts& a, const FileFacts& b) {
  return a.kind != FileKind::kMissing && a.kind == b.kind && a.identity == b.identity;
}

struct Named {
  std::string role;  // "the target", "the target's lock file"...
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
      throw Refused(named + " is a folder");
    case FileKind::kLink:
      throw Refused(named + " is a symbolic link: it is neither followed nor replaced");
    case FileKind::kOther:
      throw Refused(named + " is not a regular file (a device, a FIFO or a socket)");
    case FileKind::kRegular:
      break;
  }
  if (SameFile(file.facts, source)) throw Refused(named + " is the source");
  if (SameFile(file.facts, templ)) throw Refused(named + " is the template");
  for (const Named& other : others) {
    if (SameFile(file.facts, other.facts)) {
      throw Refused(named + " is the same file as " + other.role + " " + other.path);
    }
  }
}

void RequireLockFileSize(const std::string& lock, const FileFacts& facts) {
  if (facts.kind == FileKind::kRegular && !jet::IsLockFileSize(facts.size)) {
    throw Refused("the target's lock file " + lock + " is not a lock file (" +
                  std::to_string(facts.size) + " bytes)");
  }
}

std::string SourceRefusal(const std::string& source_path) {
  bool no_file = false;
  try {
    no_file = platform::FactsOfFile(source_path).kind == FileKind::kOther;
  } catch (const platform::FileError&) {
  }
  // A device, a FIFO or a socket: something that a read could wait on for ever.
  if (no_file) {
    return "the source \"" + source_path +
           "\" is not a regular file (a device, a FIFO or a socket)";
  }
  return "no source database at \"" + source_path +
         "\" (missing, a folder, or a hidden or system file)";
}

template <typename Step>
void Attempt(Step step) {
  try {
    step();
  } catch (...) {
  }
}

Refused InUse(const TargetFiles& files) {
  return Refused("the target " + files.target +
                 " is in use: another connection or conversion holds it");
}

// Step 2: the target's files looked at, as they are named; what each turned out to be.
std::vector<Named> LookAt(const TargetFiles& files, const FileFacts& source,
                          const FileFacts& templ) {
  std::vector<Named> seen;
  const std::pair<const char*, const std::string*> roles[] = {
      {"the target", &files.target},
      {"the target's lock file", &files.lock},
      {"the target's transaction copy", &files.copy}};
  for (const auto& [role, path] : roles) {
    if (path->empty()) continue;
    Named file{role, *path, platform::FactsOfName(*path)};
    RequireReplaceable(file, source, templ, seen);
    if (path == &files.lock) RequireLockFileSize(files.lock, file.facts);
    seen.push_back(std::move(file));
  }
  // The copy is made only after the old target is gone: a name that the file system would
  // refuse must be found now, while nothing has been changed.
  if (!files.copy.empty() && !platform::NameFits(files.copy)) {
    throw Refused("the target's transaction copy " + files.copy +
                  " would have a name too long for the file system");
  }
  return seen;
}

// Steps 2 and 3: the target's files looked at, then the target held.
std::shared_ptr<jet::LockFileHold> LookAndHold(const TargetFiles& files,
                                               const std::string& source_path,
                                               const std::string& template_path) {
  if (jet::LockFileIsTheDatabase(files.target, files.lock)) {
    throw Refused("the target " + files.target +
                  " would be its own lock file (a name ending in \"ldb\")");
  }
  const FileFacts source = platform::FactsOfFile(source_path);
  const FileFacts templ = platform::FactsOfFile(template_path);
  std::vector<Named> seen;
  try {
    seen = LookAt(files, source, templ);
  } catch (const Refused&) {
    // A start or run that holds the target may be giving its copy the target's name at this
    // very moment (where a rename is a second name made, then the first removed, both name one
    // file): that is no state to judge the files by, and the target is in use. Only a regular
    // file is asked, so that nothing else is ever opened.
    bool held = false;
    Attempt([&] {
      held = !files.lock.empty() && platform::FactsOfName(files.lock).kind == FileKind::kRegular &&
             platform::IsLockedByConnection(files.lock);
    });
    if (held) throw InUse(files);
    throw;
  }

  try {
    return jet::HoldLockFile(files.target, files.lock);
  } catch (const jet::InUseError&) {
    throw InUse(files);
  } catch (const jet::Error&) {
    // Changed meanwhile into something else, or cannot be made: a lock file that cannot be
    // made means a target that cannot be made either, which the run reports.
    const FileFacts now = platform::FactsOfName(files.lock);
    if (now.kind != FileKind::kMissing) {
      RequireReplaceable({"the target's lock file", files.lock, now}, source, templ, seen);
      RequireLockFileSize(files.lock, now);
    }
  }
  return nullptr;
}

bool IsRegularFile(const std::string& path) {
  bool regular = false;
  Attempt([&] { regular = platform::FactsOfName(path).kind == FileKind::kRegular; });
  return regular;
}

// Step 6: every step is attempted whatever became of the one before; the target test that
// follows tells what became of them.
void RemoveOldTarget(const TargetFiles& files) {
  if (IsRegularFile(files.target)) {
    Attempt([&] { platform::SetNormalAttributes(files.target); });
    Attempt([&] { platform::RemoveFile(files.target); });
  }
  // What a killed start or run left under the copy's name goes, with the target or without
  // it: the template is copied there next.
  if (!files.copy.empty() && IsRegularFile(files.copy)) {
    Attempt([&] {
      if (!platform::IsLockedByConnection(files.copy)) platform::RemoveFile(files.copy);
    });
  }
}

}  // namespace

StartOutcome StartConversion(const std::string& source_path, const std::string& target_path,
                             const std::string& template_path, const std::function<bool()>& go_on) {
  try {
    if (!platform::PassesSourceTest(source_path)) return StartRefusal{SourceRefusal(source_path)};
    const TargetFiles files{target_path, jet::LockFilePath(target_path),
                            jet::Database::TransactionCopyPath(target_path)};
    PreparedTarget prepared{target_path, LookAndHold(files, source_path, template_path)};
    // One that holds the target but not its lock file: a connection through another name of
    // the same file, or on Windows a program that keeps the file to itself. A target that
    // cannot be tested is taken as held.
    bool held = true;
    Attempt([&] { held = platform::IsLockedByConnection(target_path); });
    if (held) throw Refused("the target " + target_path + " is in use by another program");
    if (go_on && !go_on()) throw Refused("the start was interrupted before anything was removed");
    RemoveOldTarget(files);
    if (platform::PassesTargetTest(target_path)) {
      throw Refused("cannot remove the existing target \"" + target_path +
                    "\" (in use, or not permitted)");
    }
    return prepared;
  } catch (const Refused& refusal) {
    return StartRefusal{refusal.what()};
  } catch (const std::exception& failure) {
    return StartRefusal{std::string("cannot look at the target's files: ") + failure.what()};
  }
}

}  // namespace velmora
