#include "app/win32/ipmain.h"

#include <cmath>

#include "app/texts.h"
#include "app/win32/control_ids.h"
#include "app/win32/file_dialog.h"
#include "app/win32/resource_ids.h"
#include "app/win32/wide.h"
#include "app/win32/window_font.h"

namespace velmora::app::win32 {

namespace {

// Client area and places of the controls, in pixels (15 twips each).
constexpr int kClientWidth = 350;
constexpr int kClientHeight = 107;
constexpr Bounds kDBoriPlace{10, 10, 85, 15};
constexpr Bounds kPathOriPlace{100, 5, 190, 20};
constexpr Bounds kOpenDiag1Place{295, 5, 50, 20};
constexpr Bounds kDBtargetPlace{10, 35, 85, 15};
constexpr Bounds kPathTargetPlace{100, 30, 190, 20};
constexpr Bounds kOpenDiag2Place{295, 30, 50, 20};
constexpr Bounds kBarStatePlace{5, 60, 250, 20};
constexpr Bounds kBarPlace{5, 80, 250, 15};  // BarBack, BarFore and BarText alike
constexpr Bounds kOperationPlace{260, 70, 40, 25};
constexpr Bounds kAboutPlace{305, 70, 40, 25};
// The fill at rest, before the first run.
constexpr int kRestingFillWidth = 1;

// Colours, as RGB.
constexpr COLORREF kWindowBlue = RGB(48, 150, 252);
constexpr COLORREF kYellow = RGB(255, 255, 0);
constexpr COLORREF kLightOrange = RGB(255, 192, 128);
constexpr COLORREF kSilver = RGB(192, 192, 192);
constexpr COLORREF kMaroon = RGB(128, 0, 0);
constexpr COLORREF kLightCyan = RGB(128, 255, 255);

// A fixed single border with a title bar and the close box, no minimize or maximize box.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// Posted by Close, so that the window is destroyed from the message loop rather than from
// inside the click that is still on the stack.
constexpr UINT kCloseForGood = WM_APP + 1;

// A width in pixels no window can exceed; any fill of the bar lies far below it.
constexpr float kWidestFill = 32767.0f;

int DrawnFillWidth(float pixels) {
  if (!(pixels > 0.0f)) return 0;
  return static_cast<int>(std::lround(pixels < kWidestFill ? pixels : kWidestFill));
}

int ScreenRefreshRate() {
  const HDC screen = GetDC(nullptr);
  const int rate = GetDeviceCaps(screen, VREFRESH);
  ReleaseDC(nullptr, screen);
  return rate;
}

// The window, frame included, whose client area has the designed size, in the middle of the
// primary screen's work area.
Bounds CentredWindow() {
  RECT frame{0, 0, kClientWidth, kClientHeight};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  return Bounds{work.left + (work.right - work.left - width) / 2,
                work.top + (work.bottom - work.top - height) / 2, width, height};
}

}  // namespace

IPMain::IPMain(WindowServices services)
    : frame_pacer_(FrameMilliseconds(ScreenRefreshRate())), logic_(*this, std::move(services)) {}

IPMain::~IPMain() {
  // Destroyed while every control and handler is still there to see it.
  if (hwnd() != nullptr) DestroyWindow(hwnd());
  if (font_ != nullptr) DeleteObject(font_);
  if (bold_font_ != nullptr) DeleteObject(bold_font_);
  if (background_ != nullptr) DeleteObject(background_);
  if (icon_ != nullptr) DestroyIcon(icon_);
  if (small_icon_ != nullptr) DestroyIcon(small_icon_);
}

bool IPMain::Create(int show_command) {
  background_ = CreateSolidBrush(kWindowBlue);
  font_ = CreateWindowFont(false);
  bold_font_ = CreateWindowFont(true);
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VELMORA_ICON_ID), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                        LR_DEFAULTCOLOR));
  small_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VELMORA_ICON_ID),
                                              IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));

  CreateTopLevel(TopLevelArgs{.class_name = kWindowClass,
                              .title = kWindowCaption,
                              .style = kWindowStyle,
                              .ex_style = kWindowExStyle,
                              .bounds = CentredWindow()});
  if (hwnd() == nullptr) return false;
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  CreateControls();
  StackControls();
  logic_.Load();
  ShowWindow(hwnd(), show_command);
  UpdateWindow(hwnd());
  return true;
}

