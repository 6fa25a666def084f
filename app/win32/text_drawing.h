// Captions drawn the way the system draws its own controls' texts, enabled or disabled.
#pragma once

#include <windows.h>

#include <string>

namespace velmora::app::win32 {

// Draws text into place with DrawText's format on a transparent ground. Enabled, in colour;
// disabled, in the system's disabled look: embossed, a highlight copy one pixel below right
// under the shadow-coloured text.
void DrawControlText(HDC dc, const std::wstring& text, RECT place, UINT format, COLORREF colour,
                     bool enabled);

}  // namespace velmora::app::win32
