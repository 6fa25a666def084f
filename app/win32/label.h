// A label: a text on an opaque ground of its own colour, or on no ground at all, in which case
// whatever lies beneath it shows through: the parent's background and the labels below it in
// the stacking order. Labels never take the focus or the mouse. A label is a static control
// that draws itself, so that a transparent one can paint what is beneath it first; a change
// repaints the label and the labels above it that show it through.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/win32/wnd.h"

namespace velmora::app::win32 {

class Label : public Wnd {
 public:
  enum class Alignment { kLeft, kCentre, kRight };

  struct CreateArgs {
    std::string text{};
    int id = 0;
    COLORREF text_colour = RGB(0, 0, 0);
    std::optional<COLORREF> ground{};  // none: transparent
    Alignment alignment = Alignment::kLeft;
    bool enabled = true;
  };

  ~Label() override;
  // Made without a place or a font of its own: the window lays it out (SetPlace, SetFont).
  void Create(Wnd& parent, const CreateArgs& args);

  // Each repaints the label, and the labels above it that overlap it, at the next painting.
  void SetCaption(std::string_view text);
  void SetWidth(int width);
  void SetLabelEnabled(bool enabled);
  void SetFont(HFONT font) override;

  // Paints the label as it shows, ground (if it has one) and text, into a DC whose origin is
  // the parent's client origin.
  void PaintInto(HDC dc) const;

 protected:
  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool OnDrawItem(const DRAWITEMSTRUCT& item) override;

 private:
  // Repaints where, in the parent's coordinates: this label and the labels above it that
  // overlap it, which show it through. Those below are hidden where this one lies, or shown
  // through it by its own painting.
  void Repaint(const RECT& where) const;
  RECT PlaceInParent() const;

  // The off-screen copy the label is drawn into, kept from one painting to the next.
  HDC buffer_ = nullptr;
  HBITMAP buffer_pixels_ = nullptr;
  HGDIOBJ buffer_old_pixels_ = nullptr;
  SIZE buffer_size_{};

  std::wstring text_;
  HFONT font_ = nullptr;
  COLORREF text_colour_ = RGB(0, 0, 0);
  HBRUSH ground_ = nullptr;
  UINT format_ = 0;
};

}  // namespace velmora::app::win32
