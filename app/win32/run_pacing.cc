/*
 * Turns a refresh rate into the whole milliseconds between two frames.
 */
#include "app/win32/run_pacing.h"

namespace velmora::app::win32 {

namespace {

constexpr int kSlowestRate = 24;
constexpr int kFastestRate = 480;
constexpr int kDefaultRate = 60;
constexpr std::uint64_t kMillisecondsPerSecond = 1000;

}  // namespace

std::uint64_t FrameMilliseconds(int refresh_hertz) {
  const int rate =
      refresh_hertz >= kSlowestRate && refresh_hertz <= kFastestRate ? refresh_hertz : kDefaultRate;
  // The division rounds down: 60 gives 16, and the fastest accepted rate, 480, still gives 2,
  // never 0.
  return kMillisecondsPerSecond / static_cast<std::uint64_t>(rate);
}

}  // namespace velmora::app::win32
