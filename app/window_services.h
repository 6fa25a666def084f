// What the window calls outside itself: the run and the file services of the start command.
// The window takes them as functions so that tests can drive it without a real conversion.
#pragma once

#include <functional>
#include <string>

#include "convert/run_host.h"
#include "source/reading_state.h"

namespace velmora::app {

struct WindowServices {
  std::function<void(RunHost&, ReadingState&)> convert_database;
  std::function<bool(const std::string&)> passes_source_test;
  std::function<bool(const std::string&)> passes_target_test;
  // Removes the target and its lock file, ignoring every failure.
  std::function<void(const std::string&)> remove_old_target;
  // True while a database connection, ours or another program's, holds the file.
  std::function<bool(const std::string&)> is_database_held;
};

// The real ones: ConvertDatabase, the platform's two tests, RemoveOldTarget and the engine's
// lock test.
WindowServices DefaultServices();

}  // namespace velmora::app
