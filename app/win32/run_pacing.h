// How often a run, which lets the window process its events once per range, actually asks
// the system for them, and how often it repaints the progress. Asking costs little on Windows
// but some 60 microseconds under wine, against a few nanoseconds for reading the tick count;
// so the run asks at its first range and then whenever the tick has moved on, which still
// handles every event within one tick of its arrival. Both take the tick in milliseconds.
#pragma once

#include <cstdint>

namespace velmora::app::win32 {

class MessagePacer {
 public:
  // The next Due is true: called whenever the message loop hands out a message, so that a
  // run started by that message asks at its first range.
  void Restart() { asked_ = false; }
  // True at the first call after Restart, then whenever tick differs from the last true one.
  bool Due(std::uint64_t tick) {
    if (asked_ && tick == last_asked_) return false;
    asked_ = true;
    last_asked_ = tick;
    return true;
  }

 private:
  bool asked_ = false;
  std::uint64_t last_asked_ = 0;
};

class FramePacer {
 public:
  // frame_milliseconds: the time between two frames of the screen, at least 1.
  explicit FramePacer(std::uint64_t frame_milliseconds) : frame_(frame_milliseconds) {}
  // True at the first call, then once at least a frame has passed since the last true one.
  bool Due(std::uint64_t tick) {
    if (shown_ && tick - last_shown_ < frame_) return false;
    shown_ = true;
    last_shown_ = tick;
    return true;
  }

 private:
  std::uint64_t frame_;
  bool shown_ = false;
  std::uint64_t last_shown_ = 0;
};

// The milliseconds between frames at a refresh rate in hertz; a rate the display cannot
// have (the system says 0 or 1 for "the hardware's default") counts as 60.
std::uint64_t FrameMilliseconds(int refresh_hertz);

}  // namespace velmora::app::win32
