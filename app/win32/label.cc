#include "app/win32/label.h"

#include <algorithm>
#include <vector>

#include "app/win32/text_drawing.h"
#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

constexpr UINT kTextFormat = DT_TOP | DT_WORDBREAK | DT_NOPREFIX;

UINT AlignmentFormat(Label::Alignment alignment) {
  switch (alignment) {
    case Label::Alignment::kCentre:
      return DT_CENTER;
    case Label::Alignment::kRight:
      return DT_RIGHT;
    case Label::Alignment::kLeft:
      break;
  }
  return DT_LEFT;
}

}  // namespace

Label::~Label() {
  if (buffer_ != nullptr) {
    SelectObject(buffer_, buffer_old_pixels_);
    DeleteObject(buffer_pixels_);
    DeleteDC(buffer_);
  }
  if (ground_ != nullptr) DeleteObject(ground_);
}

void Label::Create(Wnd& parent, const CreateArgs& args) {
  text_ = Wide(args.text);
  text_colour_ = args.text_colour;
  if (args.ground) ground_ = CreateSolidBrush(*args.ground);
  format_ = kTextFormat | AlignmentFormat(args.alignment);
  // Without SS_NOTIFY a static control lets the mouse through to what lies beneath.
  CreateControl(parent, ControlArgs{.class_name = L"STATIC",
                                    .text = args.text,
                                    .style = WS_VISIBLE | WS_CLIPSIBLINGS | SS_OWNERDRAW |
                                             (args.enabled ? 0u : static_cast<DWORD>(WS_DISABLED)),
                                    .id = args.id});
}

void Label::SetFont(HFONT font) {
  font_ = font;
  Wnd::SetFont(font);
}

RECT Label::PlaceInParent() const {
  const Bounds place = Place();
  return RECT{place.left, place.top, place.left + place.width, place.top + place.height};
}

void Label::Repaint(const RECT& where) const {
  for (HWND above = hwnd(); above != nullptr; above = GetWindow(above, GW_HWNDPREV)) {
    const auto* label = dynamic_cast<const Label*>(From(above));
    if (label == nullptr) continue;
    const RECT place = label->PlaceInParent();
    RECT overlap{};
    if (!IntersectRect(&overlap, &place, &where)) continue;
    OffsetRect(&overlap, -place.left, -place.top);
    InvalidateRect(above, &overlap, FALSE);
  }
}

void Label::SetCaption(std::string_view text) {
  std::wstring wide = Wide(text);
  if (wide == text_) return;
  text_ = std::move(wide);
  Repaint(PlaceInParent());
}

void Label::SetWidth(int width) {
  const RECT before = PlaceInParent();
  if (before.right - before.left == width) return;
  // Repainted below where it is needed: moving a window costs some milliseconds under wine
  // when the system repaints everything it touched, and the fill moves with every frame.
  SetWindowPos(hwnd(), nullptr, 0, 0, width, before.bottom - before.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
  const RECT after = PlaceInParent();
  if (after.right < before.right) {
    // What the label no longer covers shows what lies beneath it again.
    const RECT vacated{after.right, before.top, before.right, before.bottom};
    RedrawWindow(GetParent(hwnd()), &vacated, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  RECT both{};
  UnionRect(&both, &before, &after);
  Repaint(both);
}

void Label::SetLabelEnabled(bool enabled) {
  if (IsEnabled() == enabled) return;
  SetEnabled(enabled);
  Repaint(PlaceInParent());
}

void Label::PaintInto(HDC dc) const {
  RECT place = PlaceInParent();
  if (ground_ != nullptr) FillRect(dc, &place, ground_);
  if (text_.empty()) return;
  const int saved = SaveDC(dc);
  SelectObject(dc, font_);
  DrawControlText(dc, text_, place, format_, text_colour_, IsEnabled());
  RestoreDC(dc, saved);
}

LRESULT Label::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The text lives here rather than in the window's text, which the system keeps in the
  // window server and which costs about a millisecond to set under wine; a counter set every
  // frame cannot afford that. Other programs (screen readers) still ask by these messages.
  switch (message) {
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text_.size());
    case WM_GETTEXT: {
      const auto room = static_cast<std::size_t>(wparam);
      auto* into = reinterpret_cast<wchar_t*>(lparam);
      if (room == 0 || into == nullptr) return 0;
      const std::size_t copied = std::min(room - 1, text_.size());
      text_.copy(into, copied);
      into[copied] = L'\0';
      return static_cast<LRESULT>(copied);
    }
    default:
      break;
  }
  return Wnd::OnMessage(message, wparam, lparam);
}

bool Label::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const RECT place = PlaceInParent();
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  if (width <= 0 || height <= 0) return true;
  const HWND parent = GetParent(hwnd());

  // Drawn off screen in the parent's coordinates, then copied at once, so it never flickers.
  if (buffer_ == nullptr || buffer_size_.cx != width || buffer_size_.cy != height) {
    if (buffer_ == nullptr) {
      buffer_ = CreateCompatibleDC(item.hDC);
    } else {
      SelectObject(buffer_, buffer_old_pixels_);
      DeleteObject(buffer_pixels_);
    }
    buffer_pixels_ = CreateCompatibleBitmap(item.hDC, width, height);
    buffer_old_pixels_ = SelectObject(buffer_, buffer_pixels_);
    buffer_size_ = SIZE{width, height};
  }
  const HDC buffer = buffer_;
  SetViewportOrgEx(buffer, -place.left, -place.top, nullptr);

  if (ground_ == nullptr) {
    // What lies beneath: the parent's background, then the labels below this one, lowest
    // first, each painting what it shows.
    SendMessageW(parent, WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer), 0);
    std::vector<const Label*> beneath;
    for (HWND below = GetWindow(hwnd(), GW_HWNDNEXT); below != nullptr;
         below = GetWindow(below, GW_HWNDNEXT)) {
      const auto* label = dynamic_cast<const Label*>(From(below));
      if (label == nullptr || !IsWindowVisible(below)) continue;
      RECT overlap{};
      const RECT other = label->PlaceInParent();
      if (IntersectRect(&overlap, &other, &place)) beneath.push_back(label);
    }
    for (auto it = beneath.rbegin(); it != beneath.rend(); ++it) (*it)->PaintInto(buffer);
  }
  PaintInto(buffer);

  SetViewportOrgEx(buffer, 0, 0, nullptr);
  BitBlt(item.hDC, item.rcItem.left, item.rcItem.top, width, height, buffer, 0, 0, SRCCOPY);
  return true;
}

}  // namespace velmora::app::win32
