#include "app/win32/wnd.h"

#include <commctrl.h>
#include <shellapi.h>

#include <unordered_map>

#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

// Our one subclass of each control.
constexpr UINT_PTR kSubclassId = 1;

// From an HWND to its Wnd. Kept here rather than in a window property: properties live in the
// window server, and under wine every lookup would be a round trip to it. Windows belong to
// the one user-interface thread, so the map needs no lock.
std::unordered_map<HWND, Wnd*>& Windows() {
  static std::unordered_map<HWND, Wnd*> windows;
  return windows;
}

}  // namespace

Wnd::~Wnd() {
  // The derived part is already destroyed here, so the messages this call sends reach Wnd's own
  // handlers, not the overrides. Detach runs before it returns.
  if (hwnd_ != nullptr) DestroyWindow(hwnd_);
}

Wnd* Wnd::From(HWND hwnd) {
  if (hwnd == nullptr) return nullptr;
  const auto found = Windows().find(hwnd);
  return found != Windows().end() ? found->second : nullptr;
}

std::string Wnd::Text() const {
  const int length = GetWindowTextLengthW(hwnd_);
  if (length <= 0) return std::string();
  // One more than the length, for the null that GetWindowTextW writes: 5 characters need 6. The
  // reported length may exceed the real one, so the text is then cut to what was copied.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(hwnd_, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied < 0 ? 0 : copied));
  return Utf8(text);
}

void Wnd::SetText(std::string_view text) { SetWindowTextW(hwnd_, Wide(text).c_str()); }

bool Wnd::IsEnabled() const { return IsWindowEnabled(hwnd_) != FALSE; }

void Wnd::SetEnabled(bool enabled) {
  if (IsEnabled() != enabled) EnableWindow(hwnd_, enabled ? TRUE : FALSE);
}

Bounds Wnd::Place() const {
  RECT rect{};
  GetWindowRect(hwnd_, &rect);
  // Maps the rectangle as two points. A top-level window has no parent here, and a null parent
  // means the screen, so its coordinates stay as they are.
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd_), reinterpret_cast<POINT*>(&rect), 2);
  return Bounds{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

void Wnd::SetPlace(const Bounds& place) {
  SetWindowPos(hwnd_, nullptr, place.left, place.top, place.width, place.height,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void Wnd::SetFont(HFONT font) {
  SendMessageW(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void Wnd::CreateTopLevel(const TopLevelArgs& args) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW known{};
  known.cbSize = sizeof known;
  if (!GetClassInfoExW(instance, args.class_name, &known)) {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = TopLevelProc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.lpszClassName = args.class_name;
    RegisterClassExW(&window_class);
  }
  // The result is not needed: TopLevelProc receives this object through the last argument and
  // attaches it, so the handlers already work for WM_CREATE.
  CreateWindowExW(args.ex_style, args.class_name, Wide(args.title).c_str(), args.style,
                  args.bounds.left, args.bounds.top, args.bounds.width, args.bounds.height, nullptr,
                  nullptr, instance, this);
}

void Wnd::CreateControl(Wnd& parent, const ControlArgs& args) {
  const HWND hwnd = CreateWindowExW(
      args.ex_style, args.class_name, Wide(args.text).c_str(), args.style | WS_CHILD,
      args.bounds.left, args.bounds.top, args.bounds.width, args.bounds.height, parent.hwnd(),
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(args.id)), GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return;
  // Set before the subclass is installed, because DefaultProc chooses by it where a message goes
  // on to.
  is_control_ = true;
  Attach(hwnd);
  SetWindowSubclass(hwnd, ControlProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
}

void Wnd::Attach(HWND hwnd) {
  hwnd_ = hwnd;
  Windows()[hwnd] = this;
}

void Wnd::Detach() {
  // The map and the subclass are both found by hwnd_, so it is cleared last.
  Windows().erase(hwnd_);
  if (is_control_) RemoveWindowSubclass(hwnd_, ControlProc, kSubclassId);
  hwnd_ = nullptr;
}

LRESULT CALLBACK Wnd::TopLevelProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  Wnd* self = From(hwnd);
  // Messages that come before WM_NCCREATE, such as WM_GETMINMAXINFO, find no object yet and get
  // the default treatment below.
  if (self == nullptr && message == WM_NCCREATE) {
    self = static_cast<Wnd*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    self->Attach(hwnd);
  }
  if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
  if (message == WM_NCDESTROY) {
    self->Detach();
    // Uses the hwnd argument, since Detach has just cleared the member that DefaultProc would pass
    // on.
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }
  return self->OnMessage(message, wparam, lparam);
}

LRESULT CALLBACK Wnd::ControlProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR,
                                  DWORD_PTR self_pointer) {
  auto* self = reinterpret_cast<Wnd*>(self_pointer);
  if (message == WM_NCDESTROY) {
    self->Detach();
    return DefSubclassProc(hwnd, message, wparam, lparam);
  }
  return self->OnMessage(message, wparam, lparam);
}

LRESULT Wnd::DefaultProc(UINT message, WPARAM wparam, LPARAM lparam) {
  if (is_control_) return DefSubclassProc(hwnd_, message, wparam, lparam);
  return DefWindowProcW(hwnd_, message, wparam, lparam);
}

LRESULT Wnd::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // lparam names the control for a notification; menus and the dialog keys' IDOK and
      // IDCANCEL come without one, and the window has no use for them.
      if (Wnd* child = From(reinterpret_cast<HWND>(lparam))) {
        if (child->OnCommand(HIWORD(wparam))) return 0;
      }
      break;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
      if (Wnd* child = From(reinterpret_cast<HWND>(lparam))) {
        if (HBRUSH brush = child->OnCtlColor(reinterpret_cast<HDC>(wparam))) {
          // The system does not free this brush; it stays with the child.
          return reinterpret_cast<LRESULT>(brush);
        }
      }
      break;
    case WM_DRAWITEM: {
      const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      if (Wnd* child = From(item->hwndItem)) {
        if (child->OnDrawItem(*item)) return TRUE;
      }
      break;
    }
    case WM_DROPFILES:
      OnDropFiles(reinterpret_cast<HDROP>(wparam));
      return 0;
    case WM_CLOSE:
      if (OnClose()) return 0;
      break;
    case WM_DESTROY:
      OnDestroy();
      break;
    case WM_ACTIVATE:
      // The default procedure still runs afterwards and gives an activated window the focus unless
      // it is minimised, so OnSetFocus can follow.
      OnActivate(LOWORD(wparam) != WA_INACTIVE);
      break;
    case WM_SETFOCUS:
      OnSetFocus();
      break;
    case WM_GETDLGCODE:
      // The control's own answer is fetched first, so that an override can add or remove single
      // codes.
      return OnGetDlgCode(DefaultProc(message, wparam, lparam));
    default:
      break;
  }
  return DefaultProc(message, wparam, lparam);
}

// Frees the memory the system allocated for the drop; an override takes over that duty.
void Wnd::OnDropFiles(HDROP drop) { DragFinish(drop); }

}  // namespace velmora::app::win32
