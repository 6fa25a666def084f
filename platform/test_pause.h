// Tests only: a moment at which a child process can be made to wait, so that a test kills or
// interrupts it exactly there instead of sleeping and hoping. A process started with the
// environment variable VELMORA_PAUSE_AT naming a moment writes "paused at MOMENT" on stderr
// when it reaches that moment, and waits until its standard input ends; every other moment,
// and every process started without the variable, goes straight on.
#pragma once

#include <string_view>

namespace velmora::platform {

void PauseForTesting(std::string_view moment);

}  // namespace velmora::platform
