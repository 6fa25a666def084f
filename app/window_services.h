// What the window calls outside itself: the run and the file services of the start command.
// The window takes them as functions so that tests can drive it without a real conversion.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "convert/run_host.h"
#include "convert/target_hold.h"
#include "source/reading_state.h"

namespace velmora::app {

struct WindowServices {
  std::function<void(RunHost&, ReadingState&)> convert_database;
  std::function<bool(const std::string&)> passes_source_test;
  std::function<bool(const std::string&)> passes_target_test;
  // Before anything is removed or created: no hold, a silent refusal, when the target's files
  // are not ours to replace (the source, the template, a folder, a link, a device, a FIFO, a
  // name ending in "ldb") or the target is in use; otherwise the hold on the target, kept
  // until the run is over. Takes the source and the target path.
  std::function<std::optional<TargetHold>(const std::string&, const std::string&)> hold_target;
  // Removes the target and its lock file, ignoring every failure.
  std::function<void(const std::string&)> remove_old_target;
  // True while a database connection, ours or another program's, holds the file.
  std::function<bool(const std::string&)> is_database_held;
};

// The real ones: ConvertDatabase, the platform's two tests, HoldTarget, RemoveOldTarget and
// the engine's lock test.
WindowServices DefaultServices();

}  // namespace velmora::app