void IPMain::CreateControls() {
  db_ori_.Create(*this, Label::CreateArgs{.text = kSourceLabel,
                                          .bounds = kDBoriPlace,
                                          .id = kDBoriId,
                                          .font = font_,
                                          .text_colour = kYellow,
                                          .alignment = Label::Alignment::kRight});
  db_target_.Create(*this, Label::CreateArgs{.text = kTargetLabel,
                                             .bounds = kDBtargetPlace,
                                             .id = kDBtargetId,
                                             .font = font_,
                                             .text_colour = kYellow,
                                             .alignment = Label::Alignment::kRight});
  path_ori_.Create(*this,
                   Edit::CreateArgs{.bounds = kPathOriPlace, .id = kPathOriId, .font = font_});
  path_target_.Create(
      *this, Edit::CreateArgs{.bounds = kPathTargetPlace, .id = kPathTargetId, .font = font_});
  open_diag1_.Create(*this, Button::CreateArgs{.caption = kBrowseCaption,
                                               .bounds = kOpenDiag1Place,
                                               .id = kOpenDiag1Id,
                                               .face = kLightCyan,
                                               .font = font_});
  open_diag2_.Create(*this, Button::CreateArgs{.caption = kChooseCaption,
                                               .bounds = kOpenDiag2Place,
                                               .id = kOpenDiag2Id,
                                               .face = kLightCyan,
                                               .font = font_});
  operation_.Create(*this, Button::CreateArgs{.caption = kStartCaption,
                                              .bounds = kOperationPlace,
                                              .id = kOperationId,
                                              .face = kLightCyan,
                                              .font = bold_font_});
  about_.Create(*this, Button::CreateArgs{.caption = kAboutCaption,
                                          .bounds = kAboutPlace,
                                          .id = kAboutId,
                                          .face = kLightCyan,
                                          .font = font_});
  bar_state_.Create(*this, Label::CreateArgs{.bounds = kBarStatePlace,
                                             .id = kBarStateId,
                                             .font = bold_font_,
                                             .text_colour = kLightOrange,
                                             .alignment = Label::Alignment::kCentre,
                                             .enabled = false});
  bar_back_.Create(*this,
                   Label::CreateArgs{
                       .bounds = kBarPlace, .id = kBarBackId, .ground = kSilver, .enabled = false});
  bar_fore_.Create(*this, Label::CreateArgs{.bounds = Bounds{kBarPlace.left, kBarPlace.top,
                                                             kRestingFillWidth, kBarPlace.height},
                                            .id = kBarForeId,
                                            .ground = kLightOrange,
                                            .enabled = false});
  bar_text_.Create(*this, Label::CreateArgs{.bounds = kBarPlace,
                                            .id = kBarTextId,
                                            .font = bold_font_,
                                            .text_colour = kMaroon,
                                            .alignment = Label::Alignment::kCentre});

  tooltip_.Create(*this);
  tooltip_.Add(open_diag1_, kBrowseTip);
  tooltip_.Add(open_diag2_, kChooseTip);
  tooltip_.Add(about_, kAboutTip);

  operation_.on_click = [this] { logic_.OperationClick(); };
  open_diag1_.on_click = [this] { logic_.OpenDiag1Click(); };
  open_diag2_.on_click = [this] { logic_.OpenDiag2Click(); };
  about_.on_click = [this] { logic_.AboutClick(); };
  path_ori_.on_file_dropped = [this](const std::string& path) {
    logic_.FileDropped(Control::kPathOri, path);
  };
  path_target_.on_file_dropped = [this](const std::string& path) {
    logic_.FileDropped(Control::kPathTarget, path);
  };
}

void IPMain::StackControls() {
  // One order, from the top down, gives both the focus order (Tab walks down it) and the
  // stacking of the bar: BarText over BarFore over BarBack.
  const Wnd* const top_down[] = {&path_ori_,  &path_target_, &open_diag1_, &open_diag2_,
                                 &operation_, &about_,       &db_ori_,     &db_target_,
                                 &bar_state_, &bar_text_,    &bar_fore_,   &bar_back_};
  HWND above = HWND_TOP;
  for (const Wnd* control : top_down) {
    SetWindowPos(control->hwnd(), above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = control->hwnd();
  }
}

int IPMain::RunMessageLoop() {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
    message_pacer_.Restart();
    Dispatch(message);
  }
  return static_cast<int>(message.wParam);
}

