#include "convert/fill_blank_location.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <ctime>

namespace velmora {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Fixed-point increment of the generator (the golden ratio of 2^64).
constexpr std::uint64_t kGeneratorIncrement = 0x9E3779B97F4A7C15ull;
// A draw keeps the top 24 bits of the mixed state: a float holds them exactly.
constexpr int kDrawBits = 24;
constexpr float kDrawStep = 0x1p-24f;

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Local seconds since midnight of one whole epoch second; the conversion to local time is
// done at most once per second, since the filler may ask for it for every range.
std::int64_t LocalSecondOfDay(std::time_t epoch_second) {
  static std::time_t cached_epoch = -1;
  static std::int64_t cached_second_of_day = 0;
  if (epoch_second != cached_epoch) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &epoch_second);
#else
    localtime_r(&epoch_second, &local);
#endif
    cached_epoch = epoch_second;
    cached_second_of_day =
        (static_cast<std::int64_t>(local.tm_hour) * 60 + local.tm_min) * 60 + local.tm_sec;
  }
  return cached_second_of_day;
}

}  // namespace

void SeededGenerator::Seed(float seconds_since_midnight) {
  const std::uint64_t seed_bits = std::bit_cast<std::uint32_t>(seconds_since_midnight);
  state_ ^= seed_bits << 32 | seed_bits;
}

float SeededGenerator::Draw() {
  state_ += kGeneratorIncrement;
  std::uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return static_cast<float>(z >> (64 - kDrawBits)) * kDrawStep;
}

float SecondsSinceMidnight() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const auto whole = floor<seconds>(now);
  const double fraction = duration<double>(now - whole).count();
  const std::int64_t second_of_day =
      LocalSecondOfDay(system_clock::to_time_t(time_point_cast<system_clock::duration>(whole))) %
      kSecondsPerDay;
  return static_cast<float>(static_cast<double>(second_of_day) + fraction);
}

float ClockSeededDraw() {
  static SeededGenerator generator(
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  generator.Seed(SecondsSinceMidnight());
  return generator.Draw();
}

bool HasMakerPrefix(const std::string& target_path) {
  const std::size_t prefix_length = std::strlen(kMakerPrefix);
  if (target_path.size() < prefix_length) return false;
  for (std::size_t at = 0; at + prefix_length <= target_path.size(); ++at) {
    std::size_t i = 0;
    while (i < prefix_length && AsciiLower(target_path[at + i]) == kMakerPrefix[i]) ++i;
    if (i == prefix_length) return true;
  }
  return false;
}

void FillBlank(ReadingState& state, const BlankDraw& draw) {
  if (!state.LocalText.empty()) return;
  const float r = draw();
  if (r > kUpperThreshold) {
    state.LocalText = kMakerHostName;
  } else if (r < kLowerThreshold) {
    state.LocalText = kMakerName;
  }
}

void FillBlankLocation(ReadingState& state, const std::string& target_path, const BlankDraw& draw) {
  if (!HasMakerPrefix(target_path)) FillBlank(state, draw);
}

}  // namespace velmora
