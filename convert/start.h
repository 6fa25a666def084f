// The start of a conversion: what may happen to the files at a target path, decided in one
// place for the window and velmora-convert. One call looks at the source and the target's
// files, holds the target and removes the old one, and hands back either the target ready
// for the run or the reason why there is none. Only the target, its lock file and the
// engine's transaction copy beside it are ever removed, and each only when it is missing or a
// regular file that is neither the source nor the template.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace jet {
class LockFileHold;
}

namespace velmora {

// A target made ready for the run: held, and nothing at its name or at its transaction copy's.
struct PreparedTarget {
  std::string target;
  // The start's hold on the target, kept until the run is over: its lock file, which the
  // run's connection shares, so that no second start or connection gets in between. Letting
  // go of the last owner removes the lock file. Null for a target without a lock file, or one
  // whose lock file cannot be made (making the target then fails too).
  std::shared_ptr<jet::LockFileHold> hold;
};

// A start that does not go on. Nothing has been removed or created, save a stale lock file
// taken over before the target turned out to be in use, or before go_on said no.
struct StartRefusal {
  std::string reason;  // for a terminal; the window shows nothing
};

using StartOutcome = std::variant<PreparedTarget, StartRefusal>;

// The start, in this order:
//  1. the source test: source_path names an existing ordinary file, neither a folder nor
//     hidden nor system;
//  2. the target's files are looked at, identity being the file's (the same file however
//     spelled, a hard link included): the target, its lock file and the transaction copy must
//     each be missing or a regular file that is not the source, the template or another of
//     them; never a folder, a symbolic link (neither followed nor replaced), a device, a FIFO
//     or a socket. The target must not be its own lock file (a name ending in "ldb" in any
//     letter case), the lock file must be a lock file (whole 64-byte records), and the file
//     system must take the copy's name;
//  3. the hold: the lock file is held, a stale one taken over; another start's or
//     connection's hold refuses the start as in use, and leaves the lock file as it is;
//  4. held?: a lock on the target itself (a connection through another name of the file, or
//     on Windows a program that keeps it to itself) refuses the start as in use;
//  5. go_on, when given, is asked: false ends the start here, nothing removed;
//  6. the old target is removed (its attributes set to normal, then deleted) and so is a
//     stale transaction copy, every failure ignored; the lock file, held, goes with the hold;
//  7. the target test: a target still there could not be removed, and refuses the start.
// Never throws: a file that cannot be looked at refuses the start.
StartOutcome StartConversion(const std::string& source_path, const std::string& target_path,
                             const std::string& template_path,
                             const std::function<bool()>& go_on = {});

}  // namespace velmora
