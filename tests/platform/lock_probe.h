// Exit codes of the lock probe, shared by the probe and the tests that start it.
#pragma once

namespace velmora::testing {

constexpr int kProbeYes = 10;    // locked (locked) or lock taken (trylock)
constexpr int kProbeNo = 11;     // not locked, or lock refused
constexpr int kProbeError = 12;  // the file services failed
constexpr int kProbeUsage = 13;  // unknown command

}  // namespace velmora::testing
