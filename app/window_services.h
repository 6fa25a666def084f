// What the window calls outside itself: the start and the run. The window takes them as
// functions so that tests can drive it without a real conversion.
#pragma once

#include <functional>
#include <string>

#include "convert/run_host.h"
#include "convert/start.h"
#include "source/reading_state.h"

namespace velmora::app {

struct WindowServices {
  // The start on the source and the target path: the target prepared for the run, or a
  // refusal, which the window keeps to itself.
  std::function<StartOutcome(const std::string&, const std::string&)> start;
  // The run into the target that the start prepared.
  std::function<void(RunHost&, ReadingState&, PreparedTarget)> convert_database;
};

// The real ones: StartConversion with the template beside the program, and ConvertDatabase.
WindowServices DefaultServices();

}  // namespace velmora::app
