// The window's font: "宋体", 9 points, character set 134 (GB2312), regular or bold. The window
// is laid out in pixels at 96 dots per inch, so the font has the height 9 points have there,
// 12 pixels, whatever the screen's density.
#pragma once

#include <windows.h>

namespace velmora::app::win32 {

// Null when the system cannot make the font; controls then keep the system's font.
HFONT CreateWindowFont(bool bold);

}  // namespace velmora::app::win32
