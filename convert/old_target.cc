#include "convert/old_target.h"

#include "jet/ado.h"
#include "jet/database.h"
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

}  // namespace

std::string LockFilePath(const std::string& target_path) { return jet::LockFilePath(target_path); }

void RemoveOldTarget(const std::string& target_path) {
  bool present = false;
  Attempt([&] { present = platform::PassesTargetTest(target_path); });
  if (!present) return;
  // A target that an open connection holds belongs to a run in progress (perhaps of this
  // process, on a platform that lets an open file be deleted): it is not old.
  bool held = true;
  Attempt([&] { held = jet::IsDatabaseHeld(target_path); });
  if (held) return;

  Attempt([&] { platform::SetNormalAttributes(target_path); });
  Attempt([&] { platform::RemoveFile(target_path); });
  // What a killed run of the engine left beside the target goes with it.
  Attempt([&] {
    const std::string copy = jet::Database::TransactionCopyPath(target_path);
    if (platform::PassesTargetTest(copy)) platform::RemoveFile(copy);
  });
  const std::string lock_path = LockFilePath(target_path);
  if (lock_path.empty()) return;
  Attempt([&] { platform::SetNormalAttributes(lock_path); });
  Attempt([&] { platform::RemoveFile(lock_path); });
}

}  // namespace velmora
