// Exit codes of the lock probe, shared by the probe and the tests that start it.
#pragma once

namespace velmora::testing {

constexpr int kProbeYes = 10;      // locked (locked) or lock taken (trylock)
constexpr int kProbeNo = 11;       // not locked, or lock refused
constexpr int kProbeError = 12;    // the file services failed
constexpr int kProbeUsage = 13;    // unknown command
constexpr int kProbeTimeout = 14;  // hold: nobody removed the marker in time

// "hold PATH" keeps PATH open, readable but neither writable nor deletable by others, from
// the moment it creates PATH + kHeldMarker until that marker is removed.
constexpr char kHeldMarker[] = ".held";

}  // namespace velmora::testing
