// The window's font as the form designs it ("宋体", 9 points, character set 134, GB2312),
// regular or bold, at a screen's density.
#pragma once

#include <windows.h>

#include "app/form.h"

namespace velmora::app::win32 {

// Null when the system cannot make the font; controls then keep the system's font.
HFONT CreateWindowFont(form::Weight weight, const form::Scale& scale);

}  // namespace velmora::app::win32
