#include "convert/old_target.h"

#include "convert/target_hold.h"
#include "jet/ado.h"
#include "jet/lock_file.h"
#include "platform/files.h"

namespace velmora {

namespace {

template <typename Step>
void Attempt(Step step) {
  try {
    step();
  } catch (...) {
  }
}

bool IsRegularFile(const std::string& path) {
  bool regular = false;
  Attempt([&] { regular = platform::FactsOfName(path).kind == platform::FileKind::kRegular; });
  return regular;
}

}  // namespace

std::string LockFilePath(const std::string& target_path) { return jet::LockFilePath(target_path); }

void RemoveOldTarget(const std::string& target_path) {
  if (!IsRegularFile(target_path)) return;
  // A target that an open connection holds belongs to a run in progress (perhaps of this
  // process, on a platform that lets an open file be deleted): it is not old.
  bool held = true;
  Attempt([&] { held = jet::IsDatabaseHeld(target_path); });
  if (held) return;

  Attempt([&] { platform::SetNormalAttributes(target_path); });
  Attempt([&] { platform::RemoveFile(target_path); });
  // What a killed run of the engine left beside the target goes with it.
  const std::string copy = FilesOfTarget(target_path).copy;
  if (!copy.empty() && IsRegularFile(copy)) {
    Attempt([&] {
      if (!platform::IsLockedByConnection(copy)) platform::RemoveFile(copy);
    });
  }
  jet::RemoveStaleLockFile(target_path);
}

}  // namespace velmora
