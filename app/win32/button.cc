#include "app/win32/button.h"

#include "app/win32/text_drawing.h"
#include "app/win32/wide.h"

namespace velmora::app::win32 {

namespace {

// The focus rectangle lies this far inside the edges, as on the system's own buttons.
constexpr int kFocusInset = 4;
// A pressed caption moves this far right and down, as if pushed into the face.
constexpr int kPressedShift = 1;
constexpr UINT kCaptionFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE;

}  // namespace

Button::~Button() {
  if (face_ != nullptr) DeleteObject(face_);
}

void Button::Create(Wnd& parent, const CreateArgs& args) {
  face_ = CreateSolidBrush(args.face);
  CreateControl(parent, ControlArgs{.class_name = L"BUTTON",
                                    .text = args.caption,
                                    .style = WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW,
                                    .id = args.id});
}

void Button::SetFont(HFONT font) {
  font_ = font;
  Wnd::SetFont(font);
}

void Button::SetCaption(const std::string& caption) {
  SetText(caption);
  InvalidateRect(hwnd(), nullptr, FALSE);
}

LRESULT Button::OnMessage(UINT message, WPARAM wparam, LPARAM lparam) {
  // The dialog keys make the button they leave a plain push button again, which would lose
  // the face; the black frame of the button Enter presses follows the focus here anyway.
  if (message == BM_SETSTYLE) {
    if (lparam != 0) InvalidateRect(hwnd(), nullptr, FALSE);
    return 0;
  }
  return Wnd::OnMessage(message, wparam, lparam);
}

bool Button::OnCommand(WORD notification) {
  // An owner-drawn button reports the second click of a double click as BN_DOUBLECLICKED
  // instead of BN_CLICKED; to the user it is a second press.
  if (notification != BN_CLICKED && notification != BN_DOUBLECLICKED) return false;
  if (on_click) on_click();
  return true;
}

LRESULT Button::OnGetDlgCode(LRESULT standard) {
  // The focused button is the one Enter presses, as in every dialog of the system; with the
  // focus anywhere else Enter presses nothing, since the window has no default button.
  if (GetFocus() == hwnd()) return standard | DLGC_DEFPUSHBUTTON;
  return standard;
}

bool Button::OnDrawItem(const DRAWITEMSTRUCT& item) {
  const HDC dc = item.hDC;
  RECT rect = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const bool enabled = (item.itemState & ODS_DISABLED) == 0;

  if (focused) {
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    InflateRect(&rect, -1, -1);
  }
  FillRect(dc, &rect, face_);
  DrawEdge(dc, &rect, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

  const int saved = SaveDC(dc);
  SelectObject(dc, font_);
  RECT caption_place = rect;
  if (pressed) OffsetRect(&caption_place, kPressedShift, kPressedShift);
  const UINT format = kCaptionFormat | ((item.itemState & ODS_NOACCEL) != 0 ? DT_HIDEPREFIX : 0);
  DrawControlText(dc, Wide(Text()), caption_place, format, GetSysColor(COLOR_BTNTEXT), enabled);
  RestoreDC(dc, saved);

  if (focused && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    RECT focus = item.rcItem;
    InflateRect(&focus, -kFocusInset, -kFocusInset);
    DrawFocusRect(dc, &focus);
  }
  return true;
}

}  // namespace velmora::app::win32
