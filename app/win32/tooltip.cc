#include "app/win32/tooltip.h"

#include <commctrl.h>

#include "app/win32/wide.h"

namespace velmora::app::win32 {

Tooltip::~Tooltip() {
  if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

void Tooltip::Create(Wnd& owner) {
  owner_ = owner.hwnd();
  hwnd_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner_,
                          nullptr, GetModuleHandleW(nullptr), nullptr);
}

void Tooltip::Add(Wnd& control, const std::string& text) {
  if (hwnd_ == nullptr) return;
  std::wstring wide = Wide(text);
  TOOLINFOW tool{};
  // The size that every version of the common controls accepts.
  tool.cbSize = TTTOOLINFOW_V2_SIZE;
  // The control itself is the tool; the tooltip watches its mouse messages by itself.
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = owner_;
  tool.uId = reinterpret_cast<UINT_PTR>(control.hwnd());
  tool.lpszText = wide.data();
  SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

}  // namespace velmora::app::win32
