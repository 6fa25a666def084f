// The conversion run: one call converts the source named by the host into the target named
// by the host, and returns when it has completed, been stopped or failed. No failure passes
// out of it; every way out ends with the completion text and the host back at idle.
#pragma once

#include "convert/run_host.h"
#include "source/reading_state.h"

namespace velmora {

void ConvertDatabase(RunHost& host, ReadingState& state);

}  // namespace velmora
