#include "app/win32/window_font.h"

#include "app/win32/wide.h"

namespace velmora::app::win32 {

HFONT CreateWindowFont(form::Weight weight, const form::Scale& scale) {
  // A negative height asks for the character height, as point sizes mean it.
  const int height = -scale.FontPixels(form::kFontPoints);
  return CreateFontW(height, 0, 0, 0, weight == form::Weight::kBold ? FW_BOLD : FW_NORMAL, FALSE,
                     FALSE, FALSE, static_cast<BYTE>(form::kFontCharacterSet), OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                     Wide(form::kFontFace).c_str());
}

}  // namespace velmora::app::win32