void IPMain::Dispatch(MSG& message) {
  if (hwnd() != nullptr && IsDialogMessageW(hwnd(), &message)) return;
  TranslateMessage(&message);
  DispatchMessageW(&message);
}

Wnd* IPMain::ControlWnd(Control control) {
  switch (control) {
    case Control::kPathOri:
      return &path_ori_;
    case Control::kPathTarget:
      return &path_target_;
    case Control::kOpenDiag1:
      return &open_diag1_;
    case Control::kOpenDiag2:
      return &open_diag2_;
    case Control::kOperation:
      return &operation_;
    case Control::kAbout:
      return &about_;
    case Control::kBarState:
      return &bar_state_;
    case Control::kBarText:
      return &bar_text_;
  }
  return nullptr;
}

std::string IPMain::Text(Control control) {
  const Wnd* wnd = ControlWnd(control);
  return wnd != nullptr ? wnd->Text() : std::string();
}

void IPMain::SetText(Control control, const std::string& text) {
  switch (control) {
    case Control::kBarState:
      bar_state_.SetCaption(text);
      return;
    case Control::kBarText:
      bar_text_.SetCaption(text);
      return;
    case Control::kOperation:
    case Control::kOpenDiag1:
    case Control::kOpenDiag2:
    case Control::kAbout:
      static_cast<Button*>(ControlWnd(control))->SetCaption(text);
      return;
    case Control::kPathOri:
    case Control::kPathTarget:
      ControlWnd(control)->SetText(text);
      return;
  }
}

void IPMain::SetEnabled(Control control, bool enabled) {
  if (control == Control::kBarState) {
    bar_state_.SetLabelEnabled(enabled);
  } else if (control == Control::kBarText) {
    bar_text_.SetLabelEnabled(enabled);
  } else if (Wnd* wnd = ControlWnd(control)) {
    wnd->SetEnabled(enabled);
  }
}

void IPMain::SetFillWidth(float pixels) { bar_fore_.SetWidth(DrawnFillWidth(pixels)); }

void IPMain::ProcessEvents() {
  if (!message_pacer_.Due(GetTickCount64())) return;
  MSG message{};
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Left for the message loop, which ends the program once the run has returned.
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    Dispatch(message);
  }
}

bool IPMain::RepaintDue() { return frame_pacer_.Due(GetTickCount64()); }

void IPMain::ShowMessage(MessageIcon icon, const std::string& title, const std::string& text) {
  const UINT kind = icon == MessageIcon::kCritical ? MB_ICONERROR : MB_ICONINFORMATION;
  MessageBoxW(hwnd(), Wide(text).c_str(), Wide(title).c_str(), MB_OK | kind);
}

std::string IPMain::ShowFileDialog(const FileDialogRequest& request) {
  return win32::ShowFileDialog(hwnd(), request);
}

std::string IPMain::DecimalSeparator() {
  wchar_t separator[LOCALE_NAME_MAX_LENGTH] = {};
  if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator,
                      LOCALE_NAME_MAX_LENGTH) <= 0) {
    return ".";
  }
  return Utf8(separator);
}

void IPMain::Close() { PostMessageW(hwnd(), kCloseForGood, 0, 0); }

LRESULT IPMain::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kCloseForGood:
      DestroyWindow(hwnd());
      return 0;
    case WM_ERASEBKGND: {
      // The window's blue, also into the DC of a transparent label that paints what lies
      // beneath it.
      RECT client{};
      GetClientRect(hwnd(), &client);
      FillRect(reinterpret_cast<HDC>(wparam), &client, background_);
      return TRUE;
    }
    default:
      break;
  }
  return Wnd::OnMessage(message, wparam, lparam);
}

bool IPMain::OnClose() {
  if (logic_.CloseRequested()) DestroyWindow(hwnd());
  return true;
}

void IPMain::OnDestroy() { PostQuitMessage(0); }

void IPMain::OnActivate(bool active) {
  if (active) return;
  const HWND focus = GetFocus();
  if (focus != nullptr && IsChild(hwnd(), focus)) focus_ = focus;
}

void IPMain::OnSetFocus() {
  // As a dialog does: the focus goes back to the control that had it, PathOri at first, or,
  // if that one is disabled now, to the next one that can take it.
  HWND target = focus_ != nullptr ? focus_ : path_ori_.hwnd();
  if (!IsWindowEnabled(target)) target = GetNextDlgTabItem(hwnd(), target, FALSE);
  if (target != nullptr) SetFocus(target);
}

}  // namespace velmora::app::win32
