#include "app/win32/dpi.h"

#include "app/form.h"

namespace velmora::app::win32 {

namespace {

using GetDpiForWindowCall = UINT(WINAPI*)(HWND);
using AdjustWindowRectExForDpiCall = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

// A call of user32 that older systems lack, or null there.
template <typename Call>
Call SystemCall(const char* name) {
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return nullptr;
  // Through the one function type that converts to every other without a warning.
  return reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

UINT SystemDpi() {
  const HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return static_cast<UINT>(dpi > 0 ? dpi : form::kDesignDotsPerInch);
}

}  // namespace

UINT WindowDpi(HWND window) {
  static const auto get_dpi_for_window = SystemCall<GetDpiForWindowCall>("GetDpiForWindow");
  if (get_dpi_for_window != nullptr && window != nullptr) {
    const UINT dpi = get_dpi_for_window(window);
    if (dpi > 0) return dpi;
  }
  return SystemDpi();
}

RECT FrameAround(const RECT& client, DWORD style, DWORD ex_style, UINT dpi) {
  static const auto adjust_for_dpi =
      SystemCall<AdjustWindowRectExForDpiCall>("AdjustWindowRectExForDpi");
  RECT frame = client;
  if (adjust_for_dpi == nullptr || !adjust_for_dpi(&frame, style, FALSE, ex_style, dpi)) {
    frame = client;
    AdjustWindowRectEx(&frame, style, FALSE, ex_style);
  }
  return frame;
}

}  // namespace velmora::app::win32
