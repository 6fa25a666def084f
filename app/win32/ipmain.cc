#include "app/win32/ipmain.h"

#include <algorithm>
#include <vector>

#include "app/texts.h"
#include "app/win32/control_ids.h"
#include "app/win32/dpi.h"
#include "app/win32/file_dialog.h"
#include "app/win32/resource_ids.h"
#include "app/win32/wide.h"
#include "app/win32/window_font.h"

namespace velmora::app::win32 {

namespace {

// A fixed single border with a title bar and the close box, no minimize or maximize box.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kWindowExStyle = 0;

// Posted by Close, so that the window is destroyed from the message loop rather than from
// inside the click that is still on the stack.
constexpr UINT kCloseForGood = WM_APP + 1;

COLORREF Colour(const form::Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

Bounds PlaceAt(const form::Scale& scale, const form::Rect& twips) {
  const form::Rect place = scale.Place(twips);
  return Bounds{place.left, place.top, place.width, place.height};
}

Label::Alignment LabelAlignment(form::Alignment alignment) {
  switch (alignment) {
    case form::Alignment::kCentre:
      return Label::Alignment::kCentre;
    case form::Alignment::kRight:
      return Label::Alignment::kRight;
    case form::Alignment::kLeft:
      break;
  }
  return Label::Alignment::kLeft;
}

// A label as designed; it is placed and given its font by the layout.
Label::CreateArgs LabelArgs(const form::ControlDesign& design, int id) {
  Label::CreateArgs args{.text = design.text,
                         .id = id,
                         .alignment = LabelAlignment(design.alignment),
                         .enabled = design.enabled};
  if (design.text_colour) args.text_colour = Colour(*design.text_colour);
  if (design.ground) args.ground = Colour(*design.ground);
  return args;
}

Button::CreateArgs ButtonArgs(const form::ControlDesign& design, int id) {
  return Button::CreateArgs{.caption = design.text, .id = id, .face = Colour(*design.ground)};
}

int ScreenRefreshRate() {
  const HDC screen = GetDC(nullptr);
  const int rate = GetDeviceCaps(screen, VREFRESH);
  ReleaseDC(nullptr, screen);
  return rate;
}

}  // namespace

IPMain::IPMain(WindowServices services) : logic_(*this, std::move(services)) {}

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
  background_ = CreateSolidBrush(Colour(form::kWindowGround));
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VELMORA_ICON_ID), IMAGE_ICON,
                                        GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                                        LR_DEFAULTCOLOR));
  small_icon_ = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(VELMORA_ICON_ID),
                                              IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));

  // Made hidden on the primary monitor, then laid out at that monitor's density and centred
  // in its work area.
  CreateTopLevel(TopLevelArgs{.class_name = kWindowClass,
                              .title = kWindowCaption,
                              .style = kWindowStyle,
                              .ex_style = kWindowExStyle});
  if (hwnd() == nullptr) return false;
  SendMessageW(hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small_icon_));
  CreateControls();
  StackControls();
  Layout(WindowDpi(hwnd()));
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& work = monitor.rcWork;
  RECT frame{};
  GetWindowRect(hwnd(), &frame);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  SetWindowPos(hwnd(), nullptr, work.left + (work.right - work.left - width) / 2,
               work.top + (work.bottom - work.top - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  logic_.Load();
  ShowWindow(hwnd(), show_command);
  UpdateWindow(hwnd());
  return true;
}

void IPMain::CreateControls() {
  db_ori_.Create(*this, LabelArgs(form::kDBori, kDBoriId));
  db_target_.Create(*this, LabelArgs(form::kDBtarget, kDBtargetId));
  path_ori_.Create(*this, Edit::CreateArgs{.id = kPathOriId});
  path_target_.Create(*this, Edit::CreateArgs{.id = kPathTargetId});
  open_diag1_.Create(*this, ButtonArgs(form::kOpenDiag1, kOpenDiag1Id));
  open_diag2_.Create(*this, ButtonArgs(form::kOpenDiag2, kOpenDiag2Id));
  operation_.Create(*this, ButtonArgs(form::kOperation, kOperationId));
  about_.Create(*this, ButtonArgs(form::kAbout, kAboutId));
  bar_state_.Create(*this, LabelArgs(form::kBarState, kBarStateId));
  bar_back_.Create(*this, LabelArgs(form::kBarBack, kBarBackId));
  bar_fore_.Create(*this, LabelArgs(form::kBarFore, kBarForeId));
  bar_text_.Create(*this, LabelArgs(form::kBarText, kBarTextId));

  tooltip_.Create(*this);
  for (const auto& [design, control] : Controls()) {
    if (design->tooltip != nullptr) tooltip_.Add(*control, design->tooltip);
  }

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

std::array<std::pair<const form::ControlDesign*, Wnd*>, form::kControls.size()> IPMain::Controls() {
  return {{{&form::kDBori, &db_ori_},
           {&form::kPathOri, &path_ori_},
           {&form::kOpenDiag1, &open_diag1_},
           {&form::kDBtarget, &db_target_},
           {&form::kPathTarget, &path_target_},
           {&form::kOpenDiag2, &open_diag2_},
           {&form::kBarState, &bar_state_},
           {&form::kBarBack, &bar_back_},
           {&form::kBarFore, &bar_fore_},
           {&form::kBarText, &bar_text_},
           {&form::kOperation, &operation_},
           {&form::kAbout, &about_}}};
}

void IPMain::StackControls() {
  // One order, from the top down, gives both the focus order (Tab walks down it) and the
  // stacking of the bar: the focus order first, then the other labels, the bar's layers last.
  const auto controls = Controls();
  const auto in = [](const auto& list, const form::ControlDesign* design) {
    return std::find(list.begin(), list.end(), design) != list.end();
  };
  std::vector<const form::ControlDesign*> top_down(form::kFocusOrder.begin(),
                                                   form::kFocusOrder.end());
  for (const form::ControlDesign* design : form::kControls) {
    if (!in(form::kFocusOrder, design) && !in(form::kBarLayers, design)) {
      top_down.push_back(design);
    }
  }
  top_down.insert(top_down.end(), form::kBarLayers.begin(), form::kBarLayers.end());
  HWND above = HWND_TOP;
  for (const form::ControlDesign* design : top_down) {
    const auto found = std::find_if(controls.begin(), controls.end(),
                                    [design](const auto& entry) { return entry.first == design; });
    const HWND control = found->second->hwnd();
    SetWindowPos(control, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    above = control;
  }
}

void IPMain::Layout(UINT dpi) {
  scale_ = form::Scale(static_cast<int>(dpi));
  const HFONT font = CreateWindowFont(form::Weight::kRegular, scale_);
  const HFONT bold_font = CreateWindowFont(form::Weight::kBold, scale_);
  for (const auto& [design, control] : Controls()) {
    Bounds place = PlaceAt(scale_, design->place);
    if (design == &form::kBarFore) place.width = form::DrawnFillWidth(fill_width_, BarPixels());
    control->SetPlace(place);
    control->SetFont(design->weight == form::Weight::kBold ? bold_font : font);
  }
  // The old fonts go once no control uses them.
  if (font_ != nullptr) DeleteObject(font_);
  if (bold_font_ != nullptr) DeleteObject(bold_font_);
  font_ = font;
  bold_font_ = bold_font;
  const Bounds client = PlaceAt(scale_, form::kClientArea);
  const RECT frame =
      FrameAround(RECT{0, 0, client.width, client.height}, kWindowStyle, kWindowExStyle, dpi);
  const auto resize = [this](int width, int height) {
    SetWindowPos(hwnd(), nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  };
  resize(frame.right - frame.left, frame.bottom - frame.top);
  // A system that draws the frame at another density than the window's (wine draws it at
  // the system's) gives another client area: the frame is then sized by what it took.
  RECT got{};
  GetClientRect(hwnd(), &got);
  if (got.right != client.width || got.bottom != client.height) {
    resize(frame.right - frame.left + client.width - got.right,
           frame.bottom - frame.top + client.height - got.bottom);
  }
  RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

int IPMain::BarPixels() const { return scale_.Place(form::kBarBack.place).width; }

int IPMain::RunMessageLoop() {
  MSG message{};
  BOOL got = FALSE;
  while ((got = GetMessageW(&message, nullptr, 0, 0)) != 0) {
    if (got == -1) return 1;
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

void IPMain::SetFillWidth(float pixels) {
  fill_width_ = pixels;
  bar_fore_.SetWidth(form::DrawnFillWidth(pixels, BarPixels()));
}

void IPMain::ProcessEvents() {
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

// Read from the system's shared page: next to nothing, even under wine.
std::uint64_t IPMain::Tick() { return GetTickCount64(); }

int IPMain::RefreshRate() { return ScreenRefreshRate(); }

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
    case WM_DPICHANGED: {
      // Moved to a monitor of another density, or the density changed: laid out again at
      // the new one, where the system suggests.
      const auto* suggested = reinterpret_cast<const RECT*>(lparam);
      SetWindowPos(hwnd(), nullptr, suggested->left, suggested->top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      Layout(HIWORD(wparam));
      return 0;
    }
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
