// What a start may do to the files that a target path names, decided in one place for the
// window and velmora-convert, before anything is removed or created: the target, its lock
// file and the engine's transaction copy are replaced only when each is missing or a regular
// file that is neither the source nor the template, and the target is then held for the whole
// run, so that no second start or connection gets in between.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "target/prepare_target.h"

namespace jet {
class LockFileHold;
}

namespace velmora {

// A start that must not go on; what() says why, for a terminal.
class TargetRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files a run removes or creates for one target path.
struct TargetFiles {
  std::string target;
  std::string lock;  // empty when the path is too short to have a lock file
  std::string copy;  // the transaction copy; empty when the path has no file name
};
// The names of the files of target_path, derived from the path alone: nothing is looked at,
// and nothing fails.
TargetFiles FilesOfTarget(const std::string& target_path);

// A start's hold on its target, from before the old target is removed until the run is over:
// the target's lock file, held, which the run's connection shares. Dropping it removes the
// lock file. Empty for a target without a lock file, or one whose lock file cannot be made
// (the run then fails to make the target too).
class TargetHold {
 public:
  TargetHold();
  ~TargetHold();
  TargetHold(TargetHold&&) noexcept;
  TargetHold& operator=(TargetHold&&) noexcept;

 private:
  friend TargetHold HoldTarget(const std::string&, const std::string&, const std::string&);
  std::shared_ptr<jet::LockFileHold> lock_;
};

// Resolves the target's files, identity being the file's (the same file however spelled),
// and refuses, throwing TargetRefused, when any of them is the source or the template, is a
// folder, a symbolic link (never followed, never replaced), a device, a FIFO or a socket, when
// the lock file would be the target itself or is not a lock file, when the transaction copy's
// name is one the file system would refuse, or when the target is in use. Nothing has been
// changed then, save a stale lock file taken over before the target turned out to be in use by
// another program. Otherwise holds the target.
TargetHold HoldTarget(const std::string& source_path, const std::string& target_path,
                      const std::string& template_path = TemplatePath());

}  // namespace velmora
