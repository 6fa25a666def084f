/*
 * Turns fill widths into whole pixels and decides from tick counts when a run handles events and
 * repaints. Each yes records its tick, so asking changes state.
 */
#include "app/form.h"

#include <cmath>

namespace velmora::app::form {

namespace {

constexpr std::uint64_t kMillisecondsPerSecond = 1000;

}  // namespace

// At 120 dots per inch the bar is 313 pixels, so a width of 125 out of 250 gives 156.5, drawn as
// 157.
int DrawnFillWidth(float width, int bar_pixels) {
  // Computed in double, where a full fill, kBarWidth of kBarWidth, is exactly the bar.
  const double drawn = static_cast<double>(width) * bar_pixels / static_cast<double>(kBarWidth);
  if (!(drawn > 0.0)) return 0;  // NaN too
  if (drawn >= bar_pixels) return bar_pixels;
  return static_cast<int>(std::lround(drawn));
}

RunPacing::RunPacing(int refresh_hertz) {
  const int rate = refresh_hertz >= kSlowestRefreshHertz && refresh_hertz <= kFastestRefreshHertz
                       ? refresh_hertz
                       : kDefaultRefreshHertz;
  // Integer division rounds down: 60 hertz gives 16 milliseconds, and 480 still gives 2.
  frame_milliseconds_ = kMillisecondsPerSecond / static_cast<std::uint64_t>(rate);
}

void RunPacing::Restart() {
  events_asked_ = false;
  repainted_ = false;
}

bool RunPacing::EventsDue(std::uint64_t tick) {
  if (events_asked_ && tick == events_tick_) return false;
  events_asked_ = true;
  events_tick_ = tick;
  return true;
}

bool RunPacing::RepaintDue(std::uint64_t tick) {
  if (repainted_ && tick - repaint_tick_ < frame_milliseconds_) return false;
  repainted_ = true;
  repaint_tick_ = tick;
  return true;
}

}  // namespace velmora::app::form
