#include "app/win32/text_drawing.h"

namespace velmora::app::win32 {

namespace {

// The highlight copy of an embossed text lies this far right and down of the text itself.
constexpr int kEmbossShift = 1;

}  // namespace

void DrawControlText(HDC dc, const std::wstring& text, RECT place, UINT format, COLORREF colour,
                     bool enabled) {
  if (text.empty()) return;
  const int length = static_cast<int>(text.size());
  SetBkMode(dc, TRANSPARENT);
  if (enabled) {
    SetTextColor(dc, colour);
    DrawTextW(dc, text.c_str(), length, &place, format);
    return;
  }
  RECT light = place;
  OffsetRect(&light, kEmbossShift, kEmbossShift);
  SetTextColor(dc, GetSysColor(COLOR_3DHILIGHT));
  DrawTextW(dc, text.c_str(), length, &light, format);
  SetTextColor(dc, GetSysColor(COLOR_3DSHADOW));
  DrawTextW(dc, text.c_str(), length, &place, format);
}

}  // namespace velmora::app::win32
