// The tooltips of a window's controls: one tooltip control that shows a text while the mouse
// rests on a control that has one.
#pragma once

#include <string>

#include "app/win32/wnd.h"

namespace velmora::app::win32 {

class Tooltip {
 public:
  Tooltip() = default;
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;
  ~Tooltip();

  // Made for owner, which must exist; without it (the system out of windows) Add does nothing.
  void Create(Wnd& owner);
  void Add(Wnd& control, const std::string& text);
  HWND hwnd() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
  HWND owner_ = nullptr;
};

}  // namespace velmora::app::win32
