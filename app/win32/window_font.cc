#include "app/win32/window_font.h"

#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

constexpr char kFaceName[] = "宋体";
constexpr int kPoints = 9;
constexpr int kLayoutDotsPerInch = 96;
constexpr int kPointsPerInch = 72;
constexpr BYTE kGb2312CharacterSet = 134;

}  // namespace

HFONT CreateWindowFont(bool bold) {
  // A negative height asks for the character height, as point sizes mean it.
  const int height = -MulDiv(kPoints, kLayoutDotsPerInch, kPointsPerInch);
  return CreateFontW(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                     kGb2312CharacterSet, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                     DEFAULT_PITCH | FF_DONTCARE, Wide(kFaceName).c_str());
}

}  // namespace velmora::app::win32
