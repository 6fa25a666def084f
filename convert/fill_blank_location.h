// The blank location filler: an empty local text may receive the maker's name or web host
// name, chosen by a draw from a generator seeded afresh from the clock. A target path holding
// the maker's prefix turns it off.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "source/reading_state.h"

namespace velmora {

// A target path holding this, in any letter case, turns the filler off.
inline constexpr char kMakerPrefix[] = "qel";
// A draw above this gives the host name; below the lower one, the maker's name.
inline constexpr float kUpperThreshold = 0.918034f;
inline constexpr float kLowerThreshold = 0.181966f;
inline constexpr char16_t kMakerName[] = u"Quorvel";
inline constexpr char16_t kMakerHostName[] = u"www.quorvel.com";

// Seeds the generator from the clock and draws one number from [0, 1).
using BlankDraw = std::function<float()>;

// The generator behind the filler. Seeding mixes the clock reading into the generator's
// state rather than replacing it, so blank ranges met within one tick of the clock still get
// draws of their own.
class SeededGenerator {
 public:
  explicit SeededGenerator(std::uint64_t state = 0) : state_(state) {}
  void Seed(float seconds_since_midnight);
  // Uniform in [0, 1), in steps of 2^-24 so that every value is exact in single precision.
  float Draw();

 private:
  std::uint64_t state_;
};

// The current local time of day in seconds, with its fraction, in single precision.
float SecondsSinceMidnight();

// The draw the program uses: a process-wide generator seeded from SecondsSinceMidnight().
float ClockSeededDraw();

// True when target_path contains kMakerPrefix, compared without regard to letter case.
bool HasMakerPrefix(const std::string& target_path);

// May replace state.LocalText when it is empty, unless target_path has the maker's prefix;
// touches nothing else.
void FillBlankLocation(ReadingState& state, const std::string& target_path, const BlankDraw& draw);
// The same for a target already known to lack the prefix, as the run decides once.
void FillBlank(ReadingState& state, const BlankDraw& draw);

}  // namespace velmora
