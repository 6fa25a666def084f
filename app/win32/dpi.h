// The density of the screen a window is on, and the frame a window has at a density. Windows
// 10 (1607 and later) tells each monitor's density; where the system has no such calls, every
// window is at the system's one density.
#pragma once

#include <windows.h>

namespace velmora::app::win32 {

// The window's dots per inch.
UINT WindowDpi(HWND window);

// The whole window, frame included, whose client area is client at that density; its left
// and top are the frame's offsets from the client area's (negative).
RECT FrameAround(const RECT& client, DWORD style, DWORD ex_style, UINT dpi);

}  // namespace velmora::app::win32
