// Targets made for tests the way the run makes them: PrepareTarget on a reading state that
// holds a new, closed source stream, as the run hands it over before reading the source.
#pragma once

#include <string>

#include "source/reading_state.h"
#include "target/prepare_target.h"

namespace velmora::testing {

// A reading state as the run hands it to PrepareTarget: a new source stream, nothing read.
ReadingState FreshReadingState();

// Makes the target at path from template_path, by default the template the build puts beside
// the test program, and returns the state PrepareTarget left behind.
ReadingState PrepareFreshTarget(const std::string& path,
                                const std::string& template_path = TemplatePath());

}  // namespace velmora::testing
