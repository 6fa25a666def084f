#include "convert/old_target.h"

#include <cstddef>

#include "jet/ado.h"
#include "platform/files.h"

namespace velmora {

namespace {

// The lock file's name takes the place of the target's last three characters.
constexpr std::size_t kReplacedCharacters = 3;
constexpr char kLockSuffix[] = "ldb";

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

template <typename Step>
void Attempt(Step step) {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

std::string LockFilePath(const std::string& target_path) {
  // Characters, not bytes: a path ending in Chinese loses three whole characters.
  std::size_t cut = target_path.size();
  for (std::size_t removed = 0; removed < kReplacedCharacters; ++removed) {
    if (cut == 0) return {};
    --cut;
    while (cut > 0 && IsUtf8Continuation(target_path[cut])) --cut;
  }
  return target_path.substr(0, cut) + kLockSuffix;
}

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
  const std::string lock_path = LockFilePath(target_path);
  if (lock_path.empty()) return;
  Attempt([&] { platform::SetNormalAttributes(lock_path); });
  Attempt([&] { platform::RemoveFile(lock_path); });
}

}  // namespace velmora
