// The window's class name and the identifiers of its controls, shared by the window and by
// the tests that find the controls from outside the program.
#pragma once

namespace velmora::app::win32 {

inline constexpr wchar_t kWindowClass[] = L"VelmoraIPMain";

inline constexpr int kPathOriId = 101;
inline constexpr int kPathTargetId = 102;
inline constexpr int kOpenDiag1Id = 103;
inline constexpr int kOpenDiag2Id = 104;
inline constexpr int kOperationId = 105;
inline constexpr int kAboutId = 106;
inline constexpr int kDBoriId = 107;
inline constexpr int kDBtargetId = 108;
inline constexpr int kBarStateId = 109;
inline constexpr int kBarBackId = 110;
inline constexpr int kBarForeId = 111;
inline constexpr int kBarTextId = 112;

}  // namespace velmora::app::win32
